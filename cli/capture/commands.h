#pragma once

// The two operations that carry a machine elsewhere.
//
// velm -capture <file> [trailing options]: runs -a, -sysinfo and the naming
// operations' reads with the trailing options, and writes into <file> (a
// .tar.gz, through the one safe-replace helper) what they read of the
// machine, the files the options name (under files/) and velm-capture.txt.
//
// velm -replay <file> [-compare]: runs -a and -sysinfo of the captured
// command line over the capture and its copies of the files, prints what
// they print and, with -compare, how that differs from what the capture
// holds (exit status 1 when it does).

// Each takes the operation's argument and the words of the line, and
// returns the exit status.
int velm_capture_command(char *file, int argc, char **argv);
int velm_replay_command(char *file, int argc, char **argv);
