/*
 * Implements the fake hidapi around one process-wide registry, guarded by one mutex, which holds
 * the device now at each path, every handle opened since the last reset, and the call counters.
 * The fakehid functions let a test change or read that state, and the extern "C" hid_* functions
 * serve the code under test from it. One condition variable is notified on plug, unplug, queued
 * input, consumed input and each new pending read, so a read blocked in hid_read_timeout and a
 * test blocked in awaitPendingRead or awaitInputConsumed wake each other. hid_close only marks a
 * handle closed, so its record stays readable until reset().
 */
#include "hidapi/FakeHidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// One device as plugged at a path. Handles share it by shared_ptr, so after a replug the old
// object lives on, marked not present, for every handle still holding it.
struct Device {
    fakehid::DeviceSpec spec;
    // Cleared by unplug or by a new plug at the same path; reads and writes on its handles then
    // fail as gone.
    bool present = true;
    std::optional<fakehid::Failure> denyOpen;
    bool failWrites = false;
    // Reports queued by queueInput, taken front first by hid_read_timeout.
    std::deque<fakehid::Bytes> input;
    std::vector<fakehid::Bytes> written;
    // Number of hid_read_timeout calls now blocked on this device; awaitPendingRead waits for it
    // to be above zero.
    int waitingReads = 0;
};

}  // namespace

// Defines hidapi's opaque handle type, so a hid_device* points at one of these. Each handle keeps
// its own last error, apart from the registry's error for calls made without a handle.
struct hid_device_ {
    std::shared_ptr<Device> device;
    fakehid::HandleRecord record;
    std::wstring lastError = L"Success";
};

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Device>> devices;  // the one now at each path, present or gone
    // Every handle opened since reset, closed ones included, in opening order; fakehid::handles
    // reads its records from here.
    std::vector<std::unique_ptr<hid_device_>> handles;
    std::wstring lastError = L"Success";
    int inits = 0;
    int exits = 0;
    int openAtExit = -1;
    // Raised only for a non-empty list, matching hid_free_enumeration, which returns on null
    // before lowering it.
    int liveEnumerations = 0;
};

// A function-local static is built on first use, whether that is a test's call or a hid_* call
// from the device thread.
Registry& registry() {
    static Registry r;
    return r;
}

// Linear search by path, returning the latest Device there even when it is not present; the caller
// holds the mutex.
std::shared_ptr<Device> find(Registry& r, const std::string& path) {
    auto it =
        std::find_if(r.devices.begin(), r.devices.end(), [&](const auto& d) { return d->spec.path == path; });
    return it == r.devices.end() ? nullptr : *it;
}

// For the test-facing functions only: a path never plugged is a mistake in the test, so it throws
// instead of returning null.
Device& existing(Registry& r, const std::string& path) {
    auto d = find(r, path);
    if (!d)
        throw std::logic_error("fake hidapi: no device at " + path);
    return *d;
}

// Widens byte by byte, one wchar_t per char, which keeps the ASCII failure texts unchanged.
std::wstring wide(const char* text) {
    const std::string s(text);
    return std::wstring(s.begin(), s.end());
}

// Sets the handle's error as hidapi does and errno as the system did.
int failed(std::wstring& lastError, fakehid::Failure f) {
    lastError = wide(f.text);
    errno = f.code;
    return -1;
}

// Counts handles not yet closed; the caller holds the mutex.
int openCount(const Registry& r) {
    return static_cast<int>(
        std::count_if(r.handles.begin(), r.handles.end(), [](const auto& h) { return !h->record.closed; }));
}

// Copies are made with new[] so that hid_free_enumeration can release them with delete[].
char* copy(const std::string& s) {
    auto* out = new char[s.size() + 1];
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// A nullopt string becomes a null pointer, the way hidapi hands out a missing string.
wchar_t* copy(const std::optional<std::wstring>& s) {
    if (!s)
        return nullptr;
    auto* out = new wchar_t[s->size() + 1];
    std::wmemcpy(out, s->c_str(), s->size() + 1);
    return out;
}

}  // namespace

