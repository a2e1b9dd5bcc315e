#include "modules/module_fixups.h"

// Filled in by the per-module fix-ups; until then the ordered table stays as the catalogue named it.
void post_subsystem_id_general_hook() {}
