# SPDX-License-Identifier: MIT
# XIMG_BMP_SANITIZE applies to every target of the tree.
if(XIMG_BMP_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "XIMG_BMP_SANITIZE is for GCC and clang")
  endif()
  add_compile_options(-fsanitize=${XIMG_BMP_SANITIZE} -fno-omit-frame-pointer -g)
  if(XIMG_BMP_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=all)
  endif()
  add_link_options(-fsanitize=${XIMG_BMP_SANITIZE})
endif()
# Clang's undefined-behaviour checks in the C++ libraries call handlers from
# the sanitizer's C++ runtime, which a program linked as C must also get.
if(XIMG_BMP_SANITIZE MATCHES "undefined" AND CMAKE_C_COMPILER_ID MATCHES "Clang")
  add_link_options($<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime> $<$<LINK_LANGUAGE:C>:-lstdc++>)
endif()
