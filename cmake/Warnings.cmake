# Warning set for every target of the project (applied through gt_project_options).
add_library(gt_project_options INTERFACE)
target_compile_options(gt_project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
if(GT_WERROR)
  target_compile_options(gt_project_options INTERFACE -Werror)
endif()
