#pragma once

// A fake machine in a fresh temporary directory, laid out the way a Linux
// kernel lays out sysfs: interfaces under sys/class/net as relative links
// into sys/devices, PCI functions nested below their root ports and
// bridges with a binary config file, sys/bus/pci/devices links, uevent and
// address files. The library is pointed at it with velm_set_system_root.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velm::test {

struct PciCapability {
    uint8_t id;
    std::vector<uint8_t> body;  // the bytes after the ID and the next pointer

    // Capability 0x0D of a bridge: subsystem vendor and device ID 4 bytes in.
    static PciCapability bridge_subsystem(uint16_t subsystem_vendor, uint16_t subsystem_device);
};

struct PciFunctionSpec {
    uint16_t vendor = 0x8086;
    uint16_t device = 0x10d3;
    uint16_t subsystem_vendor = 0;
    uint16_t subsystem_device = 0;
    uint8_t header_type = 0;  // 0: ordinary device; 1: bridge or root port
    std::vector<PciCapability> capabilities;  // chained from offset 0x40, 0x10 apart
    size_t config_size = 4096;               // PCIe functions show 4096 bytes
    std::optional<std::vector<uint8_t>> raw_config;  // used as the config file as it stands
    std::string driver = "e1000e";

    std::vector<uint8_t> config_bytes() const;

    // An ordinary network function with these IDs.
    static PciFunctionSpec nic(uint16_t vendor, uint16_t device, uint16_t subsystem_vendor, uint16_t subsystem_device,
                               std::string driver = "e1000e");
};

// SR-IOV of a physical function: the VF device ID, the routing-ID offset and
// stride, sriov_totalvfs, and the VF driver (an 82576's by default).
struct SriovSpec {
    uint16_t vf_device = 0x10ca;
    uint16_t offset = 0x80;
    uint16_t stride = 2;
    uint16_t total = 8;
    std::string driver = "igbvf";
};

class FakeMachine {
public:
    // An empty machine: sys/class/net, sys/devices/pci0000:00 and
    // sys/bus/pci/devices exist, nothing else.
    FakeMachine();
    // The same machine in `directory` (created, and left in place when the
    // object goes): for programs that run the command over it afterwards.
    explicit FakeMachine(std::string directory);
    ~FakeMachine();
    FakeMachine(const FakeMachine &) = delete;
    FakeMachine &operator=(const FakeMachine &) = delete;

    const std::string &root() const { return root_; }
    // The absolute path of `relative` inside the machine.
    std::string path(std::string_view relative) const;

    // A PCI function below the host bridge `host` (pci0000:00 unless the
    // machine has several PCI roots; "pci0200:00" puts the functions into
    // PCI domain 0200). `chain` lists the functions from the root port down,
    // "00:1c.0/03:00.0"; missing parents are created as bridges. Returns the
    // function's directory relative to the root.
    std::string add_pci_function(std::string_view chain, const PciFunctionSpec &spec = {},
                                 std::string_view host = "pci0000:00");

    // A network interface of the device whose directory is `device_dir`
    // (relative to the root, as add_pci_function returns it).
    void add_interface(std::string_view name, std::string_view device_dir, std::string_view mac);

    // A PCI network function with its interface.
    std::string add_pci_nic(std::string_view name, std::string_view chain, const PciFunctionSpec &spec,
                            std::string_view mac, std::string_view host = "pci0000:00");

    // A virtio NIC the way the kernel shows one: the interface hangs off a
    // virtioN device below the PCI function, so device/config does not exist
    // and device/uevent has no PRODUCT= line.
    void add_virtio_nic(std::string_view name, std::string_view chain, int virtio_index, std::string_view mac);

    // SR-IOV on the physical function at `pf_chain` (added already, with
    // `pf_spec`), as a real kernel lays it out: sriov_totalvfs,
    // sriov_numvfs, sriov_offset, sriov_stride and sriov_vf_device in the
    // PF's directory; VF n at routing ID PF + offset + n * stride, beside the
    // PF below the same parent, with a physfn link to the PF and the PF's
    // virtfnN link to it. A VF's config space reads ffff for its vendor and
    // device ID (its vendor and device files tell them); its subsystem IDs
    // are the PF's. One VF per name in `vf_names`, each with its interface.
    // Returns the VFs' chains.
    std::vector<std::string> add_virtual_functions(std::string_view pf_chain, const PciFunctionSpec &pf_spec,
                                                   const std::vector<std::string> &vf_names, const SriovSpec &sriov = {},
                                                   std::string_view host = "pci0000:00");

    // A NIC without a PCI location, e.g. "sys/devices/platform/soc/1c50000.ethernet".
    void add_platform_nic(std::string_view name, std::string_view device_dir, std::string_view mac);

    // A USB network adapter below the USB controller at `controller_chain`,
    // e.g. tail "usb2/2-1/2-1:1.0"; its uevent carries PRODUCT=vendor/product/release.
    void add_usb_nic(std::string_view name, std::string_view controller_chain, std::string_view tail,
                     uint16_t vendor, uint16_t product, std::string_view mac);

    // A VLAN, bridge, bond or other virtual interface under devices/virtual/net.
    void add_virtual_nic(std::string_view name, std::string_view mac);
    // A VLAN on `lower`: also the upper_NAME link in the lower interface's directory.
    void add_vlan(std::string_view name, std::string_view lower, std::string_view mac);
    // A bond: also named in sys/class/net/bonding_masters, a regular file.
    void add_bond(std::string_view name, std::string_view mac);
    void add_loopback();

    void write_file(std::string_view relative, std::string_view content);
    void write_bytes(std::string_view relative, const std::vector<uint8_t> &bytes);
    void make_dir(std::string_view relative);
    void make_symlink(std::string_view relative, std::string_view target);
    void remove(std::string_view relative);

private:
    void make_layout();

    std::string root_;
    bool remove_on_exit_ = true;
};

}  // namespace velm::test
