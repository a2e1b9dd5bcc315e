#pragma once

// -capture and -replay as operations of the command: the capture room's
// commands (capture/commands.h) given the command's side. Each takes the
// operation's argument and the words of the line, and returns the exit
// status.
int velm_capture_command(char *file, int argc, char **argv);
int velm_replay_command(char *file, int argc, char **argv);
