// The virtual station's scenario reader: any JSON is either a scenario or an error that says where, and a
// scenario it accepts can be brought to life.
#include "FuzzSupport.h"
#include "link/Runtime.h"
#include "sim/Scenario.h"
#include "sim/VirtualStation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    QString error;
    const sim::Scenario scenario = sim::Scenario::fromJson(fuzz::bytesOf(data, size), &error);
    if (!error.isEmpty())
        return 0;
    VirtualRuntime runtime;
    sim::VirtualStation station(runtime, scenario);
    return 0;
}
