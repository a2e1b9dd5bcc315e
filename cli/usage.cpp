/*
 * Writes the command's help text, one fixed string, to the stream the caller picks.
 * velm_print_usage is the short form for standard output, which -h and --help use through
 * print_help. The stream is a parameter because an operation whose standard output is data must
 * keep that output free of anything else, so its usage text belongs on standard error. Nothing
 * here depends on the library being open or on any setting, so the text can be printed before
 * options are applied or after a line has been refused.
 */
#include "cli/velm.h"

#include <cstdio>

// Printed whatever the message level: it is the command's own answer to a bad line.
void velm_fprint_usage(FILE *out) {
    // The raw string is printed exactly as it stands: line breaks, tabs and leading spaces are
    // part of the output, and quotes such as those around "ip -force -batch -" need no backslash.
    // A backslash escape written here would show up as typed. The text starts right after the
    // opening parenthesis, so no blank line comes first, and its last line break stands before the
    // closing delimiter, because fputs adds none. fputs also takes no format, so a percent sign
    // may be added as it is. The text is not built from the tables of operations and trailing
    // options: a new row there needs its entry here by hand.
    std::fputs(R"USAGE(Usage:  velm {op}
{op}:   The operation you want to do.
-a      List all eth devices information (Onboard MGMT, LAN, SFP+ -> RXM Slots -> PCIe Slots). 
        e.g. velm -a
        e.g. velm -a -config velm.cfg -legacy
-d <eth name> Output specific eth device's bus:dev.fun, slot, front panel name and feature.
        e.g. velm -d eth0
        e.g. velm -d eth0 -config velm.cfg -legacy
-f <feature name> List all eth devices those have this feature.
        e.g. velm -f POE
             velm -f A_BYPASS
             velm -f L_BYPASS
             velm -f N/A
             velm -f NCSI
             velm -f 1PPS
	     velm -f NCSI/1PPS
	     velm -f A_BYPASS_I2C
             velm -f N/A -config velm.cfg -legacy
-p <bus:dev.fun> Output specific eth device's slot, front panel name and feature.
        e.g. velm -p 5e:00.3
        e.g. velm -p 5e:00.3 -config velm.cfg -legacy
-o <file_path> Output identified result to <file_path>.
        e.g. velm -o output
        e.g. velm -o output -config velm.cfg -legacy
-morsk.cfg Output morsk.cfg for lan bypass control utility(morsk).
        e.g. velm -morsk.cfg
-legacy Identify old RXM card without correct subsystem id, this function may show wrong info when using new cards.
        This command could be added after any other command.
        e.g. velm -a -legacy
        e.g. velm -a -legacy -config velm.cfg
-config <file_path> Read file to get more info about the platform, like internal PCIe slot, PCIe switch or onboard NIC's feature based on HW design.
        This command could be added after any other command.
        e.g. velm -a -config velm.cfg
        e.g. velm -a -config velm.cfg -legacy
-sys_RXM_cfg <file_path> Read file to tell velm what RXM cards are in the platform when using -legacy command.
        -legacy command could show RXM-Z317/Z313, if user only use RXM-Z313, then the user can use RXM config file to tell
        velm there is only RXM-Z313, then velm will only show RXM-Z313 without RXM-Z317.
        This command should be added only after -legacy command.
        e.g. velm -a -config velm.cfg -legacy -sys_RXM_cfg rxm_name.cfg
-smbios_cfg <file_path> Read file to get correct smbios type 9/41 records of the platform, 
        velm will use the records from file and ignore the records which were read from real BIOS.
        This command is useful when the BIOS contains incorrect type 9/41 records.
        This command could be added after any other command.
        e.g. velm -a -smbios_cfg smbios.cfg
-support Display all supported devices.
        e.g. velm -support
-sysinfo Display system info.
        e.g. velm -sysinfo
        e.g. velm -sysinfo -smbios_cfg smbios.cfg -config velm.cfg -legacy -sys_RXM_cfg rxm_name.cfg
-sort_slotname Sort the eth devices by the slot name.
        e.g. velm -a -sort_slotname
        e.g. velm -a -sort_slotname -smbios_cfg smbios.cfg -config velm.cfg -legacy -sys_RXM_cfg rxm_name.cfg
-diag <smbios_entry_point_file_path> <dmi_file_path> specify smbios_entry_point file and DMI file
        and ignore real SMBIOS data in memory and sysfs
        (/sys/firmware/dmi/tables/smbios_entry_point and /sys/firmware/dmi/tables/DMI).
        This command is only for debug and diag.
        This command could be added after any other command.
        e.g. velm -a -diag /root/a /root/b
-novlan Ignore virtual NIC port in system.
        This command could be added after any other command.
        e.g. velm -a -novlan
-dmi_dump <file_path> specify a file written by dmidecode --dump-bin and ignore real SMBIOS data, as -diag does.
        This command could be added after any other command.
        e.g. velm -sysinfo -dmi_dump /root/dmi.dump
-root <directory or capture file> Run over another machine: a directory laid out like / or a file written by -capture.
        This command could be added after any other command.
        e.g. velm -a -root capture.tar.gz -config velm.cfg
-udev <eth name> Output the eth device's panel name, slot, module, feature and proposed names as udev properties.
        e.g. velm -udev eth0 -config /etc/velm/velm.cfg
-link <directory> Write a systemd .link file per eth device that gives it its alternative names.
        With -rename the files also rename the eth devices to their proposed names.
        With -vfs SR-IOV virtual functions get files too.
        e.g. velm -link /etc/systemd/network -config /etc/velm/velm.cfg
        e.g. velm -link /etc/systemd/network -rename -config /etc/velm/velm.cfg
-naming_scheme <N> Name eth devices by the rules of naming scheme N (only 1, the current rules, exists).
        It concerns -udev, -link and -ipbatch.
        e.g. velm -link /etc/systemd/network -naming_scheme 1
-ipbatch Output commands for "ip -force -batch -" that add the alternative names and aliases now.
        e.g. velm -ipbatch -config /etc/velm/velm.cfg | ip -force -batch -
-capture <file_path> Write what velm reads of this machine, the files named by the other commands and what
        -a and -sysinfo print into <file_path> (a .tar.gz), to run velm over it elsewhere.
        The file holds the machine's MAC addresses and its whole SMBIOS table (serial numbers).
        e.g. velm -capture /root/capture.tar.gz -config /etc/velm/velm.cfg
-replay <file_path> Run the captured command over a capture and print what -a and -sysinfo print.
        With -compare also show how that differs from what they printed on the machine (exit status 1).
        e.g. velm -replay capture.tar.gz -compare
-metrics <file_path or -> Write the eth devices and the counts of -check as Prometheus metrics (- for standard output),
        for node_exporter's textfile collector.
        e.g. velm -metrics /var/lib/prometheus/node-exporter/velm.prom -config /etc/velm/velm.cfg
-watch  Show each port's link (panel name, eth device, state, speed, duplex, slot), then each change as it happens.
        With -json one JSON object per line. Ends with Ctrl-C.
        e.g. velm -watch -config /etc/velm/velm.cfg
-identify <port> [seconds] Blink the port's LED (default 10 seconds, 0 until Ctrl-C); <port> is a panel name,
        slot-and-port name, alternative name or eth device name; a slot name blinks each port of the slot in turn.
        e.g. velm -identify LAN3 5 -config /etc/velm/velm.cfg
-verify <reference> Compare this unit's modules, panel names and bypass segments with a reference unit's -json
        document or capture; exit status 0 when they match, 1 when they differ. With -json the result as one JSON document.
        e.g. velm -verify /root/reference.json -config /etc/velm/velm.cfg
-json   Output what -a, -sysinfo, -check and -V show as one JSON document, for programs.
        Only the document goes to standard output; messages and errors go to standard error.
        e.g. velm -json -config /etc/velm/velm.cfg | jq .
-check  Check the SMBIOS type 9/41 records, the eth devices and the config file, and say what is wrong and what to do.
        The exit status is 1 when it finds an error or a warning.
        e.g. velm -check -config /etc/velm/velm.cfg
-h, --help Display this text.
        e.g. velm --help
--version Display the version, as -V does.
        e.g. velm --version
-V      Display the version
NOTE: <file_path> means full file path which includes the file name
        e.g. velm -a -config velm.cfg
        e.g. velm -a -config /root/configs/velm.cfg
)USAGE",
               out);
}

// For help that was asked for, where the text is the answer itself and may be piped into a pager.
// The text goes through stdout's buffer, so it keeps its order with other lines printed there, but
// not with lines on standard error unless stdout is flushed in between.
void velm_print_usage() { velm_fprint_usage(stdout); }
