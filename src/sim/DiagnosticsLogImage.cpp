/*
 * Builds a repeatable diagnostics log area for the virtual station. Generator shuffles a list of
 * event codes with a fixed-seed random engine and steps a clock forward between them. As it goes,
 * it lets the Wi-Fi and cellular signals drift and adds link-change events when a link toggles,
 * and make fills each event's data bytes by code. encode lays one event into a record of the
 * version's width, and diagnosticsLogImage places the records in an 0xFF-filled area as a ring
 * that has wrapped. The two sizing functions pick the log's flash address and record width from
 * the firmware version.
 */
#include "sim/DiagnosticsLogImage.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace sd::sim {

namespace {

// The address switches at version 1024 while the record width switches at 256, so swVersion 320
// gets 32-byte records at 0x40000 and 1024 gets them at 0x7F0000.
constexpr qint64 kLogAddressFrom1024 = 0x7F0000;
constexpr qint64 kLogAddressBelow1024 = 0x40000;
constexpr unsigned kWideRecordsFrom = 256;
constexpr int kWideRecord = 32;
constexpr int kNarrowRecord = 16;

// Event codes as the firmware logs them.
enum Code : int {
    kMeterValues = 227,
    kTemperatures = 228,
    kStatusDetail = 226,
    kDebug = 225,
    kDataConnection = 234,
    kCellularChanged = 235,
    kWifiChanged = 236,
    kPowerUp = 237,
    kConfigurationChange = 240,
    kSmartGridTimeout = 253,
};
constexpr int kStatusCodes = 98;
// Everything from 237 to 255 but the configuration change, which gets its key byte.
constexpr int kFirstPlainCode = 237;
constexpr int kLastCode = 255;
// Codes the station logs without any text, to show that the tool keeps them.
constexpr std::array<int, 2> kCodesWithoutText{150, 230};
// How often the frequent kinds recur besides their one guaranteed record.
constexpr int kRepeats = 40;

constexpr quint8 kExtendedFormat = 0x80;
constexpr int kOnlineTypeShift = 5;
constexpr int kCellularUnknown = 99;

struct Link {
    bool wifi = true;
    bool cellular = true;
    int wifiStrength = 55;  // logged positive, shown negated
    int cellularCode = 20;
};

struct Event {
    QDateTime time;
    Link link;
    int box = 0;
    int code = 0;
    // Twenty-two bytes fill a 32-byte record after its ten header bytes; a 16-byte record keeps
    // only data[0] to data[5], so anything written further on is absent from narrow records.
    std::array<quint8, 22> data{};  // bytes 10..31
};

class Generator {
  public:
    // The fixed seed makes every call draw the same sequence, so adding, removing or reordering
    // any draw changes every event after it.
    Generator() : random_(20240304) {}

    std::vector<Event> events() {
        // Before the shuffle the list holds 98 status codes, 19 codes from 237 to 255, five single
        // kinds, the two codes without text and 160 repeats, 284 codes in all. The leading
        // power-up makes 285, so the power-up occurs twice.
        std::vector<int> codes;
        for (int c = 0; c < kStatusCodes; ++c)
            codes.push_back(c);
        for (int c = kFirstPlainCode; c <= kLastCode; ++c)
            codes.push_back(c);
        for (int c : {kDebug, kStatusDetail, kMeterValues, kTemperatures, kDataConnection})
            codes.push_back(c);
        codes.insert(codes.end(), kCodesWithoutText.begin(), kCodesWithoutText.end());
        for (int i = 0; i < kRepeats; ++i) {
            for (int c : {kMeterValues, kStatusDetail, kTemperatures, kDebug})
                codes.push_back(c);
        }
        std::shuffle(codes.begin(), codes.end(), random_);
        // A station starts its log with a power-up.
        codes.insert(codes.begin(), kPowerUp);

        std::vector<Event> out;
        QDateTime time(QDate(2024, 3, 4), QTime(6, 0, 0), Qt::UTC);
        for (int code : codes) {
            // Gaps of 120 to 2400 seconds keep the link events, stamped 10 to 30 seconds before
            // the next event, later than the previous one. About 285 gaps averaging 1260 seconds
            // span roughly 100 hours.
            time = time.addSecs(between(120, 2400));
            moveSignals(out, time);
            out.push_back(make(time, code));
        }
        return out;
    }

