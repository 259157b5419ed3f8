// The day driver over the in-memory file system: the day's poller and debug-log files
// become the day's event archive, the temporary files go with the day, a quiet day
// touches nothing, an unreadable day directory makes the build incomplete, and a signal
// before a day stops the walk.
#include "Utilities/Morvanteer3/DayDriver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/BuilderTest.h"
#include "Utilities/Morvanteer3/ProcessingLog.h"

using BuilderTest::BuilderRig;
using BuilderTest::ZoneGuard;
using Quelto::DateTime;

namespace {

const long D = 1078617600;  // 2004-03-07T00:00:00Z
const long Day = 86400;
const std::string PollerDir = "/a/tessalin/2004/3/7/";
const std::string LogDir = "/a/zaldor2/2004/3/7/";

class DayDriverTest : public ::testing::Test {
  protected:
    ZoneGuard zone{"UTC0"};
    BuilderRig rig;
    Quelto::ProcessingLog processing;

    void SetUp() override {
        DateTime().resetTimeZone();
        rig.settings.archiveDir = "/a/";
        rig.settings.tempDir = "/t/";
        rig.settings.periodStartGmt = DateTime(D);
        rig.settings.periodEndGmt = DateTime(D + Day);
    }
    void TearDown() override { DateTime().resetTimeZone(); }

    void writeDay() {
        rig.files.setFile(PollerDir + "LMSTAT-20040307T000100Z-prod.in",
                          "Type=flex\nTZ=0\nProduct=prod\nStart=1078617660\nEnd=1078617670\n"
                          "FEATURES:\nf:1.0:v:5\nUSAGE:\nf:1.0:v:5:1:u:h:0\n@END\n");
        rig.files.setFile(LogDir + "prod-1.in",
                          "TZ=0\nProduct=prod\nStart=1078617600\nDATA:\n"
                          "0:02:00 (v) IN: \"f\" u@h\n@END:1078704000\n");
    }

    std::vector<std::string> under(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& p : rig.files.paths())
            if (p.compare(0, prefix.size(), prefix) == 0) out.push_back(p);
        return out;
    }
};

}  // namespace

TEST_F(DayDriverTest, ADayOfFilesBecomesItsEventArchive) {
    writeDay();
    Quelto::DayDriver driver(rig.settings, rig.files, rig.journal, processing);
    const volatile std::sig_atomic_t quit = 0;
    EXPECT_TRUE(driver.run(quit));
    EXPECT_FALSE(driver.interrupted());
    EXPECT_EQ(driver.lastDayBuilt(), "2004-03-07T00:00:00Z");

    // The status block of the local midnight passed (the feature, known from the
    // corrections' walk), the poll's use, its end by the check-in (completed from the poll),
    // and the end of the log data at the last second of the day.
    EXPECT_EQ(rig.files.text(PollerDir + "EVENTS-20040307T000000Z-prod.in.gz"),
              "1078617600;1;prod;v;f;1.0;5;;;0;0;0;2\n"
              "1078617660;2;prod;v;f;1.0;5;u;h;1;0;0;2\n"
              "1078617720;3;prod;v;f;1.0;5;u;h;0;0;0;2\n"
              "1078703999;4;prod;;;;;;;0;0;0;8\n");
    EXPECT_TRUE(under("/t/").empty());
    const Quelto::ProductState* state = driver.product("prod");
    ASSERT_TRUE(state != nullptr);
    EXPECT_TRUE(state->usage.empty());
    EXPECT_EQ(state->knownFeatures.count("f;v"), 1u);
    EXPECT_FALSE(rig.journal.isIncomplete());
}

