#include "capture/printed.h"

#include <cstdio>

#include "audit/check_report.h"
#include "capture/memory_stream.h"
#include "libvelm.h"
#include "naming/ip_batch.h"
#include "report/system_info.h"
#include "report/terminal_report.h"
#include "text/messages.h"

namespace velm::capture {

namespace {

// The library's error and trace lines into `to` while this lasts, in line
// with what the report writes there; then standard output again, where an
// operation whose output is text has them.
class MessagesInto {
public:
    explicit MessagesInto(FILE *to) { velm::set_message_stream(to); }
    ~MessagesInto() { velm::set_message_stream(nullptr); }
    MessagesInto(const MessagesInto &) = delete;
    MessagesInto &operator=(const MessagesInto &) = delete;
};

velm_status port_table(FILE *out) { return velm::report::print_scan_result(out, nullptr, nullptr, nullptr, nullptr); }

struct Report {
    const char *operation;
    velm_status (*print)(FILE *out);
};

constexpr Report kReports[] = {
    {"-a", port_table},
    {"-sysinfo", velm::report::print_system_info},
};

int exit_status(velm_status code) { return static_cast<unsigned char>(code); }

// As the command runs an operation it opens the library for: no velm_close
// after a failed step.
int run_report(const Report &report, FILE *out, const CommandSide &side) {
    velm_status rc = velm_open();
    if (rc == VELM_OK) rc = report.print(out);
    side.print_failure_reasons(stderr);
    if (rc != VELM_OK) {
        side.print_error(out, rc);
        return exit_status(rc);
    }
    rc = velm_close();
    if (rc != VELM_OK) side.print_error(out, rc);
    return exit_status(rc);
}

}  // namespace

Printed printed_operation(const std::string &operation, const CommandSide &side) {
    MemoryStream memory;
    Printed printed;
    {
        MessagesInto messages(memory.get());
        // Only the captured operations reach here; another is refused as the dispatcher would.
        const Report *found = nullptr;
        for (const Report &report : kReports) {
            if (operation == report.operation) found = &report;
        }
        if (found != nullptr) {
            printed.status = run_report(*found, memory.get(), side);
        } else {
            side.print_error(memory.get(), VELM_ERR_COMMAND_NOT_SUPPORT);
            printed.status = exit_status(VELM_ERR_COMMAND_NOT_SUPPORT);
        }
    }
    printed.text = memory.text();
    return printed;
}

// Its report and its error lines alike are dropped; as the dispatcher, no
// velm_close after a failed step.
void read_as_ip_batch() {
    MemoryStream dropped;
    MessagesInto messages(dropped.get());
    if (velm_open() == VELM_OK && velm::naming::print_ip_batch(dropped.get()) == VELM_OK) velm_close();
}

void read_as_check() {
    MemoryStream dropped;
    MessagesInto messages(dropped.get());
    // It opens the library itself, as -check does.
    uint32_t problems = 0;
    if (velm::audit::print_check_report(dropped.get(), &problems) == VELM_OK) velm_close();
}

}  // namespace velm::capture
