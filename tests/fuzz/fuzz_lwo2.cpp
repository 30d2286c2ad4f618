// Fuzz target of the LWO2 reader and writer (libFuzzer): every input is read,
// written back, read again and compared (tests/lwo2/round_trip.h). An input
// that fails here goes to tests/lwo2/fixtures/, where the ordinary suites run it.
#include <cstdio>
#include <cstdlib>

#include "tests/lwo2/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string fault = lwo2test::RoundTripFault(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "LWO2 round trip: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
