#pragma once

// The operations for the people at the appliance, each run whole by itself
// (the library opened and closed inside): `argument` is the word after the
// operation, `argc` and `argv` the line after peeling its trailing options.
// Each returns the exit status.

// velm -verify <reference>: 0 when this unit's layout matches the
// reference's, 1 when it differs.
int velm_verify_command(char *argument, int argc, char **argv);
// velm -watch: until SIGINT or SIGTERM, then 0.
int velm_watch_command(char *argument, int argc, char **argv);
// velm -identify <port> [seconds]
int velm_identify_command(char *argument, int argc, char **argv);
