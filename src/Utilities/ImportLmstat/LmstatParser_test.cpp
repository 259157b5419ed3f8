/*
 * Feeds lmstat texts to the parser and compares the results. One full output covers features,
 * uses, queues and stated counts together, so that a line credited to the wrong feature shows up;
 * two tables of short texts then cover the choice of status and the reading of the status time.
 */
#include "Utilities/ImportLmstat/LmstatParser.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelto {
namespace {

// Two vendor daemons; a reservation, a queued user, a multi-license checkout, a user name
// with a blank, an uncounted feature, a feature the server cannot serve, and CR line ends.
const char* const Output =
    "lmstat - Copyright (c) 1989-2019 Flexera. All Rights Reserved.\r\n"
    "Flexible License Manager status on Wed 1/8/2020 09:05\r\n"
    "\r\n"
    "License server status: 27000@lic1\r\n"
    "    License file(s) on lic1: /opt/lic/license.dat:\r\n"
    "\r\n"
    "      lic1: license server UP (MASTER) v11.16.2\r\n"
    "\r\n"
    "Vendor daemon status (on lic1):\r\n"
    "\r\n"
    "     alfd: UP v11.16.2\r\n"
    "     bord: UP v11.16.2\r\n"
    "\r\n"
    "Feature usage info:\r\n"
    "\r\n"
    "Users of alf_design:  (Total of 25 licenses issued;  Total of 5 licenses in use)\r\n"
    "\r\n"
    "  \"alf_design\" v2024.1, vendor: alfd, expiry: 1-jan-2030\r\n"
    "  floating license\r\n"
    "\r\n"
    "    jdoe ws1 /dev/pts/1 (v2024.1) (lic1/27000 101), start Wed 1/8 8:00\r\n"
    "    Mary Ann ws2 ws2 (v2024.1) (lic1/27000 102), start Wed 1/8 8:30, 2 licenses\r\n"
    "    2 RESERVATIONs for USER kim (lic1/27000)\r\n"
    "    bob ws3 /dev/tty (v2024.1) (lic1/27000 103) queued for 3 licenses\r\n"
    "\r\n"
    "Users of bor_mesh:  (Total of 1 license issued;  Total of 1 license in use)\r\n"
    "\r\n"
    "  \"bor_mesh\" v3.2, vendor: bord\r\n"
    "  nodelocked license, locked to \"ID=123\"\r\n"
    "\r\n"
    "    j\xC3\xB6rg hpc7 hpc7 (v3.0) (lic1/27000 201), start Wed 1/8 7:00 (linger: 1800)\r\n"
    "\r\n"
    "Users of bor_view:  (Uncounted, node-locked)\r\n"
    "\r\n"
    "Users of alf_old:  (Error: 10 licenses, unsupported by licensed server)\r\n";

TEST(LmstatParserTest, FeaturesUsesQueuesAndReservations) {
    LmstatParser::Result r = LmstatParser::parse(Output);
    ASSERT_EQ(r.status, LmstatParser::OK);
    EXPECT_TRUE(r.haveTime);
    // Packs the date into one number, 2020 * 10000 + 1 * 100 + 8, which also proves that 1/8 is
    // read as month before day.
    EXPECT_EQ(r.year * 10000 + r.month * 100 + r.day, 20200108);
    EXPECT_EQ(r.hour * 100 + r.minute, 905);
    EXPECT_EQ(r.server, "27000@lic1");
    // Four "Users of" lines give three features, as alf_old reports an error and is left out.
    ASSERT_EQ(r.features.size(), 3u);
    EXPECT_EQ(r.features[0].name + ":" + r.features[0].version + ":" + r.features[0].vendor + ":" +
                  std::to_string(r.features[0].issued),
              "alf_design:2024.1:alfd:25");
    // The text says "1 license issued", so this covers the singular wording.
    EXPECT_EQ(r.features[1].issued, 1);
    EXPECT_EQ(r.features[2].name, "bor_view");
    // An uncounted feature is kept, with 0 standing for its missing count.
    EXPECT_EQ(r.features[2].issued, 0);
    EXPECT_EQ(r.features[2].vendor, "");  // two daemons: no guess
    // Three user lines of alf_design and one of bor_mesh; the reservation between them must not
    // become a use.
    ASSERT_EQ(r.uses.size(), 4u);
    // Rows stand in the order of the text. bob is waiting, so his 3 belongs in queued and used
    // stays 0. The last row has "(linger: 1800)" after its start time, which must not be read as a
    // count.
    struct Expect {
        const char *user, *host;
        long used, queued;
        const char* vendor;
    } expected[] = {{"jdoe", "ws1", 1, 0, "alfd"},
                    {"Mary Ann", "ws2", 2, 0, "alfd"},
                    {"bob", "ws3", 0, 3, "alfd"},
                    {"j\xC3\xB6rg", "hpc7", 1, 0, "bord"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.uses[i].user, expected[i].user) << i;
        EXPECT_EQ(r.uses[i].host, expected[i].host) << i;
        EXPECT_EQ(r.uses[i].used, expected[i].used) << i;
        EXPECT_EQ(r.uses[i].queued, expected[i].queued) << i;
        EXPECT_EQ(r.uses[i].vendor, expected[i].vendor) << i;
    }
    EXPECT_EQ(r.uses[3].version, "3.2");  // the feature's version, not the client's
    // One line was seen, although it reserves 2 licenses.
    EXPECT_EQ(r.reservations, 1);
    // The stated number is stored as it stands, even though the user lines of alf_design add up to
    // 1 + 2 = 3.
    EXPECT_EQ(r.statedInUse["alf_design"], 5);
    // operator[] yields 0 for a missing name, so a feature that was not recorded fails here too.
    EXPECT_EQ(r.statedInUse["bor_mesh"], 1);
}

TEST(LmstatParserTest, DownServersAndOtherTextAreNotSnapshots) {
    // The second case has a proper "Users of" line and must still be DOWN because one daemon did
    // not answer. "Users: none" lacks the "Users of " prefix and so proves nothing about the text.
    struct Case {
        const char* text;
        LmstatParser::Status status;
    } cases[] = {
        {"lmstat - Copyright\nFlexible License Manager status on Wed 1/8/2020 09:05\n\n"
         "Error getting status: Cannot connect to license server system. (-15,10:111 "
         "\"Connection refused\")\n",
         LmstatParser::DOWN},
        {"Flexible License Manager status on Wed 1/8/2020 09:05\nVendor daemon status (on x):\n"
         "  alfd: Cannot connect to license server system. (-15,10:146)\nFeature usage info:\n"
         "Users of a:  (Total of 1 license issued;  Total of 0 licenses in use)\n",
         LmstatParser::DOWN},
        {"lmgrd is not running: License server machine is down or not responding.\n",
         LmstatParser::DOWN},
        {"", LmstatParser::NOT_LMSTAT},
        {"just some text\nUsers: none\n", LmstatParser::NOT_LMSTAT},
        {"\x1F\x8B\x08\x00garbage\x00\xFF\n", LmstatParser::NOT_LMSTAT},
    };
    for (const Case& k : cases) EXPECT_EQ(LmstatParser::parse(k.text).status, k.status) << k.text;
}

TEST(LmstatParserTest, StatusTimes) {
    // hhmmss packs the time, so 08:31:07 is 83107, and a time without seconds ends in 00. The
    // refused rows lack a time, leave a range (month 13, hour 24, year 17) or carry extra text.
    struct Case {
        const char* text;
        bool ok;
        int hhmmss;
    } cases[] = {{"Tue 7/4/2017 08:31", true, 83100},
                 {"7/4/2017 8:31:07", true, 83107},
                 {"Tue 7/4/2017", false, 0},
                 {"Tue 13/4/2017 08:31", false, 0},
                 {"Tue 7/4/2017 24:00", false, 0},
                 {"Tue 7/4/17 08:31", false, 0},
                 {"Tue 7/4/2017 08:31 extra", false, 0}};
    for (const Case& k : cases) {
        // Made anew for each case, so values from an earlier row cannot satisfy this one.
        LmstatParser::Result r;
        EXPECT_EQ(LmstatParser::parseStatusTime(k.text, r), k.ok) << k.text;
        // On failure the time fields are not written, so there is nothing to compare.
        if (k.ok) {
            EXPECT_EQ(r.hour * 10000 + r.minute * 100 + r.second, k.hhmmss) << k.text;
        }
    }
}

}  // namespace
}  // namespace Quelto
