#pragma once

// The velm command: one operation per invocation, trailing options peeled
// off the end of the line first. Returns the exit status.
int velm_main(int argc, char **argv);

#include <cstdio>

void velm_print_usage();
void velm_fprint_usage(FILE *out);

// The error line for a status code (its low 8 bits), printed whatever the
// message level.
void velm_print_error_message(int code);
void velm_fprint_error_message(FILE *out, int code);
