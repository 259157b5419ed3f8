/*
 * Checks rule parsing, the dates that rules give and the choice between the program's own period
 * and the host's flag. The tests call the static DSTRule members directly with instants written in
 * UTC; as the settings are process-wide, the fixture's destructor puts them back.
 */
#include "Time/DSTRule.h"

#include <gtest/gtest.h>

#include "Exception/TimeException.h"
#include "Time/TimeTestZone.h"

namespace Quelto {
namespace {

// Restores the process-wide daylight-saving settings after each test.
class DSTRuleTest : public ::testing::Test {
  protected:
    // Setting fixed bounds also leaves rule mode, so the rules a test has set are no longer
    // consulted.
    ~DSTRuleTest() override {
        DSTRule::setDST(DateTime::NoZone);
        DSTRule::setDSTStart(DateTime());
        DSTRule::setDSTEnd(DateTime());
    }
    TimeTestZone zone{"UTC"};
};

// The texts used here end in "Z", so the instants do not depend on the zone in force.
DateTime at(const char* text) { return DateTime(std::string(text)); }

// The expected values are hour, minute, month, weekday and week. The third case mixes tabs and
// repeated blanks and leaves the colon out of the time.
TEST_F(DSTRuleTest, ParsesRules) {
    const struct {
        const char* text;
        DSTRuleT rule;
    } cases[] = {
        {"last sun mar 01:00", {1, 0, 3, 6, 5}},
        {"first mon jan 23:59", {23, 59, 1, 0, 1}},
        {"  second   tue\tfeb  0130  ", {1, 30, 2, 1, 2}},
        {"third wed dec 00:00", {0, 0, 12, 2, 3}},
        {"fourth sat oct 12:30", {12, 30, 10, 5, 4}},
    };
    for (const auto& c : cases) {
        const DSTRuleT r = DSTRule::parseDSTRule(c.text);
        EXPECT_EQ(r.hour, c.rule.hour) << c.text;
        EXPECT_EQ(r.minute, c.rule.minute) << c.text;
        EXPECT_EQ(r.month, c.rule.month) << c.text;
        EXPECT_EQ(r.weekday, c.rule.weekday) << c.text;
        EXPECT_EQ(r.week, c.rule.week) << c.text;
    }
}

// Texts with two mistakes pin down the order of the checks: "fifth xyz Mar 01:00" must report the
// month, which fails for its capital letter. "lastsunmar01:00:00" is long enough but has no
// separate words.
TEST_F(DSTRuleTest, RejectsBadRules) {
    const struct {
        const char* text;
        const char* detail;
    } cases[] = {
        {"", "Invalid rule"},
        {"last sun mar", "Invalid rule"},
        {"last sun mar ", "Invalid rule"},
        {"last sun mar 1", "Invalid rule"},
        {"lastsunmar01:00:00", "Invalid rule"},
        {"last sun xyz 01:00", "Illegal month in rule"},
        {"fifth xyz Mar 01:00", "Illegal month in rule"},
        {"last sun mar 1x:00", "Illegal time of day in rule"},
        {"last sun mar 01:00 extra", "Illegal time of day in rule"},
        {"last xyz mar 01:00", "Illegal day of week in rule"},
        {"fifth xyz mar 01:00", "Illegal day of week in rule"},
        {"fifth sun mar 01:00", "Illegal week day of month in rule"},
    };
    for (const auto& c : cases) {
        try {
            DSTRule::parseDSTRule(c.text);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const TimeException& e) {
            EXPECT_EQ(e.getCode(), TimeException::TM_INPUT) << c.text;
            EXPECT_EQ(e.getDescription(), c.detail) << c.text;
        }
    }
}

// Only the year of the second text matters. February 2004 has 29 days and ends on a Sunday, so its
// last Saturday is the 28th; the rule for March 2038 lies past the largest instant and is capped.
TEST_F(DSTRuleTest, RuleDates) {
    const struct {
        const char* rule;
        const char* inYear;
        const char* expected;
    } cases[] = {
        {"last sun mar 01:00", "2004-06-01T00:00:00Z", "2004-03-28T01:00:00Z"},
        {"last sun oct 01:00", "2004-06-01T00:00:00Z", "2004-10-31T01:00:00Z"},
        {"first mon jan 00:00", "2004-06-01T00:00:00Z", "2004-01-05T00:00:00Z"},
        {"fourth fri feb 06:15", "2004-06-01T00:00:00Z", "2004-02-27T06:15:00Z"},
        {"first thu jan 00:00", "1970-06-01T00:00:00Z", "1970-01-01T00:00:00Z"},
        {"last sat feb 00:00", "2004-01-01T00:00:00Z", "2004-02-28T00:00:00Z"},
        {"last sun mar 01:00", "2038-01-01T00:00:00Z", "2038-01-19T03:14:07Z"},
    };
    for (const auto& c : cases) {
        const DateTime d = DSTRule::getDSTDate(at(c.inYear), DSTRule::parseDSTRule(c.rule));
        EXPECT_EQ(d.toString(true, false, false), c.expected) << c.rule;
    }
}

// The bounds themselves lie outside the period: at 01:00:00 on 28 March the result is 0, one
// second later it is 60.
TEST_F(DSTRuleTest, OwnPeriod) {
    DSTRule::setDST(60);
    DSTRule::setDSTStart(std::string("last sun mar 01:00"));
    DSTRule::setDSTEnd(std::string("last sun oct 01:00"));
    const struct {
        const char* when;
        int expected;
    } rules[] = {{"2004-07-01T00:00:00Z", 60},
                 {"2004-12-01T00:00:00Z", 0},
                 {"2004-03-28T01:00:00Z", 0},
                 {"2004-03-28T01:00:01Z", 60}};
    for (const auto& c : rules) EXPECT_EQ(DSTRule::getDST(at(c.when)), c.expected) << c.when;

    // A fixed period across the new year.
    DSTRule::setDSTStart(at("2004-10-01T00:00:00Z"));
    // With this call both bounds are fixed and the start lies after the end, so winter is inside
    // and June is outside.
    DSTRule::setDSTEnd(at("2004-04-01T00:00:00Z"));
    EXPECT_EQ(DSTRule::getDST(at("2004-12-01T00:00:00Z")), 60);
    EXPECT_EQ(DSTRule::getDST(at("2004-02-01T00:00:00Z")), 60);
    EXPECT_EQ(DSTRule::getDST(at("2004-06-01T00:00:00Z")), 0);
    // A fixed bound is returned unchanged, whatever year is asked about.
    EXPECT_TRUE(DSTRule::getStart(at("2010-01-01T00:00:00Z")) == at("2004-10-01T00:00:00Z"));
}

TEST_F(DSTRuleTest, HostFlagWithoutOwnOffset) {
    TimeTestZone oslo("Europe/Oslo");
    // With no offset set the result is the host's flag, 1 or 0, and not a number of minutes.
    EXPECT_EQ(DSTRule::getDST(at("2004-07-01T00:00:00Z")), 1);
    EXPECT_EQ(DSTRule::getDST(at("2004-01-01T00:00:00Z")), 0);
}

}  // namespace
}  // namespace Quelto
