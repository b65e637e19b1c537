# SPDX-License-Identifier: MIT
# Packages made by CPack from the install rules (top-level builds only):
#   Linux:   cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr
#            gives libximg-bmp<major> (the shared libraries, licence,
#            changelog), libximg-bmp-dev (headers, link files, CMake and
#            pkg-config packages) and ximg-bmp (the program, its licence and
#            changelog).
#   Windows: cpack -G ZIP gives one .zip of everything installed: DLLs, the
#            program and their .debug files in bin/, .lib, .dll.a and .def in
#            lib/, headers, CMake and pkg-config packages, licence.
set(CPACK_PACKAGE_NAME ximg-bmp)
set(CPACK_PACKAGE_VENDOR "${XIMG_BMP_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${XIMG_BMP_COMPANY}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES OFF)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ximg_bmp-${PROJECT_VERSION}-win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  if(TARGET ximg-bmp)
    list(APPEND CPACK_COMPONENTS_ALL program)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Library dependencies from dpkg-shlibdeps; the program's own libraries
  # are found in the build tree and stand for the runtime package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libximg-bmp${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
      "${PROJECT_DESCRIPTION}: shared libraries\n The BMP codec ximg_bmp and its sibling libraries xsys, xstd and ximg.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libximg-bmp-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
      "${PROJECT_DESCRIPTION}: development files\n Headers in include/ximg_bmp, the link files, the CMake package ximg_bmp and pkg-config files.")

  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ximg-bmp)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION graphics)
  set(CPACK_COMPONENT_PROGRAM_DEPENDS runtime)
  set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
      "BMP conversion and inspection\n ximg-bmp probes BMP files and converts them to 8-bit grey or 24-bit colour BMPs.")
endif()
include(CPack)
