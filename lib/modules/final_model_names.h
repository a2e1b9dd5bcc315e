#pragma once

#include "tables/machine.h"

// Gives every port its final model: the names listed for it by the
// module-name file joined ("RXM-Z313/Z317"), or "Onboard" / "ID not found"
// where nothing named it; then records in each named slot the model of its
// first port. Always 0.
int velm_assign_final_model_name(velm::Machine &machine);
