/*
 * Both forms keep the order of the records. The file form writes type, name and location as they
 * stand, while the table form parses the location and throws when it is malformed.
 */
#include "harness/slot_records.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tables/machine.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace velm::test {

std::string write_slot_override_file(FakeMachine &machine, const std::vector<SlotRecord> &records,
                                     const std::string &file_name) {
    std::string text;
    for (const SlotRecord &record : records) {
        text += "TYPE=\"" + std::to_string(record.type) + "\"\n";
        text += "NAME=\"" + record.name + "\"\n";
        text += "BUS:DEV.FUN=\"" + record.location + "\"\n\n";
    }
    machine.write_file(file_name, text);
    return machine.path(file_name);
}

void fill_slot_table(const std::vector<SlotRecord> &records) {
    std::vector<smbios_slot_entry> &slots = velm::current_machine_to_change().slots;
    // Clearing keeps the vector's capacity, so the room reserved by reset_library_state still
    // serves the entries added below.
    slots.clear();
    for (const SlotRecord &record : records) {
        unsigned bus = 0, dev = 0, fun = 0;
        // All three numbers are hexadecimal: "00:1c.0" gives bus 0, device 28, function 0. A
        // location yielding fewer throws, with the records before it already in the table.
        if (std::sscanf(record.location.c_str(), "%x:%x.%x", &bus, &dev, &fun) != 3) {
            throw std::invalid_argument("slot location " + record.location);
        }
        // The new entry is value-initialized, so fields not set below keep their defaults.
        smbios_slot_entry &slot = slots.emplace_back();
        slot.type = static_cast<uint8_t>(record.type);
        slot.bus = static_cast<uint8_t>(bus);
        slot.dev = static_cast<uint8_t>(dev);
        slot.fun = static_cast<uint8_t>(fun);
        velm::text::copy_text(slot.slot_name, record.name);
        velm::text::copy_text(slot.source_slot_name, record.name);
    }
}

}  // namespace velm::test
