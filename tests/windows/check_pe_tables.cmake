# Reads a PE file's tables with objdump -p and checks them:
#   cmake -DOBJDUMP=... -DPE_FILE=... [-DEXPECTED_EXPORTS=file -DMODULE_NAME=name]
#         -P check_pe_tables.cmake
# - imports: every DLL named in the import table is a Windows system DLL (nothing
#   from the compiler's run time such as libstdc++-6.dll or libwinpthread-1.dll);
# - with EXPECTED_EXPORTS (lines "ordinal name"): the export directory names
#   MODULE_NAME and exports exactly those names at exactly those ordinals, and
#   nothing else.
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${OBJDUMP} -p ${PE_FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PE_FILE} failed (${status})")
endif()
# Square brackets would confuse CMake's list splitting.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

# ---- imports
set(system_dlls kernel32.dll user32.dll gdi32.dll advapi32.dll comctl32.dll ole32.dll oleaut32.dll
                windowscodecs.dll msvcrt.dll ucrtbase.dll ntdll.dll)
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll)
    list(APPEND imports ${dll})
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
      fail("imports ${dll}, which is not a Windows system DLL")
    endif()
  endif()
endforeach()
if(NOT imports)
  fail("no import table found")
endif()
message(STATUS "imports: ${imports}")

# ---- exports
if(EXPECTED_EXPORTS)
  file(STRINGS ${EXPECTED_EXPORTS} expected_lines REGEX "^[0-9]")
  set(expected "")
  foreach(line IN LISTS expected_lines)
    string(REGEX REPLACE "^([0-9]+) +([A-Za-z0-9_]+).*$" "\\2@\\1" entry "${line}")
    list(APPEND expected ${entry})
  endforeach()

  set(base "")
  set(module "")
  set(in_names FALSE)
  set(actual "")
  set(slots "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Name[ \t]+[0-9a-fA-F]+ (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" module)
    elseif(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
      set(base ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*<Ordinal/Name Pointer> Table")
      set(in_names TRUE)
    elseif(line MATCHES "^[ \t]*< *([0-9]+)> \\+base< *([0-9]+)> [0-9a-fA-F]+ Export RVA")
      list(APPEND slots ${CMAKE_MATCH_2})
    elseif(in_names AND line MATCHES "^[ \t]*< *([0-9]+)> ([A-Za-z0-9_@?$]+)[ \t]*$")
      # objdump lists each name with its index in the address table: the ordinal
      # less the ordinal base.
      math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
      list(APPEND actual "${CMAKE_MATCH_2}@${ordinal}")
    elseif(in_names AND line MATCHES "^[ \t]*$")
      set(in_names FALSE)
    endif()
  endforeach()

  if(NOT module STREQUAL MODULE_NAME)
    fail("export directory names \"${module}\", expected \"${MODULE_NAME}\"")
  endif()
  list(LENGTH actual actual_count)
  list(LENGTH expected expected_count)
  if(NOT actual_count EQUAL expected_count)
    fail("${actual_count} names exported, expected ${expected_count}")
  endif()
  foreach(entry IN LISTS expected)
    if(NOT entry IN_LIST actual)
      fail("missing export ${entry} (name@ordinal)")
    endif()
  endforeach()
  foreach(entry IN LISTS actual)
    if(NOT entry IN_LIST expected)
      fail("unexpected export ${entry} (name@ordinal)")
    endif()
  endforeach()
  # Every used slot of the address table carries a named export.
  foreach(ordinal IN LISTS slots)
    if(NOT actual MATCHES "@${ordinal}(;|$)")
      fail("ordinal ${ordinal} has a function but no name")
    endif()
  endforeach()
  message(STATUS "export directory \"${module}\", ordinal base ${base}, ${actual_count} names")
endif()

if(failures)
  message(FATAL_ERROR "${PE_FILE}:\n${failures}")
endif()
message(STATUS "${PE_FILE}: tables as expected")
