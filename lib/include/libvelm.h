/*
 * libvelm: where every Ethernet port of the appliance sits and what it is.
 *
 * The library is opened, used for one operation and closed again:
 *
 *     velm_open();  velm_print_scan_result(NULL, NULL, NULL);  velm_close();
 *
 * Every function that can fail returns an 8-bit status: 0 on success, or
 * one of the VELM_ERR_ codes below (bytes 0x80 to 0x9A, negative when read
 * as int8_t). All output goes to standard output.
 */
#ifndef LIBVELM_H
#define LIBVELM_H

#include <stdint.h>

/*
 * VELM_API marks every function and variable of the API. The library is
 * built with hidden visibility: the shared library exports what carries the
 * mark and nothing else, so a declaration added below needs it too.
 */
#if defined(__GNUC__)
#define VELM_API __attribute__((visibility("default")))
#else
#define VELM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t velm_status;

/* A status byte from 0x80 to 0xFF, as the signed value the functions return. */
#define VELM_CODE(byte) ((velm_status)((byte) - 256))

#define VELM_OK 0
#define VELM_ERR_OPEN_FILE VELM_CODE(0x80)
#define VELM_ERR_CONF_FILE_FORMAT VELM_CODE(0x81)
#define VELM_ERR_CLOSE_FILE VELM_CODE(0x83)
#define VELM_ERR_CLOSE VELM_CODE(0x88)
#define VELM_ERR_DATA_FORMAT VELM_CODE(0x8C)
#define VELM_ERR_SMBIOS_CHECKSUM VELM_CODE(0x92)
#define VELM_ERR_PARAM_OUT_OF_BOUND VELM_CODE(0x93)
#define VELM_ERR_PARAM_NULL_POINTER VELM_CODE(0x94)
#define VELM_ERR_INIT VELM_CODE(0x95)
#define VELM_ERR_COMMAND_NOT_SUPPORT VELM_CODE(0x96)
#define VELM_ERR_MMAP VELM_CODE(0x97)
#define VELM_ERR_OPEN_DIR VELM_CODE(0x98)
#define VELM_ERR_NIC_NOT_EXIST VELM_CODE(0x99)
#define VELM_ERR_SMBIOS_DATA_FORMAT_WRONG VELM_CODE(0x9A)

/* Size of every file-name buffer below; a name holds at most 255 characters. */
#define VELM_FILE_NAME_SIZE 256

/*
 * Option settings, set by the command before velm_open. Flags are 0 or 1.
 * velm_open copies them when it starts: changing one afterwards changes
 * nothing until the next open.
 */
VELM_API extern int32_t g_config_flag;
VELM_API extern char g_config_file_name[VELM_FILE_NAME_SIZE];
VELM_API extern int32_t g_legacy_flag;
VELM_API extern int32_t g_force_flag;
VELM_API extern int32_t g_RXM_name_flag;
VELM_API extern char g_RXM_name_file_name[VELM_FILE_NAME_SIZE];
VELM_API extern int32_t g_smbios_flag;
VELM_API extern char g_smbios_file_name[VELM_FILE_NAME_SIZE];
VELM_API extern int32_t g_sort_slotname;
VELM_API extern int32_t g_vm_bypass;
VELM_API extern int32_t g_diag;
VELM_API extern char g_entry_point_file[VELM_FILE_NAME_SIZE];
VELM_API extern char g_dmi_file[VELM_FILE_NAME_SIZE];
/* -dmi_dump: one file with the entry point at byte 0 and the structure
 * table at the offset its table address gives. */
VELM_API extern int32_t g_dmi_dump;
VELM_API extern char g_dmi_dump_file[VELM_FILE_NAME_SIZE];
VELM_API extern int32_t g_novlan;
/* The naming scheme -udev, -link and -ipbatch name ports by (1, the current
 * rules, unless set); the naming calls refuse an unknown one with
 * VELM_ERR_PARAM_OUT_OF_BOUND. velm_naming_scheme_known tells them. */
VELM_API extern int32_t g_naming_scheme;
VELM_API int32_t velm_naming_scheme_known(int32_t scheme);

/* Message switches: error and warning lines (on at start), debug lines (off). */
VELM_API extern int32_t g_error_message_open;
VELM_API extern int32_t g_debug_message_open;

/*
 * Directory that stands for "/" in every path the library opens (/sys/...,
 * /dev/mem). Default "/". Lets the library run over a captured copy of a
 * machine. Returns VELM_ERR_PARAM_NULL_POINTER for NULL and
 * VELM_ERR_PARAM_OUT_OF_BOUND for a path longer than 4095 characters.
 */
VELM_API velm_status velm_set_system_root(const char *dir);
VELM_API const char *velm_get_system_root(void);

/* Lifecycle. */
VELM_API velm_status velm_open(void);
VELM_API velm_status velm_close(void);
VELM_API velm_status velm_get_lib_version(uint8_t *major, uint8_t *minor);
/* 0: no library messages; 1: error lines; 2: error and debug lines. */
VELM_API velm_status velm_set_message_level(int32_t level);