namespace fakehid {

// Frees the handle records along with the devices, so it belongs before a test starts, when no
// hid_device* from the previous test is still in use.
void reset() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.devices.clear();
    r.handles.clear();
    r.lastError = L"Success";
    r.inits = r.exits = r.liveEnumerations = 0;
    r.openAtExit = -1;
}

// A repeated path replaces the old Device in place, keeping its position in enumeration order, and
// marks the old one not present. For example, plug /dev/hidraw3, open it, then plug it again:
// reads on the old handle return -1 with ENODEV, while a new open gets the fresh device.
void plug(const DeviceSpec& spec) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto fresh = std::make_shared<Device>();
    fresh->spec = spec;
    auto it = std::find_if(r.devices.begin(), r.devices.end(),
                           [&](const auto& d) { return d->spec.path == spec.path; });
    if (it == r.devices.end()) {
        r.devices.push_back(fresh);
    } else {
        (*it)->present = false;
        *it = fresh;
    }
    // Wakes reads blocked on a replaced device so they see it gone.
    r.changed.notify_all();
}

void unplug(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The Device stays in the list, so written() and denyOpen still find it; only hid_enumerate,
    // hid_open_path and the handles treat it as gone.
    existing(r, path).present = false;
    r.changed.notify_all();
}

void denyOpen(const std::string& path, Failure why) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    existing(r, path).denyOpen = why;
}

void failWrites(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    existing(r, path).failWrites = true;
}

void queueInput(const std::string& path, Bytes report) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    existing(r, path).input.push_back(std::move(report));
    r.changed.notify_all();
}

bool awaitPendingRead(const std::string& path, std::chrono::milliseconds limit) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    Device& d = existing(r, path);
    // The predicate is checked before waiting, so a read that is already blocked makes this return
    // true at once.
    return r.changed.wait_for(lock, limit, [&] { return d.waitingReads > 0; });
}

// hid_read_timeout notifies after popping a report, so this returns once the last report has been
// taken, not once the code under test has handled it.
bool awaitInputConsumed(const std::string& path, std::chrono::milliseconds limit) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    Device& d = existing(r, path);
    return r.changed.wait_for(lock, limit, [&] { return d.input.empty(); });
}

// Returns a copy taken under the lock, so the test can inspect it while the device thread goes on
// writing.
std::vector<Bytes> written(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return existing(r, path).written;
}

std::vector<HandleRecord> handles(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<HandleRecord> out;
    for (const auto& h : r.handles) {
        if (h->record.path == path)
            out.push_back(h->record);
    }
    return out;
}

int openHandles() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return openCount(r);
}

int initCalls() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.inits;
}

int exitCalls() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.exits;
}

int openHandlesAtExit() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.openAtExit;
}

int liveEnumerations() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.liveEnumerations;
}

}  // namespace fakehid

extern "C" {

// Only counts calls; the tests check that init and exit each happen exactly once.
int hid_init(void) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.inits;
    return 0;
}

// Records how many handles are still open at this moment, for openHandlesAtExit.
int hid_exit(void) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.exits;
    r.openAtExit = openCount(r);
    return 0;
}

// Builds a singly linked list in plugging order through a pointer to the last next field. A vendor
// or product id of zero matches any device.
struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    hid_device_info* first = nullptr;
    hid_device_info** tail = &first;
    for (const auto& d : r.devices) {
        const fakehid::DeviceSpec& s = d->spec;
        if (!d->present || (vendor_id && vendor_id != s.vendorId) ||
            (product_id && product_id != s.productId))
            continue;
        auto* info = new hid_device_info{};
        info->path = copy(s.path);
        info->vendor_id = s.vendorId;
        info->product_id = s.productId;
        info->release_number = s.release;
        info->serial_number = copy(s.serial);
        info->manufacturer_string = copy(s.manufacturer);
        info->product_string = copy(s.product);
        info->bus_type = HID_API_BUS_USB;
        *tail = info;
        tail = &info->next;
    }
    // An empty result is a null list that sets the registry's error and is not counted as live.
    if (first)
        ++r.liveEnumerations;
    else
        r.lastError = L"No HID devices found in the system.";
    return first;
}

