#pragma once

// The velm command: one operation per invocation, trailing options peeled
// off the end of the line first. Returns the exit status.
int velm_main(int argc, char **argv);

#include <cstdio>
#include <string>

// The command's own version as -V prints it ("01.38").
std::string velm_command_version();

#include "libvelm.h"

// Prints the error line for `code` where the running operation's command
// lines go (standard output, or standard error for a data operation) and
// returns its exit status.
int velm_command_failure(velm_status code);

// One line on standard error that says what went wrong on the command line
// ("velm: -d needs an interface name"), its string arguments escaped as any
// outside text; standard output is flushed first, so that on a terminal the
// line comes after what was printed before it.
void velm_say(const char *format, ...) __attribute__((format(printf, 1, 2)));

void velm_print_usage();
void velm_fprint_usage(FILE *out);

// The error line for a status code (its low 8 bits), printed whatever the
// message level.
void velm_print_error_message(int code);
void velm_fprint_error_message(FILE *out, int code);

// Why the run could not use a file (`velm: PATH: REASON`) and why it found
// no SMBIOS data, one line each, for what the last velm_open and operation
// noted; nothing when they noted nothing.
void velm_print_failure_reasons(FILE *out);
