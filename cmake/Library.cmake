# The shared library: every component's objects, with only the library's own
# functions (and, outside Windows, the platform API for hosts) exported.
rx_component_closure(RX_LIBRARY_COMPONENTS platform frame color convert adjust filter dither)
set(RX_LIBRARY_OBJECTS "")
foreach(c IN LISTS RX_LIBRARY_COMPONENTS)
  get_target_property(kind rx_${c} TYPE)
  if(kind STREQUAL "OBJECT_LIBRARY")
    list(APPEND RX_LIBRARY_OBJECTS $<TARGET_OBJECTS:rx_${c}>)
  endif()
endforeach()

add_library(rastellox SHARED ${RX_LIBRARY_OBJECTS})
target_include_directories(rastellox PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
foreach(c IN LISTS RX_LIBRARY_COMPONENTS)
  target_link_libraries(rastellox PRIVATE rx_${c})
endforeach()

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/WindowsLibrary.cmake OPTIONAL)
else()
  # librastellox.so.MAJOR.MINOR, known to the loader as librastellox.so.MAJOR: a
  # new major version is a new interface; the minor ones add to it.
  set_target_properties(rastellox PROPERTIES
    VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/resources/librastellox.map)
  target_link_options(rastellox PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/resources/librastellox.map -Wl,--no-undefined)
endif()
