# Rastellox.dll: the shared library as Windows callers load it. Included by
# cmake/Library.cmake when building for Windows.
#
# - The file is Rastellox.dll, while its export directory names the module
#   "RastelloUser.dll" (LIBRARY in the module-definition file). The linker would
#   write that name into the import library too, and programs linked against it
#   would then look for a RastelloUser.dll that does not exist, so the import
#   library is written again from the same definitions, naming Rastellox.dll.
# - The exports are exactly those of resources/Rastellox.def, by name, at fixed
#   ordinals; nothing else is exported.
# - The real entry point, platform/win32/dll_entry.cpp, belongs to the DLL alone:
#   programs that link the component objects directly must not carry a DllMain
#   that pulls in the whole frame.
set(RX_WIN32_DLL_ENTRY ${PROJECT_SOURCE_DIR}/platform/win32/dll_entry.cpp)
get_target_property(rx_platform_sources rx_platform SOURCES)
list(REMOVE_ITEM rx_platform_sources ${RX_WIN32_DLL_ENTRY})
set_property(TARGET rx_platform PROPERTY SOURCES ${rx_platform_sources})

set(RX_WIN32_DEF ${PROJECT_SOURCE_DIR}/resources/Rastellox.def)
target_sources(rastellox PRIVATE ${RX_WIN32_DLL_ENTRY} ${RX_WIN32_DEF}
                                 ${PROJECT_SOURCE_DIR}/resources/Rastellox.rc)
set_source_files_properties(${RX_WIN32_DLL_ENTRY} PROPERTIES
  COMPILE_OPTIONS "${RX_CORE_FLAGS};${RX_WARNINGS}")
target_compile_definitions(rastellox PRIVATE RASTELLOX_BUILDING)
target_include_directories(rastellox PRIVATE ${PROJECT_SOURCE_DIR})

# Every program and the DLL in one folder, as on a Windows machine: test programs
# find the DLL next to themselves.
set(RX_WIN32_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
set_target_properties(rastellox PROPERTIES
  OUTPUT_NAME Rastellox
  PREFIX ""
  IMPORT_PREFIX ""
  IMPORT_SUFFIX ".lib"
  RUNTIME_OUTPUT_DIRECTORY ${RX_WIN32_BIN_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${RX_WIN32_BIN_DIR}
  LINK_DEPENDS ${RX_WIN32_DEF})
target_link_options(rastellox PRIVATE -Wl,--no-undefined)

find_program(RX_MINGW_DLLTOOL NAMES ${RX_MINGW_TRIPLE}-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
add_custom_command(TARGET rastellox POST_BUILD
  COMMAND ${RX_MINGW_DLLTOOL} --input-def ${RX_WIN32_DEF} --dllname $<TARGET_FILE_NAME:rastellox>
          --output-lib $<TARGET_LINKER_FILE:rastellox>
  COMMENT "Import library naming the file the callers load"
  VERBATIM)