// Returns on null before touching the counter, since hid_enumerate counted only non-empty lists.
void hid_free_enumeration(struct hid_device_info* devs) {
    if (!devs)
        return;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        --r.liveEnumerations;
    }
    while (devs) {
        hid_device_info* next = devs->next;
        delete[] devs->path;
        delete[] devs->serial_number;
        delete[] devs->manufacturer_string;
        delete[] devs->product_string;
        delete devs;
        devs = next;
    }
}

// An unknown or unplugged path fails as kGone, and a path with denyOpen set fails with that
// Failure; failed() also sets errno. The opening thread is recorded, so HandleRecord::threads
// includes the open.
hid_device* hid_open_path(const char* path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto d = find(r, path);
    if (!d || !d->present) {
        failed(r.lastError, fakehid::kGone);
        return nullptr;
    }
    if (d->denyOpen) {
        failed(r.lastError, *d->denyOpen);
        return nullptr;
    }
    auto handle = std::make_unique<hid_device_>();
    handle->device = d;
    handle->record.path = path;
    handle->record.threads.insert(std::this_thread::get_id());
    r.handles.push_back(std::move(handle));
    // The registry keeps ownership, and the caller gets a raw pointer that stays valid until
    // reset().
    return r.handles.back().get();
}

// Only marks the handle closed and records the closing thread; the object stays in the registry so
// tests can still read its record.
void hid_close(hid_device* dev) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    dev->record.threads.insert(std::this_thread::get_id());
    dev->record.closed = true;
}

// A negative timeout blocks until input arrives or the device goes; otherwise the call waits up to
// the limit and returns 0 if nothing came. Being gone takes precedence over queued input, so a
// gone device returns -1 even with reports still queued.
int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    dev->record.threads.insert(std::this_thread::get_id());
    dev->record.readTimeouts.push_back(milliseconds);
    Device& d = *dev->device;
    ++d.waitingReads;
    // Lets awaitPendingRead see the waiting read just counted.
    r.changed.notify_all();
    const auto ready = [&] { return !d.present || !d.input.empty(); };
    if (milliseconds < 0)
        r.changed.wait(lock, ready);
    else
        r.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    --d.waitingReads;
    if (!d.present)
        return failed(dev->lastError, fakehid::kGone);
    if (d.input.empty())
        return 0;
    const fakehid::Bytes report = std::move(d.input.front());
    d.input.pop_front();
    // Lets awaitInputConsumed see the queue shrink.
    r.changed.notify_all();
    // A report longer than the buffer is cut off: a 70-byte report read into 65 bytes returns 65.
    const size_t n = std::min(length, report.size());
    std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
}

// Being gone is checked before failWrites, so an unplugged device reports ENODEV, not EIO. The
// bytes are stored exactly as passed, report id included.
int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    dev->record.threads.insert(std::this_thread::get_id());
    Device& d = *dev->device;
    if (!d.present)
        return failed(dev->lastError, fakehid::kGone);
    if (d.failWrites)
        return failed(dev->lastError, fakehid::kIoError);
    d.written.emplace_back(data, data + length);
    return static_cast<int>(length);
}

// A null handle gives the registry's error, which is the last handle-less failure from
// hid_open_path or hid_enumerate. The pointer refers into a string that the next failure
// overwrites.
const wchar_t* hid_error(hid_device* dev) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return dev ? dev->lastError.c_str() : r.lastError.c_str();
}

}  // extern "C"
