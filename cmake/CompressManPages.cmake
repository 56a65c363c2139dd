# Run by CPack between staging the packages' files and packing them: Debian
# packages carry manual pages compressed with gzip -9n (no name or time stamp).
file(GLOB_RECURSE rx_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(page IN LISTS rx_staged)
  if(page MATCHES "/share/man/man[^/]*/[^/]+$" AND NOT page MATCHES "\\.gz$"
     AND NOT IS_SYMLINK "${page}")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rx_gzip_result)
    if(NOT rx_gzip_result EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${page}")
    endif()
  endif()
endforeach()
