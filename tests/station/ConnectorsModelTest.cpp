// The Connectors model's flows on the virtual station in virtual time, without widgets: its part in Read
// ChargeStation (what the grid then shows, a silent box, firmware below 256), Program with its writes,
// address changes, verify and restart, and the checks that stop Program before anything is written.
#include "station/ConnectorsModel.h"
#include "support/ContextRig.h"

#include <QMap>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace sd {
namespace {

using test::ContextRig;

constexpr int kChangeAddress = 0x11;
constexpr int kResetConnectors = 0x35;
constexpr int kResetAll = 0xFB;
// The connector list block on the ChargePoint: record() reads position n at 0xD00 + n * 256, so
// position 4 starts at 0x1100.
constexpr qint64 kListBlock1024 = 0xD00;
constexpr qint64 kRfTable = 0x3200;

// Every name passed must be one that sim::Scenario::builtIn knows, since its result is
// dereferenced without a check.
sim::Scenario builtIn(const char* name) {
    return *sim::Scenario::builtIn(QString::fromLatin1(name));
}

// Little-endian bytes of a serial as the connector list record holds them.
QByteArray serialBytes(quint32 serial) {
    // Lowest byte first, one byte per shift: 0x20230042 gives the bytes 42 00 23 20.
    QByteArray bytes;
    for (int i = 0; i < 4; ++i, serial >>= 8)
        bytes += char(serial & 0xFF);
    return bytes;
}

struct ConModelRig : ContextRig {
    // ContextRig is built first, so ctx exists before the model is built on it.
    explicit ConModelRig(sim::Scenario s = builtIn("default")) : ContextRig(std::move(s)), model(ctx) {}
    // The model's part in Read ChargeStation, alone; the counters then start again at what follows.
    Outcome read() {
        // Only the model's own reader page runs, so the statuses, the bar and the payloads belong
        // to the connectors alone.
        ReadPlan plan;
        plan.pages.push_back(model.reader());
        // A fresh observer for each read, so the statuses hold this read only.
        readObserver = RecordingObserver();
        const Outcome outcome = runRead(ctx, plan, readObserver);
        // The payloads are kept before the counters are reset, so what the station receives
        // afterwards comes from later steps such as Program.
        readPayloads = station.receivedPayloads();
        station.resetCounters();
        return outcome;
    }
    Outcome program() {
        // A fresh observer, so statuses() lists only this Program run.
        observer = RecordingObserver();
        return model.program(observer);
    }
    // Bytes of record n in a block of fixed-size records on the ChargePoint: block 0xD00, size
    // 256, n 3 and 4 bytes read 0xD00 + 0x300 = 0x1000 to 0x1003.
    QByteArray record(qint64 block, int size, int n, int bytes) const {
        return station.eeprom(kChargePointAddress, block + qint64(n) * size, bytes);
    }

