# What `cmake --install` lays out under a prefix, in three components that the
# Debian packages follow:
#   runtime  lib/librastellox.so.MAJOR.MINOR and its SONAME link
#   dev      the headers, the librastellox.so link, rastellox.pc, the CMake package
#            and the documentation
#   tool     bin/rastello (its man page and completion come with the tool's own rules)
# The same pkg-config file and CMake package are also written into the build tree,
# so a project can use a build without installing it.
include(CMakePackageConfigHelpers)

set(RX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Rastellox)
set(RX_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(RX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/rastellox)

set_target_properties(rastellox PROPERTIES EXPORT_NAME rastellox)
install(TARGETS rastellox EXPORT RastelloxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/rastellox
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  FILES_MATCHING PATTERN "*.h")
if(TARGET rastello)
  install(TARGETS rastello RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/api.md
              ${PROJECT_SOURCE_DIR}/docs/platform-windows.md
  DESTINATION ${RX_DOC_DIR} COMPONENT dev)

# The CMake package: Rastellox::rastellox, with the include directory and the
# library of whichever tree it is found in.
set(rx_config_in ${PROJECT_SOURCE_DIR}/cmake/RastelloxConfig.cmake.in)
configure_package_config_file(${rx_config_in} ${PROJECT_BINARY_DIR}/RastelloxConfig.cmake
  INSTALL_DESTINATION ${RX_CMAKE_PACKAGE_DIR})
# Any 12.x satisfies a request for 12 or 12.y with y up to x; 13 does not.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/RastelloxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(EXPORT RastelloxTargets NAMESPACE Rastellox:: DESTINATION ${RX_CMAKE_PACKAGE_DIR}
  COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/RastelloxConfig.cmake
              ${PROJECT_BINARY_DIR}/RastelloxConfigVersion.cmake
  DESTINATION ${RX_CMAKE_PACKAGE_DIR} COMPONENT dev)
export(EXPORT RastelloxTargets NAMESPACE Rastellox::
  FILE ${PROJECT_BINARY_DIR}/RastelloxTargets.cmake)

# pkg-config. The installed file finds its prefix from its own place, so a prefix
# moved as a whole (or unpacked from a package anywhere) still works.
file(RELATIVE_PATH rx_pc_to_prefix /${RX_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" rx_pc_to_prefix "${rx_pc_to_prefix}")
set(RX_PC_PREFIX "\${pcfiledir}/${rx_pc_to_prefix}")
set(RX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
set(RX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/rastellox.pc.in
  ${PROJECT_BINARY_DIR}/install-files/rastellox.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install-files/rastellox.pc
  DESTINATION ${RX_PKGCONFIG_DIR} COMPONENT dev)
# The build tree's own: the sources' headers and the library where it was built.
set(RX_PC_PREFIX ${PROJECT_BINARY_DIR})
set(RX_PC_INCLUDEDIR ${PROJECT_SOURCE_DIR}/include)
set(RX_PC_LIBDIR $<TARGET_LINKER_FILE_DIR:rastellox>)
configure_file(${PROJECT_SOURCE_DIR}/cmake/rastellox.pc.in
  ${PROJECT_BINARY_DIR}/rastellox.pc.in-build @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/rastellox.pc
  INPUT ${PROJECT_BINARY_DIR}/rastellox.pc.in-build)