TEST_F(DayDriverTest, QuietDaysAndUnreadableDirectories) {
    Quelto::DayDriver driver(rig.settings, rig.files, rig.journal, processing);
    driver.buildDay(DateTime(D));
    EXPECT_TRUE(rig.files.paths().empty());
    EXPECT_TRUE(driver.product("prod") == nullptr);
    EXPECT_FALSE(rig.journal.isIncomplete());
    EXPECT_EQ(driver.dayBounds().dayStart, D);
    EXPECT_EQ(driver.dayBounds().localDayEnd, D + Day);

    rig.files.makeUnreadable(LogDir);
    driver.buildDay(DateTime(D));
    EXPECT_TRUE(rig.journal.isIncomplete());
}

TEST_F(DayDriverTest, ASignalBeforeADayStopsTheWalk) {
    writeDay();
    Quelto::DayDriver driver(rig.settings, rig.files, rig.journal, processing);
    const volatile std::sig_atomic_t quit = 1;
    EXPECT_TRUE(driver.run(quit));
    EXPECT_TRUE(driver.interrupted());
    EXPECT_TRUE(driver.lastDayBuilt().empty());
    EXPECT_TRUE(under("/a/tessalin/2004/3/7/EVENTS").empty());
}

// A build of one product writes that product's files as a build of every product does,
// reading neither the other product's files (only the last debug-log slice of the day, for
// the zone it leaves current, which the next day's local bounds follow) nor keeping the other's events from a file both share.
TEST_F(DayDriverTest, AChosenProductIsBuiltAsInABuildOfEveryProduct) {
    const std::string start = "Start=" + std::to_string(D) + "\n";
    const std::string end = "@END " + std::to_string(D + Day) + "\n";
    const std::map<std::string, std::string> inputs = {
        {PollerDir + "LMSTAT-p-20040307T0001Z.in",
         "Type=flex\nTZ=60\nProduct=p\nStart=1078617660\nEnd=1078617670\n"
         "FEATURES:\nf:1.0:v:5\nUSAGE:\nf:1.0:v:5:1:u:h:0\n@END\n"},
        {PollerDir + "LMSTAT-q-20040307T0001Z.in",
         "Type=flex\nTZ=-300\nProduct=q\nStart=1078617660\nEnd=1078617670\n"
         "FEATURES:\ng:2.0:w:3\nUSAGE:\n@END\n"},
        {LogDir + "both-slice.in", "TZ=-300\nProduct=q\n" + start +
                                       "DATA:\n19:10:00 (w) OUT: g y@h\n" + end + "TZ=60\nProduct=p\n" +
                                       start + "DATA:\n1:20:00 (v) OUT: f z@h\n" + end},
        {LogDir + "p-20040307T0000Z.in",
         "TZ=60\nProduct=p\n" + start + "DATA:\n1:30:00 (v) OUT: f w@h\n" + end},
        {LogDir + "q-20040307T0000Z.in",
         "TZ=-300\nProduct=q\n" + start + "DATA:\n19:40:00 (w) OUT: g x@h\n" + end},
    };
    std::map<std::string, std::string> written[2];
    for (int chosen = 0; chosen < 2; ++chosen) {
        BuilderTest::BuilderRig builder;
        builder.settings = rig.settings;
        for (const auto& input : inputs) builder.files.setFile(input.first, input.second);
        DateTime().resetTimeZone();
        Quelto::DayDriver driver(builder.settings, builder.files, builder.journal, processing);
        if (chosen) driver.select(Quelto::ProductSelection::named({"p"}), nullptr);
        const volatile std::sig_atomic_t quit = 0;
        EXPECT_TRUE(driver.run(quit));
        for (const std::string& path : builder.files.paths())
            if (inputs.count(path) == 0) written[chosen][path] = builder.files.text(path);
        EXPECT_EQ(driver.product("q") == nullptr, chosen == 1);
    }
    std::map<std::string, std::string> ofP;
    for (const auto& file : written[0])
        if (file.first.find("-p.in") != std::string::npos ||
            file.first.find("-p-NESK.in") != std::string::npos)
            ofP.insert(file);
    ASSERT_EQ(ofP.size(), 2u);  // the day's event archive and the snapshot at its end
    EXPECT_EQ(written[1], ofP);
}
