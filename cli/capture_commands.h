#pragma once

// -capture and -replay as operations of the command: the capture room's
// commands (capture/commands.h) given the command's side. Each takes the
// operation's argument and the words of the line, and returns the exit
// status.
int velm_capture_command(char *file, int argc, char **argv);
int velm_replay_command(char *file, int argc, char **argv);

#include <functional>

#include "capture/capture_error.h"

// -verify's reference unit when it is a capture: `run` over it with the
// captured line's options in place of this line's, which are back when it
// returns. The error when the capture is refused.
velm::capture::CaptureError velm_over_capture(const char *file, const std::function<void()> &run);
