# Bit-exact results depend on every double and float operation being rounded on its
# own: no fused multiply-add, no reassociation. These flags hold for every target.
set(RX_CORE_FLAGS -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(RX_CORE_FLAGS -ffp-contract=off -fno-fast-math)
endif()

set(RX_WARNINGS -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wpedantic)
if(RX_WERROR)
  list(APPEND RX_WARNINGS -Werror)
endif()

if(RX_SANITIZE)
  add_compile_options(-fsanitize=${RX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${RX_SANITIZE})
  if(RX_SANITIZE MATCHES "undefined")
    # Float-to-integer casts of NaN or out-of-range values must never happen.
    add_compile_options(-fsanitize=float-cast-overflow)
  endif()
endif()
