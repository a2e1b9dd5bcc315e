#pragma once

// The order in which a capture's directories listed on the machine it came
// from (its velm-capture.txt keeps it), for whatever system root is set
// when a directory is opened.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sys/read_observer.h"

namespace velm::capture {

class RecordedListingOrder : public velm::sys::ListingOrder {
public:
    void set(const std::map<std::string, std::vector<std::string>> &listings) {
        listings_ = {listings.begin(), listings.end()};
    }
    const std::vector<std::string> *order_of(std::string_view directory) const override;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> listings_;
};

}  // namespace velm::capture
