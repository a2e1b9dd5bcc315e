# Where the command's code and read-only data lie in its file, and what it
# relocates at start.
#
# The kernel maps a program's code and read-only data in windows of up to
# 64 KiB around each page a run faults in, so a run pays for the windows its
# code is spread over, not for the code itself: a 512-port `velm -a` ran some
# 150 KB of velm's code, scattered among the appliance commands, the audit
# and the naming outputs, and mapped 940 KiB of it. velm_lay_out_code(TARGET)
# hands the linker, on top of its own script, one that moves the code and
# read-only data of every file not listed in VELM_HOT_SOURCES, and of the C++
# runtime beyond what every run calls, into sections after the rest
# (.text.cold after .fini, .rodata.cold after .rodata). What every open, the
# dispatch and the terminal report run then lies together in .text, with the
# start-up and exit code, and std::__cxx11's templates (std::string's
# members): every file instantiates them, the linker keeps one copy of each
# from whichever file it read first, and the listed files share it. A file
# left off the list costs a window or two to the runs that go through it;
# bench/cold_code.py names the functions a run executes in .text.cold.
#
# The segments start on 64 KiB boundaries (the linker's maximum page size),
# the boundaries of the kernel's windows: wherever the program is loaded, the
# code every run needs then fills the same four windows (256 KiB) rather than
# four or five, and its read-only data one. The file grows by the padding
# (some 100 KB, never read).
#
# The command's relative relocations are packed (DT_RELR, glibc 2.36): the
# table ld.so reads at every start shrinks from 26 KB to under 1 KB.
#
# None of this applies with the sanitizers, whose runtimes lay out and map
# the program their own way, nor where the linker does not take it: lld
# inserts only after sections a script names, and has no default script to
# name .rodata, and gold cannot parse the script; both link the command
# plainly (lld still packs its relocations).

option(VELM_CODE_LAYOUT "Lay out the command's code for the runs (GNU ld) and pack its relocations" ON)

# Sources, from the project's top, whose code every open, the command's
# dispatch or the terminal report runs. The program's own sources (main.cpp)
# are added to them.
set(VELM_HOT_SOURCES
  # The dispatch: the operations' table, the trailing options, the naming
  # scheme's check, the -root machine it may copy, the error lines.
  cli/velm.cpp
  cli/operations.cpp
  cli/trailing_options.cpp
  cli/failure_reasons.cpp
  cli/error_printer.cpp
  lib/naming/name_rules.cpp
  capture/machine_root.cpp
  capture/temporary_directory.cpp
  # velm_open and its passes, as far as they run without -config, -smbios_cfg
  # or -sys_RXM_cfg (their readers lie with the cold code).
  lib/text/bounded_copy.cpp
  lib/text/escape.cpp
  lib/text/fixed_text.cpp
  lib/text/hex_number.cpp
  lib/text/trim.cpp
  lib/sys/file_failure.cpp
  lib/sys/handles.cpp
  lib/sys/read_observer.cpp
  lib/sys/system_root.cpp
  lib/lifecycle/open_state.cpp
  lib/lifecycle/options.cpp
  lib/lifecycle/version.cpp
  lib/tables/feature_words.cpp
  lib/tables/machine.cpp
  lib/tables/port_fields.cpp
  lib/smbios/entry_point.cpp
  lib/smbios/firmware_search.cpp
  lib/smbios/memory_scan.cpp
  lib/smbios/search_failures.cpp
  lib/smbios/slot_record.cpp
  lib/smbios/structure_walk.cpp
  lib/smbios/table_files.cpp
  lib/platform/port_entries.cpp
  lib/modules/catalogue.cpp
  lib/modules/controller_fixups.cpp
  lib/modules/default_panel_names.cpp
  lib/modules/final_model_names.cpp
  lib/modules/hybrid_modules.cpp
  lib/modules/legacy_identification.cpp
  lib/modules/multi_root.cpp
  lib/modules/rxm_z338.cpp
  lib/bypass/bypass_descriptor.cpp
  lib/bypass/bypass_segments.cpp
  lib/bypass/i2c_adapters.cpp
  lib/discovery/net_class.cpp
  lib/discovery/pci_config.cpp
  lib/discovery/pci_probe.cpp
  lib/discovery/port_order.cpp
  lib/discovery/port_scan.cpp
  lib/discovery/slot_matching.cpp
  lib/discovery/usb_uevent.cpp
  lib/discovery/virtual_functions.cpp
  lib/discovery/virtual_ports.cpp
  lib/pipeline/close.cpp
  lib/pipeline/environment.cpp
  lib/pipeline/open.cpp
  lib/pipeline/system_counts.cpp
  # The terminal report.
  lib/report/legend.cpp
  lib/report/port_row.cpp
  lib/report/slot_table_dump.cpp
  lib/report/terminal_report.cpp)