  private:
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return between(1, 100) <= percent; }

    // The signals drift; now and then a link drops or returns, which the station logs as an event of its own.
    void moveSignals(std::vector<Event>& out, const QDateTime& time) {
        link_.wifiStrength = std::clamp(link_.wifiStrength + between(-4, 4), 38, 92);
        link_.cellularCode = std::clamp(link_.cellularCode + between(-2, 2), 6, 31);
        if (chance(4)) {
            link_.wifi = !link_.wifi;
            // make runs after the toggle, so the event records the new link state; make's own draw
            // for data[0] is overwritten here but still advances the engine.
            Event e = make(time.addSecs(-30), kWifiChanged);
            e.data[0] = link_.wifi ? 7 : static_cast<quint8>(between(1, 5));
            out.push_back(e);
        }
        if (chance(3)) {
            link_.cellular = !link_.cellular;
            out.push_back(make(time.addSecs(-20), kCellularChanged));
            Event data = make(time.addSecs(-10), kDataConnection);
            data.data[0] = static_cast<quint8>(link_.cellular ? 8 : 9);
            out.push_back(data);
        }
    }

    Event make(const QDateTime& time, int code) {
        Event e;
        e.time = time;
        e.link = link_;
        e.code = code;
        // Status codes below 98 and codes 225 to 228 name box 1 to 3; every other event names box
        // 0.
        const bool boxEvent = code < kStatusCodes || (code >= kDebug && code <= kTemperatures);
        e.box = boxEvent ? between(1, 3) : 0;
        auto& d = e.data;  // d[i] is byte 10 + i
        // Stores big-endian, high byte first: 2300 gives 0x08 0xFC and -250 gives 0xFF 0x06. The
        // debug id below is stored the other way round, lowest byte at data[0].
        auto put16 = [&d](int at, int value) {
            d[at] = static_cast<quint8>(value >> 8 & 0xFF);
            d[at + 1] = static_cast<quint8>(value & 0xFF);
        };
        switch (code) {
            case kDebug: {
                const quint32 id = static_cast<quint32>(between(1000, 99999));
                for (int i = 0; i < 4; ++i)
                    d[i] = static_cast<quint8>(id >> (8 * i));
                d[4] = static_cast<quint8>(between(1, 3) == 1 ? 72 : 2);  // Charging, Available
                d[5] = 23;                                                // Occupied
                const int error = std::array<int, 6>{0, 1, 2, 9, 20, 42}[std::size_t(between(0, 5))];
                d[6] = static_cast<quint8>(error);
                d[7] = error == 20 ? static_cast<quint8>(chance(50) ? 47 : 128 + 34) : 0x20;
                d[8] = 0x23;
                d[9] = 0x04;
                d[10] = 0x71;
                d[11] = static_cast<quint8>(0x80 | 0x40 | between(0, 7));
                d[12] = static_cast<quint8>(between(6, 32));
                put16(13, between(0, 9999));
                d[15] = static_cast<quint8>(between(0, 3));
                put16(20, between(0, 600));
                break;
            }
            case kStatusDetail:
                d[0] = static_cast<quint8>(std::array<int, 5>{2, 71, 72, 74, 75}[std::size_t(between(0, 4))]);
                put16(1, between(0, 320));
                put16(3, between(0, 320));
                put16(9, between(0, 100));
                put16(11, between(-250, 450));
                d[17] = static_cast<quint8>(link_.cellularCode);
                break;
            case kMeterValues: {
                put16(0, between(0, 32));
                for (int phase = 0; phase < 3; ++phase)
                    put16(2 + 2 * phase, between(2250, 2410));  // tenths of a volt
                for (int phase = 0; phase < 4; ++phase)
                    put16(8 + 2 * phase, between(-20, 320));  // tenths of an ampere
                put16(16, between(0, 9999));
                put16(18, between(-150, 450));
                d[20] = static_cast<quint8>(between(0, 3));
                d[21] = static_cast<quint8>(chance(5) ? between(1, 19) : 0);
                break;
            }
            case kTemperatures:
                put16(0, between(-120, 620));  // tenths of a degree
                put16(2, between(0, 400));
                put16(4, between(0, 400));
                put16(6, between(0, 9999));
                break;
            case kDataConnection:
                d[0] = static_cast<quint8>(between(0, 17));
                break;
            case kWifiChanged:
                d[0] = static_cast<quint8>(between(0, 7));
                break;
            case kConfigurationChange:
                d[0] = static_cast<quint8>(chance(20) ? between(101, 102) : between(0, 94));
                break;
            case kSmartGridTimeout:
                put16(0, between(0, 600));
                put16(2, between(0, 600));
                put16(4, between(0, 600));
                break;
            default:
                // Status codes, 150, 230 and the other codes below 250 without a case of their own
                // keep all-zero data.
                if (code >= 250) {  // exception registers
                    for (auto& b : d)
                        b = static_cast<quint8>(between(0, 255));
                }
                break;
        }
        return e;
    }

