# Debian packages through CPack (`cpack -G DEB` in the build tree), one per
# install component, as Debian lays out a library:
#   librastellox12     the shared library (runtime), named after its SONAME so
#                      that a later major version installs beside it
#   librastellox-dev   headers, the librastellox.so link, pkg-config, CMake package, docs
#   rastello           the command-line tool
# Dependencies on system libraries come from dpkg-shlibdeps; the ones between
# these packages are stated, as shlibdeps cannot see a library being packaged.
set(RX_DEB_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(RX_DEB_RELEASE 1)
set(RX_DEB_RUNTIME librastellox${PROJECT_VERSION_MAJOR})
set(RX_DEB_EXACT "${RX_DEB_RUNTIME} (= ${RX_DEB_VERSION}-${RX_DEB_RELEASE})")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rastellox)
set(CPACK_PACKAGE_VERSION ${RX_DEB_VERSION})
set(CPACK_PACKAGE_VENDOR "The Rastellox developers")
set(CPACK_PACKAGE_CONTACT "Rastellox developers <maintainers@rastellox.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tool)
if(NOT TARGET rastello)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL tool)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RX_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool's own library is found where cmake/Library.cmake builds it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${RX_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file tells packages built against this one what to depend on.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is refreshed through dpkg's ldconfig trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "colour and image processing for packed DIBs - shared library
Rastellox converts packed device-independent bitmaps held in movable global
memory blocks between nine colour models, splits and merges their channels,
adjusts colour, filters by convolution and dithers to 1, 4 or 8 bits per
pixel, with results defined to the bit.

This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME librastellox-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${RX_DEB_EXACT})
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "colour and image processing for packed DIBs - development files
Rastellox converts packed device-independent bitmaps held in movable global
memory blocks between nine colour models, splits and merges their channels,
adjusts colour, filters by convolution and dithers them.

This package holds the headers, the pkg-config file, the CMake package
(find_package(Rastellox)) and the reference of every function.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME rastello)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS ${RX_DEB_EXACT})
set(CPACK_COMPONENT_TOOL_DESCRIPTION
  "command-line colour conversion, adjustment, filtering and dithering
rastello runs every operation of the Rastellox library on BMP and PNG files:
colour-model conversions, channel splitting and merging, colour adjustments,
convolution filters, dithering and contact sheets.")

# Each package carries its copyright file and the Debian changelog, compressed
# as Debian requires (gzip -9n: no name or time stamp inside). They go only into
# the packages, not into a plain `cmake --install`.
set(rx_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  OUTPUT_FILE ${rx_changelog_gz} RESULT_VARIABLE rx_gzip_result)
if(NOT rx_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress packaging/debian/changelog")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${rx_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CompressManPages.cmake)

include(CPack)
