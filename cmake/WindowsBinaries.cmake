# SPDX-License-Identifier: MIT
# Windows (MinGW-w64) binaries: every DLL and the program carry a version
# resource from project(VERSION); every DLL has its export list (.def, written
# by the linker) and an import library for the MSVC linker (.lib, made from
# the .def by llvm-dlltool), installed beside the MinGW import library
# (.dll.a). Release builds carry no debug information: Release and MinSizeRel
# are linked stripped. RelWithDebInfo keeps it beside each binary and installs
# it there (component debug): built by GCC, as DWARF in <name>.debug, linked
# by a .gnu_debuglink section; built by clang with lld
# (clang-mingw-w64-x86_64.cmake), as CodeView in <name>.pdb. Static builds
# have no DLLs: only the program gets this.
if(NOT MINGW)
  return()
endif()

enable_language(RC)
find_program(XIMG_BMP_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
             DOC "llvm-dlltool, which makes the MSVC import libraries")
if(NOT XIMG_BMP_DLLTOOL)
  message(WARNING "llvm-dlltool not found: no .lib import libraries for the MSVC linker")
endif()

# Compiles a version resource into target; type is VFT_DLL or VFT_APP.
function(ximg_bmp_version_resource target type description)
  set(RC_NAME ${target})
  set(RC_FILETYPE ${type})
  set(RC_DESCRIPTION "${description}")
  if(type STREQUAL "VFT_DLL")
    set(RC_FILENAME ${target}.dll)
  else()
    set(RC_FILENAME ${target}.exe)
  endif()
  set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# The folder a target's binary or import library lands in: the build's
# output folder, or the target's own build folder inside a parent project
# that sets none.
function(ximg_bmp_binary_dir target kind out)
  if(CMAKE_${kind}_OUTPUT_DIRECTORY)
    set(${out} ${CMAKE_${kind}_OUTPUT_DIRECTORY} PARENT_SCOPE)
  else()
    get_target_property(dir ${target} BINARY_DIR)
    set(${out} ${dir} PARENT_SCOPE)
  endif()
endfunction()

# Steps after a binary is linked run as custom commands of one target, since
# the binaries' own targets live in other directories.
set(ximg_bmp_windows_outputs "")

# No DWARF in what a release build ships: Release and MinSizeRel link
# stripped; RelWithDebInfo moves its DWARF to <file>.debug (the touch keeps
# the .debug newer than the stripped binary, so the step runs once per link).
function(ximg_bmp_release_debug_info target)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    return()
  endif()
  ximg_bmp_binary_dir(${target} RUNTIME dir)
  set(file $<TARGET_FILE:${target}>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # lld writes the PDB; the DWARF that GCC-built run-time objects bring is
    # stripped afterwards (the stamp marks a binary as stripped once per link).
    set(pdb ${dir}/${target}.pdb)
    set(stamp ${PROJECT_BINARY_DIR}/windows_binaries/${target}.stripped)
    target_link_options(${target} PRIVATE "LINKER:--pdb=${pdb}")
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_OBJCOPY} --strip-debug ${file}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${target} VERBATIM)
    install(FILES ${pdb} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
    list(APPEND ximg_bmp_windows_outputs ${stamp})
    set(ximg_bmp_windows_outputs ${ximg_bmp_windows_outputs} PARENT_SCOPE)
    return()
  endif()
  set(debug ${dir}/${target}.debug)
  add_custom_command(OUTPUT ${debug}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug} ${file}
    COMMAND ${CMAKE_COMMAND} -E touch ${debug}
    DEPENDS ${target} VERBATIM)
  install(FILES ${debug} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
  list(APPEND ximg_bmp_windows_outputs ${debug})
  set(ximg_bmp_windows_outputs ${ximg_bmp_windows_outputs} PARENT_SCOPE)
endfunction()

# The linker writes the DLL's exports to <name>.def; llvm-dlltool makes the
# MSVC import library <name>.lib from it.
function(ximg_bmp_msvc_import_library target)
  ximg_bmp_binary_dir(${target} ARCHIVE dir)
  set(def ${dir}/${target}.def)
  set(lib ${dir}/${target}.lib)
  target_link_options(${target} PRIVATE "LINKER:--output-def,${def}")
  install(FILES ${def} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(XIMG_BMP_DLLTOOL)
    add_custom_command(OUTPUT ${lib}
      COMMAND ${XIMG_BMP_DLLTOOL} -m i386:x86-64 -d ${def} -D $<TARGET_FILE_NAME:${target}> -l ${lib}
      DEPENDS ${target} VERBATIM)
    install(FILES ${lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    list(APPEND ximg_bmp_windows_outputs ${lib})
    set(ximg_bmp_windows_outputs ${ximg_bmp_windows_outputs} PARENT_SCOPE)
  endif()
endfunction()

set(ximg_bmp_dll_descriptions
  "ximg_bmp=BMP codec for the ximg image libraries"
  "ximg=ximg 8-bit and three-plane images"
  "xstd=ximg standard services: rectangles, vectors, streams"
  "xsys=ximg system services: memory, files, release lists")
if(NOT XIMG_BMP_LIBRARY_TYPE STREQUAL "SHARED")
  set(ximg_bmp_dll_descriptions "")
endif()
foreach(entry IN LISTS ximg_bmp_dll_descriptions)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 dll)
  list(GET entry 1 description)
  ximg_bmp_version_resource(${dll} VFT_DLL "${description}")
  ximg_bmp_release_debug_info(${dll})
  ximg_bmp_msvc_import_library(${dll})
endforeach()
if(TARGET ximg-bmp)
  ximg_bmp_version_resource(ximg-bmp VFT_APP "ximg-bmp: BMP conversion and inspection")
  ximg_bmp_release_debug_info(ximg-bmp)
endif()
add_custom_target(windows_binaries ALL DEPENDS ${ximg_bmp_windows_outputs})
