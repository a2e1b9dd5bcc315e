// Staged: the operation checks that the library is open; its output comes
// with the subsystem that builds it.

#include "lifecycle/lifecycle.h"

extern "C" velm_status velm_print_scan_result(char *eth_name, char *feature, char *pci_address) {
    (void)eth_name;
    (void)feature;
    (void)pci_address;
    return INIT_CHECK();
}
