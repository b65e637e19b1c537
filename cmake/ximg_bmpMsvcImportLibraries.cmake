# SPDX-License-Identifier: MIT
# Included by ximg_bmpConfig.cmake of a Windows (MinGW-w64) build. Each DLL
# has two import libraries in lib/: <name>.dll.a for MinGW linkers, which the
# imported targets name, and <name>.lib for the MSVC linker. A consumer
# compiled for the MSVC ABI (MSVC, clang-cl, clang for *-windows-msvc) is
# given the .lib files instead.
set(_ximg_bmp_msvc_abi FALSE)
foreach(_ximg_bmp_language C CXX)
  if(CMAKE_${_ximg_bmp_language}_COMPILER_ID STREQUAL "MSVC"
     OR CMAKE_${_ximg_bmp_language}_SIMULATE_ID STREQUAL "MSVC")
    set(_ximg_bmp_msvc_abi TRUE)
  endif()
endforeach()
if(_ximg_bmp_msvc_abi)
  foreach(_ximg_bmp_library ximg_bmp ximg xstd xsys)
    set(_ximg_bmp_target ximg_bmp::${_ximg_bmp_library})
    get_target_property(_ximg_bmp_configs ${_ximg_bmp_target} IMPORTED_CONFIGURATIONS)
    foreach(_ximg_bmp_config IN LISTS _ximg_bmp_configs)
      get_target_property(_ximg_bmp_implib ${_ximg_bmp_target} IMPORTED_IMPLIB_${_ximg_bmp_config})
      string(REGEX REPLACE "\\.dll\\.a$" ".lib" _ximg_bmp_msvc_implib "${_ximg_bmp_implib}")
      if(NOT EXISTS "${_ximg_bmp_msvc_implib}")
        message(FATAL_ERROR "ximg_bmp: ${_ximg_bmp_msvc_implib}, the import library for "
                            "MSVC-ABI consumers, is missing")
      endif()
      set_property(TARGET ${_ximg_bmp_target}
                   PROPERTY IMPORTED_IMPLIB_${_ximg_bmp_config} "${_ximg_bmp_msvc_implib}")
    endforeach()
  endforeach()
endif()
unset(_ximg_bmp_msvc_abi)
unset(_ximg_bmp_target)
unset(_ximg_bmp_configs)
unset(_ximg_bmp_implib)
unset(_ximg_bmp_msvc_implib)
