/*
 * Checks the three output formats against two fixed rows, one with every figure known and one with
 * the issued count and peak time missing. CSV is compared as a whole text, JSON is parsed back,
 * and the table is checked by column position.
 */
#include "Utilities/Report/ReportFormats.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace Quelto {
namespace {

// The second row is a copy of the first with a control byte in its feature, issued set to -1 for
// unknown and no peak time, so the empty and null cases are met.
std::vector<ReportRow> sample() {
    ReportRow a;
    a.product = "alfcad";
    a.feature = "alf,\"design\"";
    a.period = "2003-01-07";
    a.who = "anna";
    a.seconds = 5400;
    a.peak = 3;
    a.peakTime = "2003-01-07T09:00:00+01:00";
    a.average = 0.0625;
    a.users = 2;
    a.issued = 4;
    a.denials = 1;
    a.deniedUsers = 1;
    ReportRow b = a;
    b.feature = "bell\x01";
    b.issued = -1;
    b.peak = 0;
    b.peakTime = "";
    return {a, b};
}

TEST(ReportFormatsTest, Csv) {
    std::ostringstream out;
    ReportFormats::csv(out, sample(), ReportOptions::USER);
    // The shares follow from the sample: 0.0625 / 4 = 0.015625, printed as 0.0156, and 3 / 4 =
    // 0.7500. The control byte stays as it is in CSV, and the quoted feature has its quotes
    // doubled.
    EXPECT_EQ(out.str(),
              "product,feature,period,user,license_seconds,license_hours,peak,peak_time,average,"
              "users,issued,utilisation,peak_share,denials,denied_users\n"
              "alfcad,\"alf,\"\"design\"\"\",2003-01-07,anna,5400,1.50,3,"
              "2003-01-07T09:00:00+01:00,0.062,2,4,0.0156,0.7500,1,1\n"
              "alfcad,bell\x01,2003-01-07,anna,5400,1.50,0,,0.062,2,,,,1,1\n");
}

TEST(ReportFormatsTest, JsonAndTable) {
    std::ostringstream out;
    ReportFormats::json(out, sample(), ReportOptions::FEATURE);
    nlohmann::json j = nlohmann::json::parse(out.str());
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["feature"], "alf,\"design\"");
    EXPECT_EQ(j[0]["license_seconds"], 5400);
    EXPECT_EQ(j[0]["license_hours"], 1.5);
    EXPECT_EQ(j[0]["utilisation"], 0.0156);
    EXPECT_EQ(j[0]["peak_share"], 0.75);
    EXPECT_FALSE(j[0].contains("user"));
    EXPECT_TRUE(j[1]["issued"].is_null());
    EXPECT_TRUE(j[1]["peak_share"].is_null());
    EXPECT_TRUE(j[1]["peak_time"].is_null());

    std::ostringstream t;
    ReportFormats::table(t, sample(), ReportOptions::FEATURE);
    std::istringstream lines(t.str());
    std::string head, first, second;
    std::getline(lines, head);
    std::getline(lines, first);
    std::getline(lines, second);
    // Columns line up: the licence-seconds column ends at the same place in every line.
    std::size_t end = head.find("license_seconds") + std::string("license_seconds").size();
    // Numbers are right-aligned, so 5400 ends where the wider title license_seconds ends.
    EXPECT_EQ(first.substr(end - 4, 4), "5400");
    EXPECT_EQ(second.substr(end - 4, 4), "5400");
    EXPECT_NE(second.find("bell?"), std::string::npos);
}

}  // namespace
}  // namespace Quelto
