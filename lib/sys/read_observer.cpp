/*
 * Holds two process-wide raw pointers, null until set. The caller keeps ownership, so an object
 * must outlive its time as the hook.
 */
#include "sys/read_observer.h"

namespace velm::sys {

namespace {

ReadObserver *g_observer = nullptr;
const ListingOrder *g_listing_order = nullptr;

}  // namespace

ReadObserver *read_observer() { return g_observer; }
void set_read_observer(ReadObserver *observer) { g_observer = observer; }

const ListingOrder *listing_order() { return g_listing_order; }
void set_listing_order(const ListingOrder *order) { g_listing_order = order; }

}  // namespace velm::sys
