# Test programs for the Windows cross-build, run under Wine by ctest (through
# CMAKE_CROSSCOMPILING_EMULATOR). Included by tests/CMakeLists.txt when WIN32.

# GoogleTest built from Debian's sources with the cross compiler.
set(RX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${RX_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)  # defines GTest::gtest, GTest::gtest_main

# Block counting and fault injection (RxLiveBlockCount, RxFail*) for every test
# program; Rastellox.dll itself exports none of them. With them, GoogleTest's
# per-thread state is set up for the main thread before any test counts blocks.
add_library(rx_win32_block_hooks OBJECT ${CMAKE_CURRENT_LIST_DIR}/support/block_hooks.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/support/gtest_thread_watcher.cpp)
target_include_directories(rx_win32_block_hooks PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support
                                           PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(rx_win32_block_hooks PRIVATE GTest::gtest)

# Load and thread notifications, and the library's resources, for programs that
# link the component objects instead of the DLL.
add_library(rx_win32_notifications OBJECT ${CMAKE_CURRENT_LIST_DIR}/support/thread_notifications.cpp
                                          ${PROJECT_SOURCE_DIR}/resources/Rastellox.rc)
target_include_directories(rx_win32_notifications PRIVATE ${PROJECT_SOURCE_DIR})

set(RX_WIN32_BIN_DIR ${PROJECT_BINARY_DIR}/bin)

# The Windows part of rx_test: place the program beside Rastellox.dll, give it
# the instrumentation (and, when it links the objects, the notifications) and
# register it as one ctest test. Discovering each GoogleTest case would start
# Wine once per case; one run per program reports every case all the same.
function(rx_windows_test name linksLibrary)
  cmake_parse_arguments(ARG "" "" "LABELS;COMPONENTS" ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RX_WIN32_BIN_DIR})
  target_link_libraries(${name} PRIVATE rx_win32_block_hooks)
  if(NOT linksLibrary)
    rx_component_closure(closure ${ARG_COMPONENTS})
    if("frame" IN_LIST closure)
      target_link_libraries(${name} PRIVATE rx_win32_notifications)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
