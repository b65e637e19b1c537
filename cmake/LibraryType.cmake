# SPDX-License-Identifier: MIT
# The four libraries are shared unless the build asks for static ones with
# CMake's BUILD_SHARED_LIBS=OFF. An unset BUILD_SHARED_LIBS keeps them shared
# (add_library alone would make them static).
if(DEFINED BUILD_SHARED_LIBS AND NOT BUILD_SHARED_LIBS)
  set(XIMG_BMP_LIBRARY_TYPE STATIC)
else()
  set(XIMG_BMP_LIBRARY_TYPE SHARED)
endif()

# The C++ run-time a static library brings to a program linked by another
# language's driver: what the C++ compiler links by itself and the C compiler
# does not (GCC: stdc++ and m; clang with libc++: c++ and its ABI library;
# MinGW: stdc++; MSVC: nothing), with the folders only the C++ driver
# searches. A program linked by the C++ driver gets them from it.
set(XIMG_BMP_CXX_RUNTIME_LIBRARIES ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM XIMG_BMP_CXX_RUNTIME_LIBRARIES ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
list(REMOVE_DUPLICATES XIMG_BMP_CXX_RUNTIME_LIBRARIES)
set(XIMG_BMP_CXX_RUNTIME_DIRECTORIES ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
  list(REMOVE_ITEM XIMG_BMP_CXX_RUNTIME_DIRECTORIES ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES})
endif()
list(REMOVE_DUPLICATES XIMG_BMP_CXX_RUNTIME_DIRECTORIES)

# ximg_bmp_library_kind(target): static libraries and everything built or
# linked with them see XIMG_BMP_STATIC, so the headers declare no dllimport;
# the definition travels with the installed targets.
function(ximg_bmp_library_kind target)
  if(XIMG_BMP_LIBRARY_TYPE STREQUAL "STATIC")
    target_compile_definitions(${target} PUBLIC XIMG_BMP_STATIC)
  endif()
endfunction()

# ximg_bmp_cxx_runtime(target): a static library names the C++ run-time for
# programs that another language's driver links (a C project's program links
# with cc), here and in the installed targets. CMake's own remedy for a C
# program, linking with the C++ driver, reaches only projects that enable C++.
function(ximg_bmp_cxx_runtime target)
  if(XIMG_BMP_LIBRARY_TYPE STREQUAL "STATIC" AND XIMG_BMP_CXX_RUNTIME_LIBRARIES)
    set(other_driver "$<NOT:$<LINK_LANGUAGE:CXX>>")
    foreach(library IN LISTS XIMG_BMP_CXX_RUNTIME_LIBRARIES)
      target_link_libraries(${target} INTERFACE "$<${other_driver}:${library}>")
    endforeach()
    foreach(directory IN LISTS XIMG_BMP_CXX_RUNTIME_DIRECTORIES)
      target_link_directories(${target} INTERFACE "$<${other_driver}:${directory}>")
    endforeach()
  endif()
endfunction()