    std::mt19937 random_;
    Link link_;
};

// Bytes 0 to 5 hold the year less 2000, then month, day, hour, minute and second, one byte each;
// byte 9 is the code and bytes 10 onward come from data.
QByteArray encode(const Event& e, int size) {
    QByteArray r(size, '\0');
    const QDate date = e.time.date();
    const QTime time = e.time.time();
    const int fields[] = {date.year() - 2000, date.month(),  date.day(),
                          time.hour(),        time.minute(), time.second()};
    for (int i = 0; i < 6; ++i)
        r[i] = static_cast<char>(fields[i]);
    // With cellular down, byte 6 carries 99 instead of the signal code.
    r[6] = static_cast<char>(e.link.cellular ? e.link.cellularCode : kCellularUnknown);
    const int online = (e.link.wifi ? 1 : 0) | (e.link.cellular ? 2 : 0);
    if (e.link.wifi) {
        r[7] = static_cast<char>(e.link.wifiStrength);
        // Wi-Fi and cellular both up in box 2 gives 0x80 | 3 << 5 | 2 = 0xE2; box numbers stay at
        // most 3, below the online bits.
        r[8] = static_cast<char>(kExtendedFormat | online << kOnlineTypeShift | e.box);
    } else {
        r[7] = static_cast<char>(online);  // the older format: no strength, the online type here
        r[8] = static_cast<char>(e.box);
    }
    r[9] = static_cast<char>(e.code);
    for (int i = 10; i < size; ++i)
        r[i] = static_cast<char>(e.data[std::size_t(i - 10)]);
    return r;
}

}  // namespace

qint64 diagnosticsLogAddress(unsigned swVersion) {
    return swVersion >= 1024 ? kLogAddressFrom1024 : kLogAddressBelow1024;
}

int diagnosticsRecordBytes(unsigned swVersion) {
    return swVersion >= kWideRecordsFrom ? kWideRecord : kNarrowRecord;
}

QByteArray diagnosticsLogImage(unsigned swVersion) {
    const int size = diagnosticsRecordBytes(swVersion);
    // 65536 bytes give 2048 wide or 4096 narrow slots; slots no event is written to stay 0xFF.
    const int slots = int(kDiagnosticsLogBytes / size);
    const std::vector<Event> events = Generator().events();
    // The station has written round: the oldest quarter lies at the end of the area, the newer records from
    // its start, and the run it erased ahead of itself lies between.
    const int older = int(events.size()) / 4;
    QByteArray image(kDiagnosticsLogBytes, static_cast<char>(0xFF));
    for (int i = 0; i < int(events.size()); ++i) {
        // With 300 events, older is 75: events 0 to 74 fill slots 1973 to 2047 of a wide log and
        // event 75 lands in slot 0, so slots 225 to 1972 stay erased.
        const int slot = i < older ? slots - older + i : i - older;
        image.replace(qsizetype(slot) * size, size, encode(events[std::size_t(i)], size));
    }
    return image;
}

}  // namespace sd::sim
