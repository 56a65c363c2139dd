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

# The test-only build of the shared object: the same objects plus the block
# instruments' C names (RxFailAllocation, RxLiveBlockCount, ...), for the test
# programs that call the library as a host does. Never installed. It has the
# installed library's file and SONAME, in a folder of its own, so that the
# library finds itself under its own name in the test programs too.
if(NOT WIN32 AND (RX_BUILD_TESTS OR RX_BUILD_FUZZ))
  add_library(rastellox_instrumented SHARED ${RX_LIBRARY_OBJECTS}
                                            $<TARGET_OBJECTS:rx_block_instruments>)
  target_include_directories(rastellox_instrumented PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
  foreach(c IN LISTS RX_LIBRARY_COMPONENTS)
    target_link_libraries(rastellox_instrumented PRIVATE rx_${c})
  endforeach()
  set_target_properties(rastellox_instrumented PROPERTIES
    OUTPUT_NAME rastellox
    VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/instrumented
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/resources/librastellox.map)
  target_link_options(rastellox_instrumented PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/resources/librastellox.map -Wl,--no-undefined)
endif()
