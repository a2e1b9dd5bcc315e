#pragma once

// The input files the user named (-config, -smbios_cfg, -sys_RXM_cfg, the
// two of -diag) and the file each is read from. Unset, a name is opened as
// it stands; a replay sets each captured name to the capture's copy, so
// that the readers open the copy while every message they print names the
// file the captured run was given.

#include <string>
#include <string_view>

namespace velm::sys {

// Reads `name` from `file` until clear_input_paths().
void set_input_path(std::string_view name, std::string file);
void clear_input_paths();

// The file to open for the named input `name`.
const char *input_file(const char *name);

}  // namespace velm::sys
