#!/bin/sh
# The demo: shows the built tools at work on the sample family in examples/.
set -eu
build=${1:-build/release}
echo "Built programs in $build:"
ls "$build"/src/*/ 2>/dev/null | head -50
