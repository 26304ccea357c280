// Test rigs for the virtual station: the tool's real link on top of it (Rig), or a bare HID listener that
// writes frames and records every input report with its virtual time (RawTool).
#pragma once

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"
#include "support/ScriptedPrompter.h"
#include "support/StationRig.h"

#include <gtest/gtest.h>

namespace sd::test {

inline sim::Scenario scenarioFrom(const char* json) {
    QString error;
    sim::Scenario s = sim::Scenario::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error, QString()) << json;
    return s;
}

// The station, its adaptor, the HID manager and the station link, with the adaptor bound and the bus free.
using Rig = StationRig;

class RawTool : public HidListener {
  public:
    struct Report {
        qint64 at;
        QByteArray data;
    };
    struct Frame {
        QString payload;
        bool checksumOk;
    };

    RawTool(VirtualRuntime& rt, sim::VirtualAdaptor& adaptor) : rt_(rt), adaptor_(adaptor) {
        adaptor_.setListener(this);
        rt_.advance(0);
    }
    ~RawTool() override { adaptor_.setListener(nullptr); }

    void hidDeviceChange() override {
        ++changes;
        device.reset();
        auto devices = adaptor_.checkOutDevices();
        if (!devices.empty()) {
            device = std::move(devices.front());
            device->startReading();
        }
    }
    void hidArrival(const HidDeviceInfo&) override { ++arrivals; }
    void hidRemoval(const HidDeviceInfo&) override { ++removals; }
    void hidInputReport(HidDevice*, quint8 reportId, const QByteArray& data) override {
        EXPECT_EQ(reportId, 0);
        reports.push_back({rt_.nowMs(), data});
    }
    void hidReadError(HidDevice*, const QString&, quint32) override { ADD_FAILURE() << "read error"; }

    // Writes the characters as output reports of 63 characters each, as the link does.
    bool sendText(const QByteArray& text, int piece = kReportPieceLength) {
        bool ok = true;
        for (qsizetype i = 0; i < text.size(); i += piece) {
            QByteArray report(sim::VirtualAdaptor::kReportLength, '\0');
            const QByteArray chunk = text.mid(i, piece);
            std::copy(chunk.begin(), chunk.end(), report.begin() + 1);
            ok = device && device->writeReport(report, &errorText, &errorCode) && ok;
        }
        return ok;
    }
    bool send(const QString& payload) { return sendText(BuildFrame(payload).toLatin1()); }

    // Every frame in the reports so far, in order.
    std::vector<Frame> frames() const {
        QByteArray all;
        for (const auto& r : reports)
            all += r.data;
        all.replace('\0', QByteArray());
        std::vector<Frame> out;
        for (qsizetype stx = all.indexOf('\x02'); stx >= 0; stx = all.indexOf('\x02', stx + 1)) {
            const qsizetype etx = all.indexOf('\x03', stx);
            if (etx < 0)
                break;
            const QString payload = QString::fromLatin1(all.mid(stx + 1, etx - stx - 5));
            const QString checksum = QString::fromLatin1(all.mid(etx - 4, 4));
            out.push_back({payload, HexToInt(checksum) == FrameChecksum(payload)});
        }
        return out;
    }
    QStringList replies() const {
        QStringList out;
        for (const auto& f : frames()) {
            if (f.checksumOk)
                out << f.payload;
        }
        return out;
    }

    std::unique_ptr<HidDevice> device;
    std::vector<Report> reports;
    int arrivals = 0;
    int removals = 0;
    int changes = 0;
    QString errorText;
    quint32 errorCode = 0;

  private:
    VirtualRuntime& rt_;
    sim::VirtualAdaptor& adaptor_;
};

// The station and its adaptor driven by a RawTool.
struct RawRig {
    explicit RawRig(sim::Scenario s) : station(rt, std::move(s)), adaptor(rt, station), tool(rt, adaptor) {}
    // Sends one request and runs until everything scheduled has happened; gives the replies to it.
    QStringList exchange(const QString& payload) {
        const auto before = tool.frames().size();
        EXPECT_TRUE(tool.send(payload));
        rt.advance(60000);
        QStringList out;
        const auto all = tool.frames();
        for (auto i = before; i < all.size(); ++i)
            out << all[i].payload;
        return out;
    }
    VirtualRuntime rt;
    sim::VirtualStation station;
    sim::VirtualAdaptor adaptor;
    RawTool tool;
};

}  // namespace sd::test
