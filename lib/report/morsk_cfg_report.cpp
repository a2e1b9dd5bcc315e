// velm -morsk.cfg: writes the file, then says what it could not hold: the
// ports left out for their names, and the bypass ports that got no segment
// number, listed as the port report lists them.

#include <cstdio>

#include "bypass/morsk_cfg.h"
#include "lifecycle/lifecycle.h"
#include "report/port_report.h"
#include "sys/file_failure.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/escape.h"

extern "C" velm_status velm_output_morsk_cfg(void) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    // -F stores the segments it gives in the port table, for the reports after it.
    velm::Machine &machine = velm::current_machine_to_change();
    velm::bypass::MorskCfgResult written = velm::bypass::write_morsk_cfg(machine.ports, machine.options.force_flag);
    if (written.error != 0) {
        velm::sys::note_file_failure("morsk.cfg", written.error);
        return VELM_ERR_OPEN_FILE;
    }
    for (uint32_t i : written.unnamed) {
        velm::text::print_escaped(stdout,
                                  "Warning! %s has control characters in its name, it is not written into "
                                  "morsk.cfg!\n",
                                  machine.ports[i].eth_name);
    }
    if (!written.unsegmented.empty()) {
        std::printf(
            "Warning! These segments can't be assigned seg number automatically!\n"
            "Please add these segments into morsk.cfg manually!\n");
        std::printf(
            "Or you can add -morsk.cfg -F command, and this command will assign those segments from segment number "
            "200!\n");
        print_port_table_of(machine, written.unsegmented);
    }
    return VELM_OK;
}
