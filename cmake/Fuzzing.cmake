# Fuzzing support: with GT_FUZZ=ON and clang as the compiler, the project's libraries are built
# with libFuzzer's coverage instrumentation (-fsanitize=fuzzer-no-link, added in src/), and the
# fuzz targets of tests/fuzz link them with -fsanitize=fuzzer. With another compiler there are
# no fuzz targets and everything else builds as usual.
set(GT_FUZZ_ENABLED OFF)
if(GT_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(GT_FUZZ_ENABLED ON)
    # Everything that links an instrumented library needs the counters' runtime.
    add_link_options(-fsanitize=fuzzer-no-link)
  else()
    message(WARNING "GT_FUZZ needs clang as the C++ compiler (-DCMAKE_CXX_COMPILER=clang++); "
                    "${CMAKE_CXX_COMPILER_ID} builds no fuzz targets")
  endif()
endif()