/* Operations; each needs an open library. */
VELM_API velm_status velm_print_scan_result(char *eth_name, char *feature, char *pci_address);
VELM_API velm_status velm_fprint_scan_result(const char *file_path);
VELM_API velm_status velm_output_morsk_cfg(void);
VELM_API velm_status velm_print_system_info(void);
VELM_API velm_status velm_print_supported_RXM(void);
/*
 * The port table, the virtual interfaces (unless g_novlan) and the system
 * information as one JSON document on standard output; its schema is in
 * velm(8). The calling command's version is reported beside the library's.
 * Like a port report, it clears the ports' feature mismatch flags. Returns
 * VELM_ERR_CLOSE_FILE when the document could not be written completely.
 */
VELM_API velm_status velm_print_json_report(uint8_t command_major, uint8_t command_minor);
/*
 * velm -check: an audit of the firmware's slot records, the ports and the
 * configuration. Called instead of velm_open: it opens the library itself,
 * once, and where velm_open would fail on an input file (slot override file,
 * configuration file, module-name file) it reports that as an error finding
 * and goes on without the faulty lines, or without a file it cannot read at
 * all. The option settings are copied when it starts, as by velm_open.
 * Prints one finding per line
 * and a summary line; *problems gets the number of error and warning
 * findings. Returns velm_open's code when the machine cannot be read at all
 * (the library stays closed), VELM_ERR_CLOSE_FILE when the list could not be
 * written completely; otherwise 0, with the library open.
 */
VELM_API velm_status velm_print_check_report(uint32_t *problems);
/*
 * velm -metrics: the ports (velm_port_info), the audit's finding counts,
 * the port counts and the scan's time in the Prometheus text exposition
 * format, into file_path ("-": standard output), replaced whole. Called
 * instead of velm_open, which it runs as velm_print_check_report does.
 * Returns velm_open's code when the machine cannot be read at all (the
 * library stays closed), VELM_ERR_OPEN_FILE or VELM_ERR_CLOSE_FILE when the
 * file cannot be created or written; otherwise 0, with the library open.
 */
VELM_API velm_status velm_write_metrics(const char *file_path);

/*
 * Naming interfaces after the front panel; the names and their rules are in
 * velm(8). Messages (names that give way, ports left out) go through the
 * library's message switches.
 *
 * velm_print_udev_properties: KEY=value lines for udev's IMPORT{program}
 * about the interface eth_name (VELM_PANEL, VELM_SLOT, ..., VELM_NAME,
 * VELM_ALTNAMES), nothing else on standard output; a key whose value is
 * unknown is left out. Nothing for a virtual interface. Returns
 * VELM_ERR_NIC_NOT_EXIST for a name the scan does not list,
 * VELM_ERR_CLOSE_FILE when the lines could not be written completely.
 *
 * velm_write_link_files: one systemd .link file per PCI or USB port,
 * 10-velm-<name>.link, into `directory`, each replaced whole; removes the
 * earlier files of velm that no port produces any more. With `rename`
 * non-zero the files rename the ports (Name=), else they only add the
 * alternative names. When a name is invalid or shared (with `rename`, also
 * when a configured panel name cannot be the interface's name), writes
 * nothing and returns VELM_ERR_CONF_FILE_FORMAT; VELM_ERR_OPEN_DIR when the
 * directory cannot be read, VELM_ERR_OPEN_FILE or VELM_ERR_CLOSE_FILE when a
 * file cannot be written.
 *
 * velm_print_ip_batch: lines for `ip -force -batch -` that add the ports'
 * alternative names and set their aliases; VELM_ERR_CLOSE_FILE when they
 * could not be written completely.
 */
VELM_API velm_status velm_print_udev_properties(const char *eth_name);
VELM_API velm_status velm_write_link_files(const char *directory, int32_t rename);
/* The same; with `vfs` non-zero also a file for each SR-IOV virtual
 * function, which velm_write_link_files leaves out (and removes). */
VELM_API velm_status velm_write_link_files_vfs(const char *directory, int32_t rename, int32_t vfs);
VELM_API velm_status velm_print_ip_batch(void);

/*
 * The module catalogue, built into the library. device_mapping_init has
 * nothing left to build and returns 0; a program may still call it before
 * a lookup. velm_get_model_name gives the model name of a pair of PCI
 * subsystem IDs, or "" for a pair the catalogue does not know; the returned
 * buffer is overwritten by the next lookup.
 */
VELM_API int32_t device_mapping_init(void);
VELM_API char *velm_get_model_name(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id);

/*
 * Four bytes of the configuration space of the PCI function bus:dev.fun
 * (location[0..2], domain 0) at `offset`, in the machine's byte order.
 * 0, or -1 when they cannot be read (then *value has every bit set);
 * VELM_ERR_PARAM_NULL_POINTER without a location or a value.
 */
VELM_API velm_status read_PCI_data(const uint8_t location[3], uint8_t offset, uint32_t *value);

#ifdef __cplusplus
}
#endif

#endif /* LIBVELM_H */