    ConnectorsModel model;
    RecordingObserver readObserver;
    RecordingObserver observer;
    QStringList readPayloads;
};

// A failed verify still passes through verifying. The refusals further down go straight from
// programming to failed.
const QStringList kProgrammed{kProgramming, kVerifying, kProgrammingComplete};
const QStringList kFailedAfterVerify{kProgramming, kVerifying, kProgrammingFailed};

// ---------------------------------------------------------------- read

TEST(ConnectorsModel, TheReadFillsTheListFromTheStationsBoxes) {
    ConModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    EXPECT_EQ(rig.readObserver.statuses(), (QStringList{kReading, kReadingComplete}));
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(rig.model.connectorRead());
    // The grid expected from the default scenario. Position 4 is free, so every cell of that row
    // is empty.
    const struct {
        int row;
        QStringList cells;  // columns 1..8, the cable lock as "x" or ""
    } rows[] = {
        {1, {"20230042", "011A", "L1", "DIG", "32A", "x", "Start Button", "Not Connected"}},
        {2, {"20230043", "011A", "L2", "DIG", "32A", "x", "Start Button", "Not Connected"}},
        {3, {"20220815", "0117", "L3", "DIG", "16/32A", "x", "Not Connected", "Not Connected"}},
        {4, {"", "", "", "", "", "", "", ""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        // Column 0 is the position number, even on the free row.
        EXPECT_EQ(rig.model.cellText(r.row, 0), QString::number(r.row));
        ASSERT_EQ(r.cells.size(), 8);
        for (int column = 1; column <= 8; ++column) {
            // The cable lock is checked as a shown or hidden mark, not as text. r.cells[5] is
            // column 6's cell, so the table counts on kCableLockColumn being column 6.
            if (column == ConnectorsModel::kCableLockColumn)
                EXPECT_EQ(rig.model.cableLockShown(r.row), r.cells[5] == QLatin1String("x"));
            else
                EXPECT_EQ(rig.model.cellText(r.row, column), r.cells[column - 1]) << "column " << column;
        }
    }
}

// Positions 4 and 6 to 20 hold no box: the read asks nothing for them, the boxes it names once each.
TEST(ConnectorsModel, EmptyPositionsCostNoStationTraffic) {
    ConModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // Payloads are grouped by their first two characters. QMap keeps its keys sorted, so the
    // expected list is in ascending order, and 04 is missing because position 4 holds no box.
    QMap<QString, int> byUnit;
    for (const QString& payload : rig.readPayloads)
        ++byUnit[payload.left(2)];
    // The ChargePoint's list, then each box: its configuration (and CCID), or its EEPROM below version 57.
    EXPECT_EQ(byUnit.keys(), (QStringList{"01", "02", "03", "05", "80"}));
    // Boxes 1 to 3 cost exactly two payloads each.
    for (const char* box : {"01", "02", "03"})
        EXPECT_EQ(byUnit.value(QLatin1String(box)), 2) << box;
    // For box 05 only "some" is checked, as the number depends on how its EEPROM is transferred.
    EXPECT_GT(byUnit.value(QStringLiteral("05")), 0);
}

TEST(ConnectorsModel, TheReadsBarEndsFullWithOneStepPerEntry) {
    // One scenario from each firmware range the model reads differently.
    for (const char* name : {"default", "fw-256-1023", "fw-1024"}) {
        SCOPED_TRACE(name);
        ConModelRig rig(builtIn(name));
        ASSERT_EQ(rig.read(), Outcome::Complete);
        // The frame's steps and one per connector list entry, then the announced transfers.
        EXPECT_GT(rig.readObserver.maximum(), 4 + 21);
        EXPECT_EQ(rig.readObserver.position(), rig.readObserver.maximum());
    }
}

TEST(ConnectorsModel, ABoxThatDoesNotAnswerReadsAsZerosAndTheReadGoesOn) {
    sim::Scenario s = builtIn("default");
    // Box 2 gives no answer at all during the read.
    s.silentUnits = {2};
    ConModelRig rig(std::move(s));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // The link's own warning for the box; no error box of the read.
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_EQ(rig.prompter.shown[0].kind, Prompter::Kind::Warning);
    EXPECT_EQ(rig.prompter.shown[0].text, BoxFailedText(2));
    const ConnectorsModel& m = rig.model;
    // The serial still comes from the ChargePoint's list. The other cells show what a box of zeros
    // decodes to.
    EXPECT_EQ(m.cellText(2, 1), QStringLiteral("20230043"));
    EXPECT_EQ(m.cellText(2, 4), QStringLiteral("PULS"));
    EXPECT_EQ(m.cellText(2, 5), QStringLiteral("16A"));
    EXPECT_EQ(m.cellText(2, 7), QStringLiteral("Not Connected"));
    EXPECT_FALSE(m.cableLockShown(2));
    EXPECT_EQ(m.memData().ReadString(QStringLiteral("Connector2"), QStringLiteral("CCID_checksum"), {}),
              QStringLiteral("00000000"));
    // The boxes after it were read.
    EXPECT_EQ(m.cellText(3, 5), QStringLiteral("16/32A"));
}

TEST(ConnectorsModel, BelowFirmware256TheReadLeavesTheConnectorsAsTheyWere) {
    // 255 and 256 sit on either side of the threshold, and both run on the same scenario.
    for (const unsigned sw : {255u, 256u}) {
        SCOPED_TRACE(sw);
        sim::Scenario s = builtIn("fw-256-1023");
        s.swVersion = sw;
        ConModelRig rig(std::move(s));
        QSignalSpy info(&rig.model, &ConnectorsModel::infoShown);
        // A serial written before the read. It stays only if the read leaves the connectors alone.
        rig.model.memData().WriteString(QStringLiteral("Connector1"), QStringLiteral("Serial"),
                                        QStringLiteral("1234567"));
        ASSERT_EQ(rig.read(), Outcome::Complete);
        EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
        // Only firmware 256 counts as a read connector list.
        EXPECT_EQ(rig.model.connectorRead(), sw == 256);
        EXPECT_EQ(rig.model.memData().ReadString(QStringLiteral("Connector1"), QStringLiteral("Serial"), {}),
                  sw == 256 ? QStringLiteral("20210511") : QStringLiteral("1234567"));
        EXPECT_EQ(rig.model.cellText(1, 1),
                  sw == 256 ? QStringLiteral("20210511") : QStringLiteral("1234567"));
        // At 255 the model announces once that the list is not read. At 256 it says nothing.
        ASSERT_EQ(info.size(), sw == 256 ? 0 : 1);
        if (sw == 255) {
            EXPECT_EQ(info[0][0].toString(), QStringLiteral("This firmware's connector list is not read."));
        }
        // Firmware 255 reads no connector block.
        const bool listBlockRead =
            std::any_of(rig.readPayloads.begin(), rig.readPayloads.end(), [](const QString& p) {
                // A payload counts as a read of the list block when its command field is F0 with
                // the 16-bit address 0400, or F8 with the 32-bit address 00000400.
                return (p.mid(4, 2) == QLatin1String("F0") && p.mid(6, 4) == QLatin1String("0400")) ||
                       (p.mid(4, 2) == QLatin1String("F8") && p.mid(6, 8) == QLatin1String("00000400"));
            });
        EXPECT_EQ(listBlockRead, sw == 256);
    }
}

// ---------------------------------------------------------------- the list operations

TEST(ConnectorsModel, ListOperationsSayWhetherTheListChangedAndHideTheStatus) {
    ConModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // Fresh counters, so starts, stops and infoHidden count only the operations below.
    rig.main = test::CountingMainActions();
    QSignalSpy hidden(&rig.model, &ConnectorsModel::infoHidden);
    // The first four cases sit at the list's ends: nothing changes and the row stays put. The next
    // four change the list.
    const struct {
        const char* what;
        int row;
        std::function<bool(ConnectorsModel&)> op;
        bool changed;
        int rowAfter;
    } cases[] = {
        {"Move Up on row 1", 1, [](ConnectorsModel& m) { return m.MoveUp(); }, false, 1},
        {"Move Down on row 20", 20, [](ConnectorsModel& m) { return m.MoveDown(); }, false, 20},
        {"To Top on row 1", 1, [](ConnectorsModel& m) { return m.ToTop(); }, false, 1},
        {"To Bottom on row 20", 20, [](ConnectorsModel& m) { return m.ToBottom(); }, false, 20},
        {"Move Down on row 2", 2, [](ConnectorsModel& m) { return m.MoveDown(); }, true, 3},
        {"To Top on row 3", 3, [](ConnectorsModel& m) { return m.ToTop(); }, true, 1},
        {"Remove on row 4", 4, [](ConnectorsModel& m) { return m.Remove(); }, true, 4},
        {"Add with free positions", 9, [](ConnectorsModel& m) { return m.Add(); }, true, 9},
    };
    // Every operation hides the info line, even one that changed nothing, so both counts grow by
    // one per case.
    int hides = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each operation acts on the row set just before it.
        rig.model.setRowPosition(c.row);
        EXPECT_EQ(c.op(rig.model), c.changed);
        EXPECT_EQ(rig.model.RowPosition(), c.rowAfter);
        EXPECT_EQ(hidden.size(), ++hides);
        EXPECT_EQ(rig.main.infoHidden, hides);
    }
    // Add asks the station for its version, its one exchange, with the buttons locked.
    EXPECT_EQ(rig.model.entry(0).ConVersion, 1061);
    // One start and one stop: Add's query is the only exchange with the station among these
    // operations.
    EXPECT_EQ(rig.main.starts, 1);
    EXPECT_EQ(rig.main.stops, 1);
    // After the Add case, position 4 holds a connector with the placeholder serial.
    EXPECT_EQ(rig.model.entry(4).ConSerial, connectors::kPlaceholderSerial);
    // Positions run from 1 to 20. Values outside that range are clamped to the nearest end.
    rig.model.setRowPosition(0);
    EXPECT_EQ(rig.model.RowPosition(), 1);  // clamped
    rig.model.setRowPosition(21);
    EXPECT_EQ(rig.model.RowPosition(), 20);
}

// ---------------------------------------------------------------- Program

TEST(ConnectorsModel, ProgramWritesTheMovedListChangesTheAddressesAndRestarts) {
    ConModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // ToTop on row 3 puts 20220815 at position 1 and shifts the two boxes above it down one
    // position each.
    rig.model.setRowPosition(3);
    ASSERT_TRUE(rig.model.ToTop());
    EXPECT_EQ(rig.program(), Outcome::Complete);

    EXPECT_EQ(rig.observer.statuses(), kProgrammed);
    EXPECT_EQ(rig.observer.position(), rig.observer.maximum());
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
    const quint32 boxes[] = {0x20220815, 0x20230042, 0x20230043};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // Each record starts with the serial, lowest byte first. The station's own box table must
        // match the new order too.
        EXPECT_EQ(rig.record(kListBlock1024, 256, n, 4), serialBytes(boxes[n - 1]));
        EXPECT_EQ(rig.station.boxSerial(n), boxes[n - 1]);
    }
    // Position 4 was free, so its record starts with four zero bytes.
    EXPECT_EQ(rig.record(kListBlock1024, 256, 4, 4), QByteArray(4, '\0'));
    // The box at position 5 keeps its place.
    EXPECT_EQ(rig.station.boxSerial(5), 0x20120301u);
    // One address change per known box, then the restart.
    const QStringList changes = rig.payloads(kChangeAddress);
    // Four changes: boxes at positions 1, 2, 3 and 5. Free position 4 gets none.
    ASSERT_EQ(changes.size(), 4);
    // The first change must name the moved box's serial followed directly by 01.
    EXPECT_TRUE(changes[0].contains(QStringLiteral("2022081501"))) << changes[0].toStdString();
    // The restart is counted as two connector resets and one reset of all.
    EXPECT_EQ(rig.payloads(kResetConnectors).size(), 2);
    EXPECT_EQ(rig.payloads(kResetAll).size(), 1);
}

TEST(ConnectorsModel, APlaceholderGetsNoAddressChangeAndKeepsTheStationsSerialBytes) {
    ConModelRig rig;
    // What the station holds in record 4: no serial the tool counts, and bytes it must not touch.
    const qint64 at = kListBlock1024 + 4 * 256;
    // Ten bytes: FFFFFFFF in the serial field, four further bytes, then two zeros.
    const QByteArray kept = QByteArray::fromHex("FFFFFFFF341278560000");
    rig.station.setEeprom(kChargePointAddress, at, kept);
    ASSERT_EQ(rig.read(), Outcome::Complete);
    ASSERT_TRUE(rig.model.Add());
    // Add gives the free position 4 the serial 1.
    ASSERT_EQ(rig.model.entry(4).ConSerial, 1u);
    // From here on, the counters hold only Program's traffic.
    rig.station.resetCounters();
    EXPECT_EQ(rig.program(), Outcome::Complete);

    EXPECT_EQ(rig.observer.statuses(), kProgrammed);
    // The first 8 bytes of the record are left as the station had them.
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, at, 8), kept.left(8));
    // The rest of the record is written: the counter read from it, zeros after.
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, at + 8, 248), QByteArray(248, '\0'));
    // Still four changes: the boxes at 1, 2, 3 and 5. The placeholder gets none.
    EXPECT_EQ(rig.payloads(kChangeAddress).size(), 4);
    // The station's box at position 4 stays 0.
    EXPECT_EQ(rig.station.boxSerial(4), 0u);
}

