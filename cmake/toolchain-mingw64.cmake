# Cross-build for 64-bit Windows with mingw-w64 (POSIX thread model), tests run
# under Wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${RX_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${RX_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(RX_MINGW_OBJDUMP ${RX_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump for PE files")

set(CMAKE_FIND_ROOT_PATH /usr/${RX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL and every test program depend on Windows system DLLs only: the C++
# runtime, libgcc and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest (and any build step that runs a built program) goes through Wine, in a
# Wine prefix under the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)

# Every Windows compile sees the same, smaller <windows.h>, without the min/max
# macros that collide with std::min and std::max.
set(CMAKE_C_FLAGS_INIT "-DNOMINMAX -DWIN32_LEAN_AND_MEAN")
set(CMAKE_CXX_FLAGS_INIT "-DNOMINMAX -DWIN32_LEAN_AND_MEAN")
set(CMAKE_RC_FLAGS_INIT "-DWIN32_LEAN_AND_MEAN")

# rastello.exe reads and writes pictures through the system's imaging component
# (WIC) and links Debian's zlib for MinGW statically.
