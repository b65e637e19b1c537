# SPDX-License-Identifier: MIT
# Checks the exported symbols of a built shared library. Run as a script:
#
#   cmake -DLIBRARY=<file> -DTOOL=<nm or objdump>
#         [-DHEADER=<header> [-DFAULT_INJECTION=ON]] -P CheckExports.cmake
#
# With TOOL an nm, the dynamic symbol table of an ELF library is read
# (nm -D --defined-only); with TOOL an objdump, the export table of a PE DLL
# (objdump -p). Without HEADER the exports must be exactly the codec's C
# interface; with HEADER exactly the functions that header declares with its
# export macro (<NAME>_API), those of the fault switch only in a
# FAULT_INJECTION build. Nothing missing, nothing extra; C++ (mangled) names
# always fail.

set(codec_exports
  ximg_bmpGetImageSize
  ximg_bmpGetStorageSize
  ximg_bmpLoadStream8
  ximg_bmpLoad8
  ximg_bmpLoadFromMemory8
  ximg_bmpLoadFilename8
  ximg_bmpLoad3Plane8
  ximg_bmpLoadFilename3Plane8
  ximg_bmpStore8
  ximg_bmpStoreFilename8
  ximg_bmpStoreToMemory8
  ximg_bmpStore3Plane8
  ximg_bmpStoreFilename3Plane8
  ximg_bmpStoreToMemory24)

# Symbols the ELF linker defines in every shared object.
set(linker_symbols _init _fini _edata _end __bss_start)

cmake_minimum_required(VERSION 3.25)

if(NOT LIBRARY OR NOT TOOL)
  message(FATAL_ERROR "CheckExports: LIBRARY and TOOL are required")
endif()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "CheckExports: ${LIBRARY} does not exist")
endif()

# Runs TOOL with the given options on LIBRARY; its output lines go into the
# list named by `out`.
function(list_tool_output out)
  execute_process(COMMAND "${TOOL}" ${ARGN} "${LIBRARY}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "CheckExports: ${TOOL} failed on ${LIBRARY}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Reads the ELF dynamic symbol table into the list named by `out`.
function(read_elf_exports out)
  list_tool_output(lines -D --defined-only)
  set(names "")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>[@version]"; type A marks version nodes.
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
      if(NOT CMAKE_MATCH_1 STREQUAL "A" AND NOT CMAKE_MATCH_2 IN_LIST linker_symbols)
        list(APPEND names "${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Reads the name table of a PE DLL's exports into the list named by `out`.
function(read_pe_exports out)
  list_tool_output(lines -p)
  set(names "")
  set(in_table FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_table TRUE)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] +(.+)$")
      string(STRIP "${CMAKE_MATCH_1}" name)
      list(APPEND names "${name}")
    elseif(in_table AND NOT line MATCHES "[^ \t\r]")
      set(in_table FALSE)
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The functions HEADER declares with an export macro, skipping the fault
# switch's block unless FAULT_INJECTION is set.
function(read_header_exports out)
  file(STRINGS "${HEADER}" lines)
  set(names "")
  set(in_fault_block FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#if defined\\(XIMG_BMP_FAULT_INJECTION\\)")
      set(in_fault_block TRUE)
    elseif(in_fault_block AND line MATCHES "^#endif")
      set(in_fault_block FALSE)
    elseif(line MATCHES "^[A-Z]+_API [^(;]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(")
      if(NOT in_fault_block OR FAULT_INJECTION)
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "CheckExports: ${HEADER} declares no exported function")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

if(HEADER)
  read_header_exports(expected_exports)
else()
  set(expected_exports ${codec_exports})
endif()

get_filename_component(tool_name "${TOOL}" NAME)
if(tool_name MATCHES "objdump")
  read_pe_exports(exports)
else()
  read_elf_exports(exports)
endif()
list(SORT exports)

set(problems "")
foreach(name IN LISTS exports)
  if(name MATCHES "^(_Z|\\?)")
    string(APPEND problems "\n  C++ symbol exported: ${name}")
  elseif(NOT name IN_LIST expected_exports)
    string(APPEND problems "\n  exported but not part of the interface: ${name}")
  endif()
endforeach()
foreach(name IN LISTS expected_exports)
  if(NOT name IN_LIST exports)
    string(APPEND problems "\n  missing from the exports: ${name}")
  endif()
endforeach()

list(LENGTH exports count)
if(count EQUAL 0)
  string(APPEND problems "\n  no exported symbols found (is ${TOOL} the right tool?)")
endif()
if(problems)
  string(REPLACE ";" "\n  " listed "${exports}")
  message(FATAL_ERROR "${LIBRARY}:${problems}\nExports found:\n  ${listed}")
endif()
message(STATUS "${LIBRARY}: ${count} exports, as expected")
