#pragma once

// Puts every process-wide setting of the library back to its start value,
// so runs in one process do not see each other's options. Free of GoogleTest,
// for the fuzz targets as well as the tests.

namespace velm::test {

void reset_library_state();

}  // namespace velm::test
