# SPDX-License-Identifier: MIT
# The four libraries are shared unless the build asks for static ones with
# CMake's BUILD_SHARED_LIBS=OFF. An unset BUILD_SHARED_LIBS keeps them shared
# (add_library alone would make them static).
if(DEFINED BUILD_SHARED_LIBS AND NOT BUILD_SHARED_LIBS)
  set(XIMG_BMP_LIBRARY_TYPE STATIC)
else()
  set(XIMG_BMP_LIBRARY_TYPE SHARED)
endif()

# ximg_bmp_library_kind(target): static libraries and everything built or
# linked with them see XIMG_BMP_STATIC, so the headers declare no dllimport;
# the definition travels with the installed targets.
function(ximg_bmp_library_kind target)
  if(XIMG_BMP_LIBRARY_TYPE STREQUAL "STATIC")
    target_compile_definitions(${target} PUBLIC XIMG_BMP_STATIC)
  endif()
endfunction()
