/*
 * Hands the command line to velm_main and returns its status.
 */
#include "cli/velm.h"

int main(int argc, char **argv) { return velm_main(argc, argv); }
