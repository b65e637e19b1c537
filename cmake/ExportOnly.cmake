# SPDX-License-Identifier: MIT
# ximg_bmp_export_only(target prefix): on ELF platforms, links `target` with a
# version script that keeps only symbols beginning with `prefix` global.
# Hidden visibility alone is not enough: the standard library's headers give
# their template instantiations default visibility, and some compilers then
# export them from our libraries. PE DLLs export only what is dllexport'ed.
function(ximg_bmp_export_only target prefix)
  if(WIN32 OR APPLE)
    return()
  endif()
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${map} "{\n  global: ${prefix}*;\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
