/*
 * Compares two hardware layouts slot by slot and collects the differences as data and as printable
 * lines. compare_layouts gathers the designations of both sides, and for each one ports_of picks
 * and orders the ports, module_text sums up the module and compare_ports pairs the ports by
 * position. Ports in no slot are compared by number alone. Each finding goes through Comparison
 * into the one Verdict that is returned.
 */
#include "cli/appliance/layout_compare.h"

#include <algorithm>

namespace velm::appliance {

namespace {

// The ports of one slot record, in PCI order: units of one build sit their
// modules' functions at the same places, whatever their interfaces are called.
std::vector<const LayoutPort *> ports_of(const UnitLayout &layout, const std::optional<std::string> &designation) {
    // The pointers lead into `layout`, which must outlive the result.
    std::vector<const LayoutPort *> ports;
    for (const LayoutPort &port : layout.ports) {
        // Two empty optionals are equal, so std::nullopt as designation picks the ports in no
        // slot.
        if (port.slot_name == designation) ports.push_back(&port);
    }
    // Ports without a PCI address come last and, the sort being stable, keep their order in the
    // layout. Addresses compare as text: "0000:0a:00.0" comes before "0000:0b:00.0".
    std::stable_sort(ports.begin(), ports.end(), [](const LayoutPort *a, const LayoutPort *b) {
        if (a->pci_address.has_value() != b->pci_address.has_value()) return a->pci_address.has_value();
        return a->pci_address.value_or("") < b->pci_address.value_or("");
    });
    return ports;
}

// What sits in a slot record: "RXM-Z317 (8 ports, A_BYPASS)"; "no module"
// for an empty slot. The feature is the ports' own, each once; "N/A" is
// left out.
std::string module_text(const UnitLayout &layout, const std::string &designation,
                        const std::vector<const LayoutPort *> &ports) {
    std::optional<std::string> model;
    for (const LayoutSlot &slot : layout.slots) {
        if (slot.designation == designation) model = slot.module_model;
    }
    // When the slot record gives no model, or there is none for this designation, the first port's
    // model stands in.
    if (!model && !ports.empty()) model = ports.front()->model;
    if (ports.empty() && !model) return "no module";
    // Three ports of an RXM-Z317 with features A_BYPASS, N/A and A_BYPASS give "RXM-Z317 (3 ports,
    // A_BYPASS)". A known model without ports gives "(0 ports)", not "no module".
    std::vector<std::string> features;
    for (const LayoutPort *port : ports) {
        if (port->feature != "N/A" && std::find(features.begin(), features.end(), port->feature) == features.end()) {
            features.push_back(port->feature);
        }
    }
    std::string result = model.value_or("a module of no known model");
    result += " (" + std::to_string(ports.size()) + (ports.size() == 1 ? " port" : " ports");
    for (const std::string &feature : features) result += ", " + feature;
    return result + ")";
}

std::string segment_text(const std::optional<uint32_t> &seg) {
    return seg ? "bypass segment " + std::to_string(*seg) : "no bypass segment";
}

// How a line names a port: its panel name, else its place in the slot.
std::string port_place(const LayoutPort &port, const std::string &designation, size_t index) {
    if (port.panel_name) return *port.panel_name;
    return (designation.empty() ? std::string("a port in no slot") : designation) + " port " + std::to_string(index + 1);
}

class Comparison {
public:
    explicit Comparison(Verdict &verdict) : verdict_(verdict) {}

