# SPDX-License-Identifier: MIT
# Installation: headers, the four libraries, the program, licence and
# changelog, a CMake package and pkg-config files, in components that the
# packages (Packaging.cmake) are made from. The version comes from project()
# alone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(XIMG_BMP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ximg_bmp)
# The copyright holder named in the licence: the Windows resources'
# CompanyName and LegalCopyright, the packages' vendor.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE XIMG_BMP_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) ([0-9-]+) " "" XIMG_BMP_COMPANY "${XIMG_BMP_COPYRIGHT}")
if(XIMG_BMP_COMPANY STREQUAL "" OR XIMG_BMP_COMPANY STREQUAL XIMG_BMP_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) <year> <holder>'")
endif()
include(${PROJECT_SOURCE_DIR}/cmake/WindowsBinaries.cmake)

# Installed libraries find their siblings in their own folder, wherever the
# prefix is moved: a program's run path does not serve its libraries' own
# dependencies, so each library carries $ORIGIN itself.
if(UNIX AND NOT APPLE)
  set_target_properties(ximg_bmp ximg xstd xsys PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

# Components: runtime (the libraries), development (headers, link files,
# CMake and pkg-config packages), program (ximg-bmp). The headers go into a
# folder of the project's own, which the targets and .pc files put on the
# include path, so `#include "ximg_bmp.h"` works unchanged.
set(XIMG_BMP_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/ximg_bmp)
install(TARGETS ximg_bmp ximg xstd xsys
  EXPORT ximg_bmpTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  PUBLIC_HEADER DESTINATION ${XIMG_BMP_INCLUDE_DIR} COMPONENT development)
install(FILES
  ${PROJECT_SOURCE_DIR}/platform/xsys.h
  ${PROJECT_SOURCE_DIR}/platform/xstd.h
  ${PROJECT_SOURCE_DIR}/platform/ximg.h
  DESTINATION ${XIMG_BMP_INCLUDE_DIR} COMPONENT development)
if(TARGET ximg-bmp)
  # The installed program finds the installed libraries wherever the prefix
  # is; linked with the static ones, it needs and carries no run path.
  if(UNIX AND NOT APPLE AND XIMG_BMP_LIBRARY_TYPE STREQUAL "SHARED")
    set_target_properties(ximg-bmp PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS ximg-bmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
endif()

# The licence and the changelog go with the libraries (share/doc/ximg_bmp) and
# with the program (share/doc/ximg-bmp), so each package carries its own.
set(XIMG_BMP_DOC_FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
install(FILES ${XIMG_BMP_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ximg_bmp
        COMPONENT runtime)
if(TARGET ximg-bmp)
  install(FILES ${XIMG_BMP_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ximg-bmp
          COMPONENT program)
endif()

install(EXPORT ximg_bmpTargets
  NAMESPACE ximg_bmp::
  DESTINATION ${XIMG_BMP_CMAKE_DIR} COMPONENT development)
set(XIMG_BMP_LICENSE_PATH ${CMAKE_INSTALL_DATAROOTDIR}/doc/ximg_bmp/LICENSE)
if(XIMG_BMP_LIBRARY_TYPE STREQUAL "STATIC")
  set(XIMG_BMP_SHARED_LIBS OFF)
else()
  set(XIMG_BMP_SHARED_LIBS ON)
endif()
# Windows DLL builds: MSVC-ABI consumers get the .lib import libraries.
set(XIMG_BMP_CONFIG_WINDOWS "")
if(MINGW AND XIMG_BMP_LIBRARY_TYPE STREQUAL "SHARED" AND XIMG_BMP_DLLTOOL)
  set(XIMG_BMP_CONFIG_WINDOWS
      "include(\"\${CMAKE_CURRENT_LIST_DIR}/ximg_bmpMsvcImportLibraries.cmake\")")
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/ximg_bmpMsvcImportLibraries.cmake
          DESTINATION ${XIMG_BMP_CMAKE_DIR} COMPONENT development)
endif()
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/ximg_bmpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ximg_bmpConfig.cmake
  INSTALL_DESTINATION ${XIMG_BMP_CMAKE_DIR}
  PATH_VARS XIMG_BMP_LICENSE_PATH)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ximg_bmpConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ximg_bmpConfig.cmake
  ${PROJECT_BINARY_DIR}/ximg_bmpConfigVersion.cmake
  DESTINATION ${XIMG_BMP_CMAKE_DIR} COMPONENT development)

# One .pc file per library; the codec's requires the three it links. The
# static libraries add XIMG_BMP_STATIC to Cflags, and xsys, which the other
# three require, the C++ run-time to Libs.private (pkg-config --static), once
# and last. The prefix is the one installed to, written as the files install
# (so `cmake --install --prefix` holds), normalised: pkg-config prints the
# paths as they stand. A Windows tree is unpacked anywhere, so its prefix is
# found from the .pc file's own place, as pkg-config on Windows also does.
if(XIMG_BMP_LIBRARY_TYPE STREQUAL "STATIC")
  set(PC_STATIC_CFLAGS " -DXIMG_BMP_STATIC")
  set(XIMG_BMP_PC_RUNTIME "")
  foreach(directory IN LISTS XIMG_BMP_CXX_RUNTIME_DIRECTORIES)
    list(APPEND XIMG_BMP_PC_RUNTIME "-L${directory}")
  endforeach()
  foreach(library IN LISTS XIMG_BMP_CXX_RUNTIME_LIBRARIES)
    if(IS_ABSOLUTE "${library}" OR library MATCHES "^-")
      list(APPEND XIMG_BMP_PC_RUNTIME "${library}")
    else()
      list(APPEND XIMG_BMP_PC_RUNTIME "-l${library}")
    endif()
  endforeach()
  list(JOIN XIMG_BMP_PC_RUNTIME " " XIMG_BMP_PC_RUNTIME)
else()
  set(PC_STATIC_CFLAGS "")
  set(XIMG_BMP_PC_RUNTIME "")
endif()
if(WIN32)
  file(RELATIVE_PATH PC_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" PC_PREFIX "\${pcfiledir}/${PC_PREFIX}")
else()
  set(PC_PREFIX "@XIMG_BMP_PC_INSTALL_PREFIX@")  # filled in as the files install
endif()
set(XIMG_BMP_PC_DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
function(ximg_bmp_pkgconfig name description requires)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${description})
  set(PC_REQUIRES ${requires})
  set(PC_LIBS_PRIVATE "")
  if(name STREQUAL "xsys")
    set(PC_LIBS_PRIVATE "${XIMG_BMP_PC_RUNTIME}")
  endif()
  set(pc ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc)
  if(WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${pc} @ONLY)
    install(FILES ${pc} DESTINATION ${XIMG_BMP_PC_DESTINATION} COMPONENT development)
    return()
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${pc}.in @ONLY)
  install(CODE "
    cmake_path(SET XIMG_BMP_PC_INSTALL_PREFIX NORMALIZE \"\${CMAKE_INSTALL_PREFIX}/\")
    string(REGEX REPLACE \"/+$\" \"\" XIMG_BMP_PC_INSTALL_PREFIX \"\${XIMG_BMP_PC_INSTALL_PREFIX}\")
    configure_file(\"${pc}.in\" \"${pc}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${XIMG_BMP_PC_DESTINATION}\"
         TYPE FILE FILES \"${pc}\")" COMPONENT development)
endfunction()
ximg_bmp_pkgconfig(xsys "ximg system services: memory, files, release lists" "")
ximg_bmp_pkgconfig(xstd "ximg standard services: rectangles, vectors, streams" "xsys")
ximg_bmp_pkgconfig(ximg "ximg 8-bit and three-plane images" "xstd xsys")
ximg_bmp_pkgconfig(ximg_bmp "${PROJECT_DESCRIPTION}" "ximg xstd xsys")
if(PROJECT_IS_TOP_LEVEL)
  include(${PROJECT_SOURCE_DIR}/cmake/Packaging.cmake)
endif()
