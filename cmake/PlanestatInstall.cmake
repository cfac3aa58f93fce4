# libplanestat, the core as a shared C++ library, and what `cmake --install`
# puts beside it:
#   <prefix>/include/planestat/api.h, api_types.h  the public headers: the API alone
#   <prefix>/lib/libplanestat.so                    the library (Highway and the
#                                                   thread library linked in privately)
#   <prefix>/lib/cmake/planestat/                   find_package(planestat CONFIG)
#                                                   gives planestat::planestat
#   <prefix>/lib/pkgconfig/planestat.pc             pkg-config --cflags --libs planestat
# Programs include <planestat/api.h>: the C++ functions over views of their
# arrays. The library exports those and their error only (hidden visibility,
# PLANESTAT_API); the workers and the table of calls stay inside.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers as installed, for programs built against this tree too.
set(planestat_staged_headers ${CMAKE_BINARY_DIR}/include/planestat)
foreach(header api.h api_types.h)
  configure_file(${PROJECT_SOURCE_DIR}/core/${header} ${planestat_staged_headers}/${header} COPYONLY)
endforeach()

# The objects are compiled with hidden visibility: the shared library exports
# what core/api.h marks PLANESTAT_API and nothing of the core's internals.
set_target_properties(planestat_objects PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_library(planestat SHARED $<TARGET_OBJECTS:planestat_objects>)
add_library(planestat::planestat ALIAS planestat)
target_link_libraries(planestat PRIVATE hwy::hwy Threads::Threads)
target_include_directories(planestat PUBLIC
  $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(planestat PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME planestat)

install(TARGETS planestat EXPORT planestatTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES core/api.h core/api_types.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/planestat)
install(EXPORT planestatTargets NAMESPACE planestat::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/planestat)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/planestatConfig.cmake.in
  ${CMAKE_BINARY_DIR}/planestatConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/planestat)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/planestatConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/planestatConfig.cmake
  ${CMAKE_BINARY_DIR}/planestatConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/planestat)
# The .pc file finds its prefix from where it lies, so the tree may be moved
# (or installed with --prefix).
file(RELATIVE_PATH planestat_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/planestat.pc.in ${CMAKE_BINARY_DIR}/planestat.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/planestat.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
