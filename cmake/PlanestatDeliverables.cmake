# planestat_add_host_variant(<variant> <mex api target> <output dir> <suffix>)
#
# Builds the gateway and one loadable module per function against one host's
# MEX API (our own host, GNU Octave, or MATLAB through matlab_add_mex). The same
# sources go into each:
#   planestat_gateway_<variant>  the entry-point frame and the checks and run
#                                of any call from the core's table, over
#                                planestat_core
#   <fn>_<variant>               the module <output dir>/<fn><suffix>, which
#                                exports mexFunction and nothing else
function(planestat_add_host_variant variant mex_api output_dir suffix)
  set(src ${PROJECT_SOURCE_DIR})
  add_library(planestat_gateway_${variant} STATIC
    ${src}/gateway/frame.cpp ${src}/gateway/input_checks.cpp ${src}/gateway/interrupt.cpp
    ${src}/gateway/call.cpp)
  target_link_libraries(planestat_gateway_${variant} PUBLIC planestat_core ${mex_api})
  set_target_properties(planestat_gateway_${variant} PROPERTIES CXX_VISIBILITY_PRESET hidden)

  foreach(fn ${PLANESTAT_FUNCTIONS})
    if(variant STREQUAL "matlab")
      # MATLAB's own rules for naming, linking and exporting a MEX file.
      matlab_add_mex(NAME ${fn}_matlab MODULE SRC ${src}/gateway/mex_entry.cpp
                     OUTPUT_NAME ${fn} LINK_TO planestat_gateway_matlab)
      set_target_properties(${fn}_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${output_dir})
    else()
      add_library(${fn}_${variant} MODULE ${src}/gateway/mex_entry.cpp)
      target_link_libraries(${fn}_${variant} PRIVATE planestat_gateway_${variant})
      set_target_properties(${fn}_${variant} PROPERTIES
        OUTPUT_NAME ${fn} PREFIX "" SUFFIX ${suffix}
        LIBRARY_OUTPUT_DIRECTORY ${output_dir}
        CXX_VISIBILITY_PRESET hidden)
    endif()
    target_compile_definitions(${fn}_${variant} PRIVATE PLANESTAT_FUNCTION_NAME=${fn})
    set_property(GLOBAL APPEND PROPERTY PLANESTAT_MODULES_${variant} ${fn}_${variant})
  endforeach()
endfunction()

# planestat_add_config_module(<variant> <mex api target> <output dir> <suffix>)
#
# planestat_config: the module that reports which paths the process runs (the
# SIMD target, the exponential's form and why, the C library, the default
# thread count). It takes no image, so it has its own entry point and no frame.
function(planestat_add_config_module variant mex_api output_dir suffix)
  add_library(planestat_config_${variant} MODULE
    ${PROJECT_SOURCE_DIR}/gateway/config/planestat_config.cpp)
  target_link_libraries(planestat_config_${variant} PRIVATE planestat_core ${mex_api})
  target_compile_definitions(planestat_config_${variant} PRIVATE
    PLANESTAT_VERSION=${PROJECT_VERSION})
  set_target_properties(planestat_config_${variant} PROPERTIES
    OUTPUT_NAME planestat_config PREFIX "" SUFFIX ${suffix}
    LIBRARY_OUTPUT_DIRECTORY ${output_dir}
    CXX_VISIBILITY_PRESET hidden)
endfunction()
