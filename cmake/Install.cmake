# SPDX-License-Identifier: MIT
# Installation: headers, the four libraries, the program, a CMake package and
# pkg-config files. The version comes from project() alone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(XIMG_BMP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ximg_bmp)

# Installed libraries find their siblings in their own folder, wherever the
# prefix is moved: a program's run path does not serve its libraries' own
# dependencies, so each library carries $ORIGIN itself.
if(UNIX AND NOT APPLE)
  set_target_properties(ximg_bmp ximg xstd xsys PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS ximg_bmp ximg xstd xsys
  EXPORT ximg_bmpTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/platform/xsys.h
  ${PROJECT_SOURCE_DIR}/platform/xstd.h
  ${PROJECT_SOURCE_DIR}/platform/ximg.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET ximg-bmp)
  # The installed program finds the installed libraries wherever the prefix is.
  if(UNIX AND NOT APPLE)
    set_target_properties(ximg-bmp PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS ximg-bmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT ximg_bmpTargets
  NAMESPACE ximg_bmp::
  DESTINATION ${XIMG_BMP_CMAKE_DIR})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/ximg_bmpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ximg_bmpConfig.cmake
  INSTALL_DESTINATION ${XIMG_BMP_CMAKE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ximg_bmpConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ximg_bmpConfig.cmake
  ${PROJECT_BINARY_DIR}/ximg_bmpConfigVersion.cmake
  DESTINATION ${XIMG_BMP_CMAKE_DIR})

# One .pc file per library; the codec's requires the three it links. The prefix
# is found from the .pc file's own place, so an installed tree can move.
file(RELATIVE_PATH XIMG_BMP_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" XIMG_BMP_PC_TO_PREFIX "${XIMG_BMP_PC_TO_PREFIX}")
function(ximg_bmp_pkgconfig name description requires)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${description})
  set(PC_REQUIRES ${requires})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
ximg_bmp_pkgconfig(xsys "ximg system services: memory, files, release lists" "")
ximg_bmp_pkgconfig(xstd "ximg standard services: rectangles, vectors, streams" "xsys")
ximg_bmp_pkgconfig(ximg "ximg 8-bit and three-plane images" "xstd xsys")
ximg_bmp_pkgconfig(ximg_bmp "${PROJECT_DESCRIPTION}" "ximg xstd xsys")
include(${PROJECT_SOURCE_DIR}/cmake/WindowsBinaries.cmake)
