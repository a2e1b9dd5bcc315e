/*
 * Keeps one machine in a function-local static; replacing it moves new contents in, so references
 * already held see the new machine.
 */
#include "tables/machine.h"

#include <utility>

namespace {

velm::Machine &held() {
    static velm::Machine machine;
    return machine;
}

}  // namespace

const velm::Machine &velm::current_machine() { return held(); }

void velm::replace_current_machine(Machine machine) { held() = std::move(machine); }

velm::Machine &velm::current_machine_to_change() { return held(); }
