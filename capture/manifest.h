#pragma once

// velm-capture.txt, the capture's own description at its top: the format
// version, the versions of velm and libvelm that made it, when and on which
// kernel, the command line, every entry with where it came from, the order
// in which each directory listed, and what -a and -sysinfo printed.
//
//     velm capture 1
//     velm version: 01.38
//     libvelm version: 01.36
//     date: 2026-03-02 09:14:05 UTC
//     kernel release: 6.1.0-31-amd64
//     command line: velm -capture /root/c.tar.gz -config /etc/velm/velm.cfg
//     files:
//       directory sys/class/net
//       link sys/class/net/eth0 -> ../../devices/pci0000:00/0000:00:19.0/net/eth0
//       file sys/class/net/eth0/address (18 bytes)
//       file files/config (312 bytes) from -config /etc/velm/velm.cfg
//       missing files/smbios_cfg: from -smbios_cfg smbios.cfg could not be read
//     listings:
//       /sys/class/net: . .. eth0 lo
//     output of velm -a -config /etc/velm/velm.cfg: exit status 0, 1830 bytes
//     <the 1830 bytes>
//     output of velm -sysinfo -config /etc/velm/velm.cfg: exit status 0, 301 bytes
//     <the 301 bytes>
//
// Paths, names and command-line words are written as words: a space, a
// backslash, a double quote and every byte below 0x21 or from 0x7F up as
// \xNN; an empty word as "". Each output is followed by a line feed of its
// own.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/member.h"

namespace velm::capture {

inline constexpr int kCaptureFormat = 1;
inline constexpr const char *kManifestName = "velm-capture.txt";

struct CapturedOutput {
    std::string operation;  // "-a", "-sysinfo"
    std::string command;    // "velm -a -config x", as shown
    int status = 0;
    std::string text;
};

struct Manifest {
    int format = kCaptureFormat;
    std::string velm_version;
    std::string library_version;
    std::string date;
    std::string kernel_release;
    std::vector<std::string> command_line;
    // Named files that are not in it, and why (written in the file list).
    std::vector<std::string> notes;
    std::map<std::string, std::vector<std::string>> listings;  // by machine path
    std::vector<CapturedOutput> outputs;
};

std::string escape_word(std::string_view word);
// Nothing for a word that is not one escape_word writes.
std::optional<std::string> unescape_word(std::string_view word);
// The words as one line, each escaped.
std::string word_line(const std::vector<std::string> &words);
// "velm -a -config x" for the operation and the trailing words, as an
// output's line shows its command.
std::string operation_label(const char *operation, const std::vector<std::string> &trailing_words);

// The text, with `members` as its file list.
std::string write_manifest(const Manifest &manifest, const std::vector<Member> &members);

// Reads the text back (the file list is only for people); nothing, with
// `error` saying why, for a text that is not one velm wrote.
std::optional<Manifest> read_manifest(std::string_view text, std::string &error);

}  // namespace velm::capture
