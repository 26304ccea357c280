// Firmware-range rules of the pages at the first version of each range and the one before it.
#include "link/Conversie.h"
#include "pages/Station.h"
#include "support/AppRig.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// The identity block moves and doubles from firmware 256 on.
TEST(FirmwareRangeBounds, StationIdentityBlock) {
    struct Case {
        unsigned sw;
        QStringList identityReads;  // payload starts of the reads after serial and model
    } cases[] = {
        {255, {"80FDF009201F", "80FDF0093F01"}},
        {256, {"80FDF80000008033", "80FDF8000000B30D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default"));
        scenario.swVersion = c.sw;
        scenario.identity = QStringLiteral("KV-CP-0255");
        AppRig rig(scenario);
        QStringList data;
        ASSERT_TRUE(rig.main.FormStation()->model().ReadStation(data, c.sw));
        ASSERT_EQ(data.size(), 4);
        EXPECT_TRUE(HexToText(data[2], false).startsWith(QStringLiteral("KV-CP-0255")));
        const QStringList sent = rig.station.receivedPayloads();
        ASSERT_GE(sent.size(), 2 + c.identityReads.size());
        for (qsizetype i = 0; i < c.identityReads.size(); ++i)
            EXPECT_TRUE(sent[sent.size() - c.identityReads.size() + i].startsWith(c.identityReads[i])) << i;
    }
}

}  // namespace
}  // namespace sd
