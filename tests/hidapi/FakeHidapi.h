// A stand-in for the hidapi library. Its C functions (hid_init, hid_enumerate, hid_open_path,
// hid_read_timeout, hid_write, hid_close, …) are defined in the test executable, so they take the place of
// the shared library's, and work on a device registry the tests control. Every function is safe to call from
// any thread.
#pragma once

#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakehid {

using Bytes = std::vector<unsigned char>;

struct DeviceSpec {
    std::string path;
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    unsigned short release = 0;
    // nullopt: hidapi hands out a null string.
    std::optional<std::wstring> manufacturer;
    std::optional<std::wstring> product;
    std::optional<std::wstring> serial;
};

// Failures as the library reports them: hid_error's text, errno's code.
struct Failure {
    const char* text;
    int code;
};
inline constexpr Failure kGone{"No such device", ENODEV};
inline constexpr Failure kIoError{"Input/output error", EIO};
inline constexpr Failure kNoAccess{"Permission denied", EACCES};
inline constexpr Failure kNotPermitted{"Operation not permitted", EPERM};

// What the library saw of one hid_device handle.
struct HandleRecord {
    std::string path;
    bool closed = false;
    // Every thread that called the library with this handle, open included.
    std::set<std::thread::id> threads;
    std::vector<int> readTimeouts;  // of every hid_read_timeout, in ms
};

constexpr std::chrono::milliseconds kAwaitLimit{5000};

// Call reset() before each test.
void reset();

// Present from now on, listed by hid_enumerate in the order plugged. Plugging a path again makes a new device
// there; handles opened on the old one keep failing as gone.
void plug(const DeviceSpec& spec);
// Gone: pending and further reads and writes on its handles return -1, hid_enumerate no longer lists it.
void unplug(const std::string& path);
// hid_open_path fails, by default as without access rights.
void denyOpen(const std::string& path, Failure why = kNoAccess);
// hid_write fails with an I/O error.
void failWrites(const std::string& path);
// One input report as a read returns it (without report id).
void queueInput(const std::string& path, Bytes report);

// Block until a read is waiting on the device / its input has all been read; false when the limit passed.
bool awaitPendingRead(const std::string& path, std::chrono::milliseconds limit = kAwaitLimit);
bool awaitInputConsumed(const std::string& path, std::chrono::milliseconds limit = kAwaitLimit);

// Output reports written to the device now at this path.
std::vector<Bytes> written(const std::string& path);
std::vector<HandleRecord> handles(const std::string& path);
int openHandles();
int initCalls();
int exitCalls();
// Handles still open when hid_exit was last called; -1 before any call.
int openHandlesAtExit();
// Enumerations handed out and not yet freed.
int liveEnumerations();

}  // namespace fakehid
