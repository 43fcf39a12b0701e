# The two commands of the project (see README.md):
#   make demo   build everything and publish the sample family on a local web server
#   make test   build with sanitizers and run every test (installs missing packages first)
# and, for developers:
#   make bench  build optimised and run the benchmarks
#   make site SITE=dir [DATA=dir] [TEMPLATES=dir] [IMAGES=dir]
#               lay out (or update) a site for Tolvar in dir (see docs/deploy.md)
#   make demo-tools  show Ordwin, Mendral, gedgen and gedlookup at work on the sample family

JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RELEASE_BUILD := build/release

.PHONY: all demo demo-tools site test bench deps release clean

all: release

deps:
	@tools/ensure-deps.sh

release: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGT_TESTS=OFF -DGT_BENCH=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

demo: release
	@tools/demo.sh $(RELEASE_BUILD)

demo-tools: release
	@tools/demo-tools.sh $(RELEASE_BUILD)

site: release
	@if [ -z "$(SITE)" ]; then \
	  echo "usage: make site SITE=dir [DATA=dir] [TEMPLATES=dir] [IMAGES=dir]" >&2; exit 2; fi
	@tools/site/make-site.sh $(if $(DATA),--data "$(DATA)") \
	  $(if $(TEMPLATES),--templates "$(TEMPLATES)") $(if $(IMAGES),--images "$(IMAGES)") \
	  $(RELEASE_BUILD) "$(SITE)"

# The test build is compiled by clang when it is there, so that the fuzz targets link the same
# libraries as the programs and the unit tests (libFuzzer comes with clang). A build folder made
# with another compiler is configured anew: CMake would otherwise drop the options below with it.
test:
	@TEST_DEPS=1 tools/ensure-deps.sh
	compilers=; if command -v clang++ >/dev/null 2>&1; then \
	  compilers="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"; \
	  if ! grep -qs '^CMAKE_CXX_COMPILER:.*clang++' $(TEST_BUILD)/CMakeCache.txt; then \
	    rm -rf $(TEST_BUILD)/CMakeCache.txt $(TEST_BUILD)/CMakeFiles; fi; fi; \
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGT_SANITIZE=ON \
	  -DGT_WERROR=ON -DGT_FUZZ=ON $$compilers
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: release
	@BENCH_DEPS=1 tools/ensure-deps.sh
	@bench/run.sh $(RELEASE_BUILD)

clean:
	rm -rf build