TEST(ConnectorsModel, AFailedVerifyIsAFailureButTheStationIsStillRestarted) {
    ConModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // A fault on the ChargePoint that makes the verify after the writes fail.
    sim::Fault notStored;
    notStored.kind = sim::Fault::Kind::AckNotStored;
    notStored.unit = kChargePointAddress;
    notStored.count = -1;
    rig.station.addFault(notStored);
    EXPECT_EQ(rig.program(), Outcome::Failed);

    EXPECT_EQ(rig.observer.statuses(), kFailedAfterVerify);
    EXPECT_EQ(
        rig.prompter.texts(),
        QStringList{QStringLiteral(
            "The connector configurations are different from the station.\r\n\r\nPlease program again.")});
    // Program still restarts the station after the failed verify: two connector resets and one
    // reset of all.
    EXPECT_EQ(rig.payloads(kResetConnectors).size(), 2);
    EXPECT_EQ(rig.payloads(kResetAll).size(), 1);
    // The busy switching ran its course.
    EXPECT_EQ(rig.main.stops, rig.main.resets + rig.main.starts);
}

TEST(ConnectorsModel, TheRfTableIsWrittenFromFirmware1024On) {
    ConModelRig rig(builtIn("fw-1024"));
    // The RF table starts as 160 bytes of 0xFF, so zeros read afterwards can only come from
    // Program.
    ASSERT_EQ(rig.station.eeprom(kChargePointAddress, kRfTable, 160), QByteArray(160, '\xFF'));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    EXPECT_EQ(rig.program(), Outcome::Complete);
    EXPECT_EQ(rig.observer.statuses(), kProgrammed);
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
    // The list has no RF entries, so Program writes the whole table as zeros.
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, kRfTable, 160), QByteArray(160, '\0'));
}

