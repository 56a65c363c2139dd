# rastellox-VERSION-win64.zip: what a Windows user needs, and nothing of the test
# build (the stand-in dialog provider stays out). `cmake --build B --target win64_zip`.
set(RX_WIN64_ZIP ${PROJECT_BINARY_DIR}/rastellox-${PROJECT_VERSION}-win64.zip)
set(rx_stage ${PROJECT_BINARY_DIR}/win64-zip/rastellox-${PROJECT_VERSION}-win64)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_BINARY_DIR}/win64-README.txt @ONLY)
add_custom_command(OUTPUT ${RX_WIN64_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/win64-zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${rx_stage}/include
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:rastellox> $<TARGET_LINKER_FILE:rastellox>
          ${PROJECT_SOURCE_DIR}/resources/Rastellox.def $<TARGET_FILE:rastello> ${rx_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/win64-README.txt ${rx_stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/include/rastellox ${rx_stage}/include/rastellox
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/win64-zip
          ${CMAKE_COMMAND} -E tar cf ${RX_WIN64_ZIP} --format=zip rastellox-${PROJECT_VERSION}-win64
  DEPENDS rastellox rastello ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
          ${PROJECT_SOURCE_DIR}/resources/Rastellox.def
  COMMENT "Packing ${RX_WIN64_ZIP}"
  VERBATIM)
add_custom_target(win64_zip ALL DEPENDS ${RX_WIN64_ZIP})
