#pragma once

// The copy of what a run read (capture/read_recorder.h) that goes into a
// capture: the recorded paths read below the system root once more,
// component by component: every directory passed, every link followed
// (stored as a link, its target as the kernel wrote it), the file at the
// end with its contents. Entries of a listed directory that nothing read
// are stored too, files among them empty, so that the directory lists the
// same. /dev/mem is never copied: the last table walked there becomes the
// two files of the kernel's sysfs copy, unless it was abnormal and the
// search went on to the sysfs copy itself.

#include <map>
#include <string>
#include <vector>

#include "capture/member.h"
#include "capture/read_recorder.h"

namespace velm::capture {

// The SMBIOS structure table of a copy, as the kernel's sysfs holds it.
inline constexpr const char *kSmbiosTableFile = "sys/firmware/dmi/tables/DMI";

struct MachineCopy {
    std::vector<Member> members;
    // The listings by machine path ("/sys/class/net"), for the capture's
    // listing order.
    std::map<std::string, std::vector<std::string>> listings;
    // A file too long to copy, or "" when all went well.
    std::string error;
};

// The copy of what `recorder` heard, read below `root` (the system root of
// the run, "/" for the machine itself).
MachineCopy copy_machine(const ReadRecorder &recorder, const std::string &root);

}  // namespace velm::capture
