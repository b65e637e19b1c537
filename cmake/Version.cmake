# SPDX-License-Identifier: MIT
# The version macros of the public headers, generated from project(VERSION) so
# the version has one source. The header lands in XIMG_BMP_GENERATED_INCLUDE_DIR,
# which the codec's targets put on their include path.
set(XIMG_BMP_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set(XIMG_BMP_VERSION_HEADER ${XIMG_BMP_GENERATED_INCLUDE_DIR}/ximg_bmp_version.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ximg_bmp_version.h.in ${XIMG_BMP_VERSION_HEADER} @ONLY)
if(PROJECT_VERSION_PATCH STREQUAL "")
  message(FATAL_ERROR "project(VERSION) must give major.minor.patch for the version macros")
endif()
