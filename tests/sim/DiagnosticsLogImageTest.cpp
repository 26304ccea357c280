// The virtual station's diagnostics log: where it lies per firmware range, its wrapped layout, and contents
// that exercise the whole decoder (every event kind, several days, changing signals).
#include "link/Runtime.h"
#include "sim/DiagnosticsLogImage.h"
#include "sim/Scenario.h"
#include "sim/VirtualStation.h"

#include <QDateTime>

#include <set>

#include <gtest/gtest.h>

namespace sd::sim {
namespace {

// The first six bytes give year after 2000, month, day, hour, minute and second in UTC. Each byte
// goes through quint8 first so values above 127 stay positive.
QDateTime timeOf(const QByteArray& record) {
    const auto b = [&record](int i) { return int(quint8(record.at(i))); };
    return QDateTime(QDate(2000 + b(0), b(1), b(2)), QTime(b(3), b(4), b(5)), Qt::UTC);
}

TEST(SimDiagnosticsLog, EachFirmwareRangeHoldsAWrappedLogOfEveryKind) {
    const struct Case {
        unsigned sw;
        qint64 address;
        int recordBytes;
    } cases[] = {{255, 0x40000, 16}, {256, 0x40000, 32}, {1023, 0x40000, 32}, {1024, 0x7F0000, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        EXPECT_EQ(diagnosticsLogAddress(c.sw), c.address);
        EXPECT_EQ(diagnosticsRecordBytes(c.sw), c.recordBytes);
        VirtualRuntime rt;
        Scenario s = *Scenario::builtIn(QStringLiteral("default"));
        s.swVersion = c.sw;
        const VirtualStation station(rt, s);
        const QByteArray area = station.flash(c.address, int(kDiagnosticsLogBytes));
        ASSERT_EQ(area, diagnosticsLogImage(c.sw));

        QList<QByteArray> records;
        // Cuts the area into fixed-size records; with 32-byte records one starts every 32 bytes.
        for (qsizetype at = 0; at < area.size(); at += c.recordBytes)
            records << area.mid(at, c.recordBytes);
        // A record counts as erased when its first byte is 0xFF.
        const auto erased = [](const QByteArray& r) { return quint8(r.at(0)) == 0xFF; };
        // Valid records from the start, one erased run, valid records to the end.
        int runs = 0;
        // Each erased record that follows a written one starts a new erased run.
        for (int i = 1; i < records.size(); ++i)
            runs += erased(records.at(i)) && !erased(records.at(i - 1)) ? 1 : 0;
        EXPECT_EQ(runs, 1);
        ASSERT_FALSE(erased(records.front()));
        ASSERT_FALSE(erased(records.back()));
        // With a single gap and written records at both ends, a last record older than the first
        // means writing wrapped round, so the newest records sit just before the gap.
        EXPECT_LT(timeOf(records.back()), timeOf(records.front())) << "the end holds the older records";

        std::set<int> codes, cellular, wifi;
        QDateTime first, last;
        int written = 0;
        for (const QByteArray& r : records) {
            if (erased(r))
                continue;
            ++written;
            const QDateTime t = timeOf(r);
            ASSERT_TRUE(t.isValid());
            // Tracks the earliest and latest times, whatever order the records are in.
            first = !first.isValid() || t < first ? t : first;
            last = !last.isValid() || t > last ? t : last;
            // Collects byte 9 as the code and byte 6 as the cellular value; byte 7 counts as a
            // wifi value only when bit 7 of byte 8 is set.
            codes.insert(quint8(r.at(9)));
            cellular.insert(quint8(r.at(6)));
            if (quint8(r.at(8)) & 0x80)
                wifi.insert(quint8(r.at(7)));
        }
        EXPECT_GT(written, 250);
        EXPECT_GE(first.daysTo(last), 3);
        EXPECT_GT(cellular.size(), 10u);
        EXPECT_TRUE(cellular.count(99)) << "a cellular outage";
        EXPECT_GT(wifi.size(), 10u);
        for (int code = 0; code <= 97; ++code)
            EXPECT_TRUE(codes.count(code)) << code;
        for (int code = 225; code <= 228; ++code)
            EXPECT_TRUE(codes.count(code)) << code;
        for (int code = 234; code <= 255; ++code)
            EXPECT_TRUE(codes.count(code)) << code;
        EXPECT_TRUE(codes.count(150) && codes.count(230)) << "codes without a text";
    }
}

}  // namespace
}  // namespace sd::sim
