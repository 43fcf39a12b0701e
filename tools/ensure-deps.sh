#!/bin/sh
# Installs the Debian packages the build needs when they are missing (as root, or through sudo).
# With TEST_DEPS=1 it also makes sure of what the tests through a web server and a browser use
# (wrk for the load test),
# with BENCH_DEPS=1 of the benchmark tools.
set -eu

missing=""
need() { # need <package> <test command...>
  package=$1; shift
  if ! "$@" >/dev/null 2>&1; then missing="$missing $package"; fi
}
has_file() { [ -e "$1" ]; }

need cmake command -v cmake
need g++ command -v g++
need ninja-build command -v ninja
need make command -v make
need libgtest-dev has_file /usr/include/gtest/gtest.h
need libgmock-dev has_file /usr/include/gmock/gmock.h
need libbenchmark-dev has_file /usr/include/benchmark/benchmark.h
need clang command -v clang++
need libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
need lighttpd has_file /usr/sbin/lighttpd
need libarchive-tools command -v bsdtar
if [ "${TEST_DEPS:-0}" = 1 ]; then
  need python3 has_file /usr/bin/python3
  need chromium has_file /usr/bin/chromium
  need chromium-driver has_file /usr/bin/chromedriver
  need python3-selenium /usr/bin/python3 -c 'import selenium'
  need wrk command -v wrk
  need curl command -v curl
fi
if [ "${BENCH_DEPS:-0}" = 1 ]; then
  need hyperfine command -v hyperfine
  need time has_file /usr/bin/time
  need wrk command -v wrk
  need curl command -v curl
fi

[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
