#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A runtime folder and an adaptor lock folder of this process's own: the adaptor locks of one test never
    // meet those of a test running in parallel, nor those of a tool running on this machine.
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("STATIONDESK_LOCK_DIR", runtime.path().toLocal8Bit());
    // Snapshots and other data of the tools the tests start stay out of the user's own folders.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
