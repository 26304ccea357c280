// The frame clock kept on an endpoint thread: the grid, which frame each report takes, the thread's
// hand-over, and the virtual adaptor handing reports across to the tool's thread. Time here is a fake clock
// that passes only when the endpoint waits; the one real-time bound keeps a fault from hanging the run.
#include "SimRig.h"
#include "sim/FrameClockEndpoint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>

using namespace sd;
using namespace sd::sim;
using namespace sd::test;

namespace {

constexpr qint64 kMs = FrameGrid::kFrameNs;

// Time that passes only when the endpoint waits, each wait ending `overshootNs` after its deadline, and not
// beyond `limitNs`: a wait for later sleeps until the endpoint is woken.
struct FakeClock {
    std::atomic<qint64> now{0};
    std::atomic<qint64> limitNs{std::numeric_limits<qint64>::max()};
    qint64 overshootNs = 0;
};

class FakeTiming : public FrameTiming {
  public:
    explicit FakeTiming(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}
    qint64 nowNs() const override { return clock_->now; }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   qint64 deadlineNs) override {
        if (deadlineNs > clock_->limitNs)
            wake.wait(lock);
        else if (clock_->now < deadlineNs)
            clock_->now = deadlineNs + clock_->overshootNs;
    }

  private:
    std::shared_ptr<FakeClock> clock_;
};