# A source renamed or removed must leave the list too.
foreach(source IN LISTS VELM_HOT_SOURCES)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${source})
    message(FATAL_ERROR "cmake/code_layout.cmake lists ${source}, which does not exist")
  endif()
endforeach()

# The C runtime's start and end, and the members of the C++ runtime that
# every run calls: operator new and delete, the guards of function-local
# statics, the exception pool made at start.
set(VELM_HOT_RUNTIME *crt*.o *:new_op.o *:del_op.o *:del_ops.o *:guard.o *:eh_alloc.o)

# Every code section but the start-up, exit and hot ones (.text.startup,
# .text.exit, .text.hot and their per-function forms) and std::__cxx11's
# templates (_ZNSt7__cxx11..., _ZNKSt7__cxx11...: std::string's members,
# which every file instantiates and the listed ones share).
set(velm_cold_sections ".text .text.[!_ehs]* .text.e[!x]* .text.h[!o]* .text.s[!t]* .text._[!Z]*"
  ".text._Z[!N]* .text._ZN[!SK]* .text._ZNS[!t]* .text._ZNSt[!7]* .text._ZNSt7[!_]*"
  ".text._ZNK[!S]* .text._ZNKS[!t]* .text._ZNKSt[!7]* .text._ZNKSt7[!_]*")
list(JOIN velm_cold_sections " " velm_cold_sections)

function(velm_code_layout_script path kept)
  list(JOIN kept " " kept)
  file(CONFIGURE OUTPUT ${path} CONTENT "/* Written by cmake/code_layout.cmake. */
SECTIONS
{
  .text.cold :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    EXCLUDE_FILE(${kept}) *(${velm_cold_sections})
  }
}
INSERT AFTER .fini;
SECTIONS
{
  .rodata.cold :
  {
    EXCLUDE_FILE(${kept}) *(.rodata .rodata.*)
  }
}
INSERT AFTER .rodata;
" @ONLY)
endfunction()

set(VELM_CODE_LAYOUT_USABLE OFF)
set(VELM_RELR_USABLE OFF)
if(VELM_CODE_LAYOUT AND NOT VELM_SANITIZE AND NOT VELM_FUZZ)
  include(CheckLinkerFlag)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/velm_code_layout_probe.ld)
  velm_code_layout_script(${probe} "${VELM_HOT_RUNTIME}")
  check_linker_flag(CXX "LINKER:-T,${probe},-z,max-page-size=0x10000" VELM_LINKER_TAKES_CODE_LAYOUT)
  set(VELM_CODE_LAYOUT_USABLE ${VELM_LINKER_TAKES_CODE_LAYOUT})
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VELM_LINKER_PACKS_RELATIVE_RELOCS)
  set(VELM_RELR_USABLE ${VELM_LINKER_PACKS_RELATIVE_RELOCS})
endif()

function(velm_lay_out_code target)
  if(VELM_RELR_USABLE)
    target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
  endif()
  if(NOT VELM_CODE_LAYOUT_USABLE)
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:-z,max-page-size=0x10000")
  # Archive members are matched by their own name, the program's objects by
  # their path.
  set(kept "")
  foreach(source IN LISTS VELM_HOT_SOURCES)
    get_filename_component(name ${source} NAME)
    list(APPEND kept "*:${name}.o")
  endforeach()
  get_target_property(own ${target} SOURCES)
  foreach(source IN LISTS own)
    get_filename_component(name ${source} NAME)
    list(APPEND kept "*/${name}.o")
  endforeach()
  list(APPEND kept ${VELM_HOT_RUNTIME})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_code.ld)
  velm_code_layout_script(${script} "${kept}")
  target_link_options(${target} PRIVATE "LINKER:-T,${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