TEST(ConnectorsModel, ProgramStopsBeforeWritingWhenTheListCannotBeProgrammed) {
    const struct {
        const char* what;
        std::function<void(ConModelRig&)> prepare;
        QStringList errors;
    } cases[] = {
        {"more positions with an RF type than the RF table holds",
         [](ConModelRig& rig) {
             // Positions 1 to 11 get an RF type, one more than the 10 entries the table holds.
             for (int n = 1; n <= 11; ++n)
                 rig.model.memData().WriteString(QStringLiteral("Connector%1").arg(n),
                                                 QStringLiteral("RFCommunicatie"), QStringLiteral("OSKA"));
         },
         {QStringLiteral("11 connectors have an RF type, but the RF table of the ChargePoint holds 10.\r\n"
                         "\r\nSet the RF type of the others to None.")}},
        {"the relay question declined",
         [](ConModelRig& rig) {
             // Answering false declines the question, so no error prompt follows it.
             rig.model.entry(3).ConRelay = 3;  // 32A on a box of version 279
             rig.prompter.answers = {false};
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig per case, so no prompt or payload carries over from one case to the next.
        ConModelRig rig;
        ASSERT_EQ(rig.read(), Outcome::Complete);
        c.prepare(rig);
        EXPECT_EQ(rig.program(), Outcome::Failed);
        // There is no verifying status: Program stops before its first write.
        EXPECT_EQ(rig.observer.statuses(), (QStringList{kProgramming, kProgrammingFailed}));
        EXPECT_EQ(rig.prompter.texts(), c.errors);
        // The relay question warns (a risk taken with the value), it does not merely ask.
        EXPECT_EQ(rig.prompter.risks, rig.prompter.questions);
        // None of the write, address-change or reset commands reaches the station.
        for (int command : {0xF1, 0xF9, kChangeAddress, kResetConnectors, kResetAll})
            EXPECT_TRUE(rig.payloads(command).isEmpty()) << command;
    }
}

TEST(ConnectorsModel, OneBoxAtTwoPositionsIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        std::function<void(ConnectorsModel&)> edit;
        QString error;
    } cases[] = {
        // The station holds 20120301 at position 5 and position 4 is free. To Top moves the box to 1 and
        // leaves
        // 5 free; Add puts a connector without a serial there, whose record keeps the station's serial bytes,
        // so the station would hold the box at 1 and 5 and none would answer at 5.
        {"To Top on row 5, then Add",
         [](ConnectorsModel& m) {
             // Position 4 is still free when Add runs, after ToTop has also emptied position 5.
             m.setRowPosition(5);
             ASSERT_TRUE(m.ToTop());
             ASSERT_TRUE(m.Add());
             ASSERT_EQ(m.entry(1).ConSerial, 0x20120301u);
             ASSERT_EQ(m.entry(5).ConSerial, connectors::kPlaceholderSerial);
         },
         QStringLiteral("ChargeBox 20120301 is at connector positions 1 and 5: position 5 holds a connector "
                        "without a serial, and there the station keeps the ChargeBox it has.\r\n\r\nA "
                        "ChargeBox can be at one position only: remove the connector at position 5 or move "
                        "it, and program again.")},
        {"the same serial in the list twice",
         [](ConnectorsModel& m) { m.entry(20).ConSerial = m.entry(2).ConSerial; },
         QStringLiteral("ChargeBox 20230043 is at connector positions 2 and 20.\r\n\r\nA ChargeBox can be at "
                        "one position only: remove or move one of them and program again.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConModelRig rig;
        ASSERT_EQ(rig.read(), Outcome::Complete);
        c.edit(rig.model);
        // Only Program's own traffic is counted from here on.
        rig.station.resetCounters();
        EXPECT_EQ(rig.program(), Outcome::Failed);
        EXPECT_EQ(rig.observer.statuses(), (QStringList{kProgramming, kProgrammingFailed}));
        EXPECT_EQ(rig.prompter.texts(), QStringList{c.error});
        // The version query and the serial the page was read from, nothing written.
        const QStringList sent = rig.station.receivedPayloads();
        // The list must equal the EB payloads followed by the F8 payloads, so nothing else was
        // sent, and the version query came before the read.
        EXPECT_EQ(rig.payloads(0xEB) + rig.payloads(0xF8), sent);
        // Exactly one version query.
        EXPECT_EQ(rig.payloads(0xEB).size(), 1);
    }
}

TEST(ConnectorsModel, PlaceholdersAndFreePositionsHoldNoBoxTwice) {
    ConModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // Free positions and added connectors where the station holds no box: no refusal, the list is written.
    ASSERT_TRUE(rig.model.Add());
    ASSERT_TRUE(rig.model.Add());
    // Two added connectors on free positions leave no box at two positions.
    EXPECT_EQ(connectors::duplicateBox(rig.model.conList(), rig.model.memData()), std::nullopt);
    // A connector added where the station holds a box nobody else in the list has.
    rig.model.setRowPosition(1);
    ASSERT_TRUE(rig.model.Remove());
    ASSERT_TRUE(rig.model.Add());
    ASSERT_EQ(rig.model.entry(1).ConSerial, connectors::kPlaceholderSerial);
    EXPECT_EQ(connectors::duplicateBox(rig.model.conList(), rig.model.memData()), std::nullopt);
    rig.station.resetCounters();
    // Program then runs through all its steps.
    EXPECT_EQ(rig.program(), Outcome::Complete);
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
}

// The RF type and the RF table entry belong to the box: they move with it, and a removed box takes them away.
TEST(ConnectorsModel, RfTypesTravelWithTheirBox) {
    ConModelRig rig(builtIn("fw-1024"));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    IniDocument& store = rig.model.memData();
    // The RF type stored for a list position.
    const auto rf = [&store](int position) {
        return store.ReadString(QStringLiteral("Connector%1").arg(position), QStringLiteral("RFCommunicatie"),
                                {});
    };
    // RF table entry k as "serial type", so a whole entry can be compared at once.
    const auto entry = [&store](int k) {
        const QString section = QStringLiteral("rfConnector%1").arg(k);
        return store.ReadString(section, QStringLiteral("rfSerial"), {}) + QLatin1Char(' ') +
               store.ReadString(section, QStringLiteral("rfType"), {});
    };
    // A serial as 8 uppercase hex digits, padded with zeros on the left: 0x20230042 gives
    // "20230042".
    const QString one = QString::number(rig.model.entry(1).ConSerial, 16).toUpper().rightJustified(8, u'0');
    const QString two = QString::number(rig.model.entry(2).ConSerial, 16).toUpper().rightJustified(8, u'0');
    store.WriteString(QStringLiteral("Connector1"), QStringLiteral("RFCommunicatie"), QStringLiteral("OSKA"));
    store.WriteString(QStringLiteral("Connector2"), QStringLiteral("RFCommunicatie"), QStringLiteral("PALU"));
    // The RF table's first two entries name the boxes at positions 1 and 2.
    for (const auto& [k, serial, type] : {std::tuple{0, one, "OSKA"}, std::tuple{1, two, "PALU"}}) {
        store.WriteString(QStringLiteral("rfConnector%1").arg(k), QStringLiteral("rfSerial"), serial);
        store.WriteString(QStringLiteral("rfConnector%1").arg(k), QStringLiteral("rfType"),
                          QLatin1String(type));
    }

    // The third entry, kept so the test can check that it moves up when an earlier entry is
    // removed.
    const QString third = entry(2);
    rig.model.setRowPosition(1);
    // MoveDown on row 1 swaps the first two boxes and leaves the row at 2.
    ASSERT_TRUE(rig.model.MoveDown());
    EXPECT_EQ(rf(1), QStringLiteral("PALU"));
    EXPECT_EQ(rf(2), QStringLiteral("OSKA"));

    ASSERT_TRUE(rig.model.Remove());  // position 2: the first box
    EXPECT_EQ(rf(2), QStringLiteral("None"));
    EXPECT_EQ(entry(0), two + QStringLiteral(" PALU"));
    EXPECT_EQ(entry(1), third);  // the entries after it moved up
    EXPECT_EQ(rf(1), QStringLiteral("PALU"));
}

TEST(ConnectorsModel, WithoutTheKeysTheListIsEditableAndTheStationWideValuesAreTheChargePoints) {
    ConModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // With no keys view set, the list can be edited.
    EXPECT_TRUE(rig.model.connectorListEditable());
    // Without a keys view, the station-wide values come from entry 0.
    EXPECT_EQ(rig.model.stationWide().lightIntensity, rig.model.entry(0).ConLightIntensity);
    QSignalSpy editable(&rig.model, &ConnectorsModel::listEditableChanged);
    bool yes = false;
    // The first callback says whether the list may be edited. It captures yes by reference, so a
    // later change to yes counts. The second callback supplies station-wide values with a light
    // intensity of 65.
    rig.model.setKeysView({[&yes] { return yes; }, [] { return connectors::StationWide{65, true}; }});
    // Setting the view asks the first callback at once: one signal, carrying false.
    ASSERT_EQ(editable.size(), 1);
    EXPECT_FALSE(editable[0][0].toBool());
    yes = true;
    // The callback is asked again only when connectorListChoiceChanged is called.
    rig.model.connectorListChoiceChanged();
    ASSERT_EQ(editable.size(), 2);
    EXPECT_TRUE(editable[1][0].toBool());
    // MemDataFromUI takes the light intensity of 65 from the keys view and writes it into the
    // connector store.
    ASSERT_TRUE(rig.model.MemDataFromUI(true));
    EXPECT_EQ(
        rig.model.memData().ReadInteger(QStringLiteral("Connector1"), QStringLiteral("LightIntensity"), 0),
        65);
}

}  // namespace
}  // namespace sd
