#pragma once

#include "libvelm.h"
#include "tables/findings.h"

namespace velm::audit {

// Opens the library like velm_open, once, collecting into `findings` what
// would make velm_open fail in the input files named on the command line
// (slot override file, configuration file, module-name file): every faulty
// line, which the readers leave out, and every file that cannot be read at
// all, which the open goes on without. They come file by file in the order
// velm reads them, each file's by line. Returns velm_open's code when it
// fails for any other reason: the machine cannot be read. The open machine
// carries the settings as they were given, whatever file it left out.
velm_status open_for_audit(Findings &findings);

}  // namespace velm::audit
