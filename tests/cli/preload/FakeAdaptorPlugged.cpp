// The fake hidapi as a library a whole process is started with (LD_PRELOAD): its hid_* functions take the
// place of the real library's, and one LM station adaptor is plugged in from the start. The command line's
// real HID path then meets an adaptor on a machine that has none. With FAKEHID_DENY_OPEN set, the system
// denies access to it, as it does to a hidraw node without the udev rule; FAKEHID_PATH gives the adaptor
// another device path (a stand-in node), FAKEHID_PATH2 plugs a second one of the same serial there.
#include "hidapi/FakeHidapi.h"

#include <cstdlib>

namespace {

struct PluggedAtLoad {
    PluggedAtLoad() {
        const char* path = std::getenv("FAKEHID_PATH");
        const fakehid::DeviceSpec adaptor{
            path ? path : "/dev/hidraw-fake",  0x04d8,       0x003f, 0x0100, L"Kelvra",
            L"KELVRA USB-to-ChargeStation-LM", L"QRT-130212"};
        fakehid::plug(adaptor);
        if (std::getenv("FAKEHID_DENY_OPEN"))
            fakehid::denyOpen(adaptor.path);
        // Two lines on one PC: a second adaptor of the same serial at another path.
        if (const char* second = std::getenv("FAKEHID_PATH2")) {
            fakehid::DeviceSpec other = adaptor;
            other.path = second;
            fakehid::plug(other);
        }
    }
} pluggedAtLoad;

}  // namespace
