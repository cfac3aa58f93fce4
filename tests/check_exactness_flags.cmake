# cmake -DSOURCE_DIR=<repository> -P check_exactness_flags.cmake
# Every build description takes the exactness flags from exactness_flags.txt
# and states none of its own, so that none can drift from the others.
file(STRINGS ${SOURCE_DIR}/exactness_flags.txt line REGEX "^-" LIMIT_COUNT 1)
if(NOT line MATCHES "-ffp-contract=off" OR NOT line MATCHES "-fno-fast-math")
  message(FATAL_ERROR "exactness_flags.txt lacks -ffp-contract=off or -fno-fast-math: ${line}")
endif()
foreach(description CMakeLists.txt setup.py build_planestat.m package/Makefile)
  file(READ ${SOURCE_DIR}/${description} text)
  if(NOT text MATCHES "exactness_flags\\.txt")
    message(FATAL_ERROR "${description} does not read exactness_flags.txt")
  endif()
  # A flag written out where it should be read: outside comments.
  string(REGEX REPLACE "(^|\n)[ \t]*(#|%)[^\n]*" "\\1" code "${text}")
  if(code MATCHES "-ffp-contract|-fno-fast-math|-ffast-math|-Ofast")
    message(FATAL_ERROR "${description} states an exactness flag of its own")
  endif()
endforeach()
message(STATUS "every build description reads exactness_flags.txt")
