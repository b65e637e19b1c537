# SPDX-License-Identifier: MIT
# ximg_bmp_warnings(target): the project's warning set, errors with XIMG_BMP_WERROR.
function(ximg_bmp_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    # fopen and friends are the portable stdio the library is built on.
    target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
    if(XIMG_BMP_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wcast-align -Wundef)
    if(XIMG_BMP_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