    void add(std::string place, std::string kind, std::optional<std::string> reference, std::optional<std::string> unit,
             std::string line) {
        verdict_.differences.push_back({std::move(place), std::move(kind), std::move(reference), std::move(unit),
                                        std::move(line)});
    }

private:
    Verdict &verdict_;
};

// Both lists must come from ports_of, since the port at index i on one side is held against index
// i on the other. With 8 ports in the reference and 6 in the unit, six pairs are compared and the
// last two of the reference are reported missing.
void compare_ports(Comparison &out, const std::string &designation, const std::vector<const LayoutPort *> &reference,
                   const std::vector<const LayoutPort *> &unit) {
    size_t both = std::min(reference.size(), unit.size());
    for (size_t i = 0; i < both; ++i) {
        const LayoutPort &ref = *reference[i];
        const LayoutPort &own = *unit[i];
        // A pair is named after the reference's port, even when the unit's panel name differs.
        std::string place = port_place(ref, designation, i);
        if (ref.panel_name != own.panel_name) {
            out.add(place, "panel_name", ref.panel_name, own.panel_name,
                    place + ": the reference names it " + ref.panel_name.value_or("nothing") + ", this unit " +
                        own.panel_name.value_or("nothing"));
        }
        if (ref.seg != own.seg) {
            out.add(place, "segment", ref.seg ? std::optional(std::to_string(*ref.seg)) : std::nullopt,
                    own.seg ? std::optional(std::to_string(*own.seg)) : std::nullopt,
                    place + ": the reference has " + segment_text(ref.seg) + ", this unit " + segment_text(own.seg));
        }
    }
    for (size_t i = both; i < reference.size(); ++i) {
        std::string place = port_place(*reference[i], designation, i);
        // The port's place stands in for an absent panel name, so the reference side is never null
        // here; the null unit side marks the port as absent. Extra ports below mirror this.
        out.add(place, "missing", reference[i]->panel_name.value_or(place), std::nullopt, place + ": missing");
    }
    for (size_t i = both; i < unit.size(); ++i) {
        std::string place = port_place(*unit[i], designation, i);
        out.add(place, "extra", std::nullopt, unit[i]->panel_name.value_or(place), place + ": not in the reference");
    }
}

}  // namespace

Verdict compare_layouts(const UnitLayout &reference, const UnitLayout &unit) {
    Verdict verdict;
    Comparison out(verdict);
    // Every designation either side knows, the reference's first, each once.
    std::vector<std::string> designations;
    auto note = [&designations](const std::string &name) {
        if (std::find(designations.begin(), designations.end(), name) == designations.end()) designations.push_back(name);
    };
    for (const UnitLayout *layout : {&reference, &unit}) {
        // Ports are searched as well as slot records, so a designation that only a port mentions
        // is compared too.
        for (const LayoutPort &port : layout->ports) {
            if (port.slot_name) note(*port.slot_name);
        }
        for (const LayoutSlot &slot : layout->slots) note(slot.designation);
    }
    for (const std::string &designation : designations) {
        std::vector<const LayoutPort *> ref_ports = ports_of(reference, designation);
        std::vector<const LayoutPort *> own_ports = ports_of(unit, designation);
        std::string ref_module = module_text(reference, designation, ref_ports);
        std::string own_module = module_text(unit, designation, own_ports);
        // The texts carry model, port count and features, so one comparison covers all three. A
        // slot that is empty on one side and unknown to the other reads "no module" on both and
        // gives no difference. A differing port count shows here and again port by port below.
        if (ref_module != own_module) {
            out.add(designation, "module", ref_module, own_module,
                    designation + ": the reference has " + ref_module + ", this unit " + own_module);
        }
        compare_ports(out, designation, ref_ports, own_ports);
    }
    std::vector<const LayoutPort *> ref_loose = ports_of(reference, std::nullopt);
    std::vector<const LayoutPort *> own_loose = ports_of(unit, std::nullopt);
    if (ref_loose.size() != own_loose.size()) {
        std::string ref_count = std::to_string(ref_loose.size());
        std::string own_count = std::to_string(own_loose.size());
        out.add("Ports in no slot", "ports_in_no_slot", ref_count, own_count,
                "Ports in no slot: the reference has " + ref_count + ", this unit " + own_count);
    }
    // Counts the designations of both sides together: slots 1 and 2 against 2 and 3 make three.
    // The port count is the reference's alone and includes its ports in no slot.
    verdict.slot_records = designations.size();
    verdict.ports = reference.ports.size();
    return verdict;
}

}  // namespace velm::appliance