// Runs the tool's event loop until done(); the bound only keeps a fault from hanging the run.
bool pumpUntil(const std::function<bool()>& done) {
    const QDeadlineTimer bound(10000);
    QTimer tick;  // ends each wait now and then, so the bound is looked at
    tick.start(50);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

TEST(FrameGrid, CountsMillisecondFramesFromItsOriginOnBothSides) {
    const FrameGrid grid{5 * kMs + 250'000};
    struct Case {
        qint64 ns;
        qint64 frame;
    };
    const Case cases[] = {
        {grid.originNs, 0},
        {grid.originNs + kMs - 1, 0},
        {grid.originNs + kMs, 1},
        {grid.originNs + 7 * kMs, 7},
        {grid.originNs - 1, -1},
        {grid.originNs - kMs, -1},
        {grid.originNs - kMs - 1, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ns);
        EXPECT_EQ(grid.frameAt(c.ns), c.frame);
        EXPECT_LE(grid.startOf(c.frame), c.ns);
        EXPECT_GT(grid.startOf(c.frame + 1), c.ns);
    }
}

using Way = FrameSchedule::Way;

std::vector<std::pair<char, qint64>> moveAll(FrameSchedule& s, qint64 presentFrame = 0) {
    std::vector<std::pair<char, qint64>> moved;  // ('s' to the station or 't' to the tool, frame)
    while (auto next = s.nextFrame()) {
        const auto m = s.move(std::max(*next, presentFrame));
        if (m.toTool)
            moved.emplace_back('t', m.toTool->frame);
        if (m.toStation)
            moved.emplace_back('s', m.toStation->frame);
    }
    return moved;
}

TEST(FrameSchedule, MovesOneReportEachWayPerFrameInTheOrderQueued) {
    FrameSchedule s;
    EXPECT_FALSE(s.nextFrame());
    for (const char* d : {"a", "b", "c"})
        s.queue(Way::ToStation, {d, 0, 1});
    s.queue(Way::ToTool, {"x", 0, 2});
    s.queue(Way::ToTool, {"y", 0, 2});
    s.queue(Way::ToTool, {"z", 0, 9});  // a reply with latency: nothing moves while it is not due
    const auto first = s.move(1);
    ASSERT_TRUE(first.toStation);
    EXPECT_EQ(first.toStation->data, "a");
    EXPECT_FALSE(first.toTool);
    const std::vector<std::pair<char, qint64>> expected = {{'t', 2}, {'s', 2}, {'t', 3}, {'s', 3}, {'t', 9}};
    EXPECT_EQ(moveAll(s), expected);
    EXPECT_TRUE(s.empty());
}

TEST(FrameSchedule, NeverMovesTwiceInAFrameNorBackInTime) {
    FrameSchedule s;
    s.queue(Way::ToTool, {"late", 0, 3});
    (void)s.move(7);  // the thread woke in frame 7
    s.queue(Way::ToTool, {"early", 0, 4});
    ASSERT_TRUE(s.nextFrame());
    EXPECT_EQ(*s.nextFrame(), 8);
    s.clear();
    EXPECT_FALSE(s.nextFrame());
}

// The tool answers each reply's last report at once; the station's reply may take the frame after the
// request. A request of one report and a reply of two then take three frames, the floor; a 1-byte last
// chunk's reply is one report.
TEST(FrameSchedule, ARequestReplyLoopTakesOneFramePerReport) {
    const int replyReports[] = {2, 2, 2, 1};
    FrameSchedule s;
    s.queue(Way::ToStation, {"request", 0, 1});
    std::size_t chunk = 0;
    int replyLeft = 0;
    std::vector<qint64> frames;
    while (auto next = s.nextFrame()) {
        const qint64 frame = *next;
        const auto m = s.move(frame);
        if (m.toTool) {
            frames.push_back(m.toTool->frame);
            if (--replyLeft == 0 && ++chunk < std::size(replyReports))
                s.queue(Way::ToStation, {"request", 0, frame + 1});
        }
        if (m.toStation) {
            frames.push_back(m.toStation->frame);
            replyLeft = replyReports[chunk];
            for (int i = 0; i < replyLeft; ++i)
                s.queue(Way::ToTool, {"reply", 0, frame + 1});
        }
    }
    const std::vector<qint64> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(frames, expected);
}

struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<FrameSchedule::Way, FrameSchedule::Report>> moved;
    std::vector<std::thread::id> threads;
    std::size_t count() {
        std::lock_guard lock(mutex);
        return moved.size();
    }
    FrameClockEndpoint::Deliver deliver() {
        return [this](Way way, FrameSchedule::Report r) {
            std::lock_guard lock(mutex);
            moved.emplace_back(way, std::move(r));
            threads.push_back(std::this_thread::get_id());
        };
    }
};

bool waitFor(Recorder& rec, std::size_t n) {
    const QDeadlineTimer bound(10000);
    while (rec.count() < n && !bound.hasExpired())
        std::this_thread::yield();
    return rec.count() >= n;
}

// Queues the reports while no frame can come, then lets time run: all are queued in the same frame.
void queueAtOnce(FakeClock& clock, FrameClockEndpoint& endpoint, const std::function<void()>& queueAll) {
    clock.limitNs = 0;
    queueAll();
    clock.limitNs = std::numeric_limits<qint64>::max();
    endpoint.queue(Way::ToStation, "last", 99);  // wakes the thread
}

std::vector<std::pair<QByteArray, qint64>> movedFrames(Recorder& rec) {
    std::lock_guard lock(rec.mutex);
    std::vector<std::pair<QByteArray, qint64>> out;
    for (const auto& [way, r] : rec.moved)
        out.emplace_back(r.data, r.frame);
    return out;
}

TEST(FrameClockEndpoint, HandsEachReportOverOnItsOwnThreadOnePerFrameEachWay) {
    auto clock = std::make_shared<FakeClock>();
    clock->now = 3 * kMs + 400'000;
    Recorder rec;
    FrameClockEndpoint endpoint(std::make_unique<FakeTiming>(clock), rec.deliver());
    EXPECT_EQ(endpoint.grid().originNs, 3 * kMs + 400'000);
    queueAtOnce(*clock, endpoint, [&] {
        for (quint64 i = 0; i < 3; ++i)
            endpoint.queue(Way::ToStation, QByteArray(1, static_cast<char>('a' + i)), i);
        endpoint.queue(Way::ToTool, "reply", 9, 2);  // two frames of latency
    });
    ASSERT_TRUE(waitFor(rec, 5));
    const std::vector<std::pair<QByteArray, qint64>> expected = {
        {"a", 1}, {"b", 2}, {"reply", 3}, {"c", 3}, {"last", 4}};
    EXPECT_EQ(movedFrames(rec), expected);
    EXPECT_EQ(endpoint.framesLate(), 0);
    std::lock_guard lock(rec.mutex);
    for (std::size_t i = 0; i < rec.moved.size(); ++i) {
        EXPECT_EQ(rec.moved[i].second.tag, i < 2 ? i : i == 2 ? 9u : i == 3 ? 2u : 99u);
        EXPECT_NE(rec.threads[i], std::this_thread::get_id());
    }
}

// The frames are the host's: a thread that wakes late still moves each report in the frame it was due, one
// per frame each way, and a device's reply counts from the frame of its request, however late that was handed
// on.
TEST(FrameClockEndpoint, FramesThatPassedWhileTheThreadSleptStillCarryTheirReports) {
    auto clock = std::make_shared<FakeClock>();
    clock->overshootNs = 2 * kMs + 500'000;
    Recorder rec;
    FrameClockEndpoint endpoint(std::make_unique<FakeTiming>(clock), rec.deliver());
    queueAtOnce(*clock, endpoint, [&] {
        for (const char* r : {"a", "b", "c"})
            endpoint.queue(Way::ToStation, r, 0);
        endpoint.queue(Way::ToTool, "x", 0, 0, -1);  // answers a request of frame -1
        endpoint.queue(Way::ToTool, "y", 0);
    });
    ASSERT_TRUE(waitFor(rec, 6));
    // x is due in frame 0, which has begun; woken 2.5 frames into frame 1, frames 1 to 3 move at once.
    const std::vector<std::pair<QByteArray, qint64>> expected = {{"x", 0}, {"y", 1}, {"a", 1},
                                                                 {"b", 2}, {"c", 3}, {"last", 4}};
    EXPECT_EQ(movedFrames(rec), expected);
    EXPECT_EQ(endpoint.framesLate(), 2);  // y reached the tool in frame 3
}

TEST(FrameClockEndpoint, StopsAtOnceAndDropsWhatIsStillQueued) {
    auto clock = std::make_shared<FakeClock>();
    clock->limitNs = 0;  // no frame ever comes
    Recorder rec;
    {
        FrameClockEndpoint endpoint(std::make_unique<FakeTiming>(clock), rec.deliver());
        endpoint.queue(Way::ToStation, "cleared", 0);
        endpoint.clear();
        endpoint.queue(Way::ToTool, "never", 0);
    }  // joined here, though a report waits
    EXPECT_EQ(rec.count(), 0u);
}

// The adaptor with its frame clock on an endpoint thread, driven from the tool's side.
struct ThreadedRig {
    explicit ThreadedRig(const char* json) : station(rt, scenarioFrom(json)), adaptor(rt, station) {
        adaptor.useEndpointThread(std::make_unique<FakeTiming>(clock));
        adaptor.setFrameClock(true);
        tool = std::make_unique<RawTool>(rt, adaptor);
    }
    ~ThreadedRig() { tool.reset(); }
    // Replies whole and well formed, as the tool's thread received them.
    bool awaitReplies(int n) {
        return pumpUntil([&] { return tool->replies().size() >= n; });
    }
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    VirtualRuntime rt;  // device changes only: reports cross as queued Qt events
    VirtualStation station;
    VirtualAdaptor adaptor;
    std::unique_ptr<RawTool> tool;
};

TEST(SimAdaptorThread, RepliesReachTheToolsThreadWholeAndInOrder) {
    ThreadedRig rig(R"({"latencyMs": 2})");
    QByteArray data;
    for (int i = 0; i < 100; ++i)
        data.append(static_cast<char>(i + 1));
    rig.station.setFlash(0x1000, data);
    ASSERT_TRUE(rig.tool->send(QStringLiteral("80FDEB")));
    ASSERT_TRUE(rig.tool->send(QStringLiteral("80FDF30000100064")));
    ASSERT_TRUE(rig.awaitReplies(2));

    const QStringList replies = rig.tool->replies();
    ASSERT_EQ(replies.size(), 2);
    EXPECT_TRUE(replies[0].startsWith(QStringLiteral("FD80EB")));
    EXPECT_EQ(replies[1], QStringLiteral("FD80F30000100064") + QString::fromLatin1(data.toHex().toUpper()));
    EXPECT_EQ(rig.adaptor.reportsFromTool(), 2);
    EXPECT_EQ(rig.adaptor.reportsToTool(), static_cast<int>(rig.tool->reports.size()));
    EXPECT_EQ(rig.station.received(0xF3), 1);
    EXPECT_EQ(rig.adaptor.framesLate(), 0);
}

// A device answers from the frame its request came in, however late the endpoint thread handed that request
// on and the station (on the tool's thread) took it.
TEST(SimAdaptorThread, AReplyCountsFromTheFrameItsRequestCameIn) {
    ThreadedRig rig(R"({"latencyMs": 0})");
    rig.clock->overshootNs = 10 * kMs;
    ASSERT_TRUE(rig.tool->send(QStringLiteral("80FDEB")));
    ASSERT_TRUE(rig.awaitReplies(1));
    EXPECT_EQ(rig.clock->now, 11 * kMs);  // woken in frame 11 for the request of frame 1; the reply of frame
                                          // 2 was due at once
    EXPECT_EQ(rig.adaptor.framesLate(), 9);
}

TEST(SimAdaptorThread, ReportsInFlightAtAnUnplugNeverArrive) {
    ThreadedRig rig(R"({"latencyMs": 50})");
    rig.clock->limitNs = 10 * kMs;
    ASSERT_TRUE(rig.tool->send(QStringLiteral("80FDEB")));
    ASSERT_TRUE(pumpUntil([&] { return rig.station.received(0xEB) == 1; }));
    rig.adaptor.unplug();  // its reply waits 50 frames ahead
    rig.adaptor.plug();
    rig.rt.advance(0);
    rig.clock->limitNs = std::numeric_limits<qint64>::max();
    ASSERT_TRUE(rig.tool->device);
    ASSERT_TRUE(rig.tool->send(QStringLiteral("80FDF30000100001")));
    ASSERT_TRUE(rig.awaitReplies(1));
    // Reports keep their order, so the later reply's arrival means the earlier one is gone for good.
    ASSERT_EQ(rig.tool->replies().size(), 1);
    EXPECT_TRUE(rig.tool->replies()[0].startsWith(QStringLiteral("FD80F3")));
}

TEST(SimAdaptorThread, AnAdaptorGoneWithAReplyInFlightJoinsItsThreadAndDeliversNothing) {
    struct Listener : HidListener {
        explicit Listener(VirtualAdaptor& a) : adaptor(a) {}
        void hidDeviceChange() override {
            auto devices = adaptor.checkOutDevices();
            ASSERT_EQ(devices.size(), 1u);
            device = std::move(devices.front());
            device->startReading();
        }
        void hidArrival(const HidDeviceInfo&) override {}
        void hidRemoval(const HidDeviceInfo&) override {}
        void hidInputReport(HidDevice*, quint8, const QByteArray&) override { ++reports; }
        void hidReadError(HidDevice*, const QString&, quint32) override {}
        VirtualAdaptor& adaptor;
        std::unique_ptr<HidDevice> device;
        int reports = 0;
    };
    auto clock = std::make_shared<FakeClock>();
    clock->limitNs = 10 * kMs;
    VirtualRuntime rt;
    VirtualStation station(rt, scenarioFrom(R"({"latencyMs": 50})"));
    std::unique_ptr<HidDevice> device;
    int reports = 0;
    {
        VirtualAdaptor adaptor(rt, station);
        adaptor.useEndpointThread(std::make_unique<FakeTiming>(clock));
        adaptor.setFrameClock(true);
        Listener listener(adaptor);
        adaptor.setListener(&listener);
        rt.advance(0);
        ASSERT_TRUE(listener.device);
        QByteArray report(VirtualAdaptor::kReportLength, '\0');
        const QByteArray frame = BuildFrame(QStringLiteral("80FDEB")).toLatin1();
        report.replace(1, frame.size(), frame);
        ASSERT_TRUE(listener.device->writeReport(report, nullptr, nullptr));
        ASSERT_TRUE(pumpUntil([&] { return station.received(0xEB) == 1; }));
        adaptor.setListener(nullptr);
        device = std::move(listener.device);
        reports = listener.reports;
    }  // the reply waits 50 frames ahead on the endpoint thread
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(station.adaptor(), nullptr);
    QString text;
    EXPECT_FALSE(device->writeReport(QByteArray(VirtualAdaptor::kReportLength, '\0'), &text, nullptr));
    EXPECT_EQ(text, VirtualAdaptor::kNotConnectedText);
}

}  // namespace
