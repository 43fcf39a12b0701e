# The two commands of the project (see README.md):
#   make demo   build everything and show the tools at work on the sample family
#   make test   build with sanitizers and run every test (installs missing packages first)
# and, for developers:
#   make bench  build optimised and run the benchmarks

JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RELEASE_BUILD := build/release

.PHONY: all demo test bench deps release clean

all: release

deps:
	@tools/ensure-deps.sh

release: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGT_TESTS=OFF -DGT_BENCH=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

demo: release
	@tools/demo.sh $(RELEASE_BUILD)

test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGT_SANITIZE=ON \
	  -DGT_WERROR=ON -DGT_FUZZ=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: release
	@BENCH_DEPS=1 tools/ensure-deps.sh
	@bench/run.sh $(RELEASE_BUILD)

clean:
	rm -rf build
