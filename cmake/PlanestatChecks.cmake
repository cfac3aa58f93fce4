# Builds for the dynamic checks, each in a tree of its own:
#
#   PLANESTAT_FUZZ=ON (CXX=clang++): the libFuzzer targets of tests/fuzz. Every
#     library and module of the tree is instrumented for coverage and built with
#     AddressSanitizer and UndefinedBehaviorSanitizer; scripts/fuzz.sh builds
#     and runs them.
#   PLANESTAT_SANITIZE=thread: ThreadSanitizer; scripts/test.sh builds only the
#     unit tests there and runs those that use several threads.
option(PLANESTAT_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)
if(PLANESTAT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PLANESTAT_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  set(PLANESTAT_OCTAVE OFF)  # instrumented modules cannot load into an uninstrumented octave
  set(PLANESTAT_MATLAB OFF)
  set(CMAKE_DISABLE_FIND_PACKAGE_benchmark TRUE) # nothing to measure in this tree
endif()
