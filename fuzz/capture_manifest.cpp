// velm-capture.txt as -replay and -root read it back: whatever the text,
// the reader gives a manifest or a reason; a manifest written again reads
// back the same.
//
// Input: the text.

#include <string>
#include <string_view>

#include "capture/manifest.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using velm::capture::Manifest;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string error;
    std::optional<Manifest> read = velm::capture::read_manifest(text, error);
    VELM_FUZZ_CHECK(read.has_value() == error.empty());
    if (!read) return 0;
    std::optional<Manifest> again = velm::capture::read_manifest(velm::capture::write_manifest(*read, {}), error);
    VELM_FUZZ_CHECK(again.has_value());
    VELM_FUZZ_CHECK(again->format == read->format);
    VELM_FUZZ_CHECK(again->command_line == read->command_line);
    VELM_FUZZ_CHECK(again->listings == read->listings);
    VELM_FUZZ_CHECK(again->outputs.size() == read->outputs.size());
    for (size_t i = 0; i < read->outputs.size(); ++i) {
        VELM_FUZZ_CHECK(again->outputs[i].text == read->outputs[i].text);
        VELM_FUZZ_CHECK(again->outputs[i].status == read->outputs[i].status);
    }
    return 0;
}
