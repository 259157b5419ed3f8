/*
 * Checks how a command line, given as a word vector or as one string, becomes a list of name/value
 * pairs in which a plain word has an empty name. Tables of inputs pass through two helpers that
 * call the parser and flatten its list, so one comparison covers names, values and order. Switch
 * characters, quote characters and the long-switch mode are process-wide, so tests that change
 * them rely on the fixture to put them back.
 */
#include "Tools/CmdLineParser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Quelto;

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

Pairs toPairs(const std::list<CmdLineArgument>& args) {
    Pairs out;
    for (const CmdLineArgument& a : args) out.emplace_back(a.name, a.value);
    return out;
}

// Takes the words by value because argv needs writable char pointers into them. For an empty word,
// &w[0] is the address of its terminating NUL, so it arrives as "" and not as null.
Pairs parseWords(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    std::list<CmdLineArgument> out;
    CmdLineParser::parse(static_cast<int>(argv.size()), argv.data(), out);
    return toPairs(out);
}

Pairs parseLine(const std::string& line) {
    std::list<CmdLineArgument> out;
    CmdLineParser::parse(line, out);
    return toPairs(out);
}

// Restores the process-wide settings after each test.
class CmdLineParserTest : public ::testing::Test {
  protected:
    // These values must match the defaults that DefaultsAndSettings expects, or that test would
    // depend on the order of the run.
    void TearDown() override {
        CmdLineParser::setSwitches("-");
        CmdLineParser::setQuoteCharacters("\"'");
        CmdLineParser::setSwitchMode(false);
    }
};

}  // namespace

TEST_F(CmdLineParserTest, DefaultsAndSettings) {
    EXPECT_EQ(CmdLineParser::getSwitches(), "-");
    EXPECT_EQ(CmdLineParser::getQuoteCharacters(), "\"'");
    EXPECT_FALSE(CmdLineParser::AllSwitchesLong);
    CmdLineParser::addSwitch('/');
    CmdLineParser::addQuoteChar('`');
    EXPECT_EQ(CmdLineParser::getSwitches(), "-/");
    EXPECT_EQ(CmdLineParser::getQuoteCharacters(), "\"'`");
}

// A switch takes the next word as its value unless that word is a switch too: -a -b v gives a an
// empty value and b the value v. With allLong false, -ab is switch a with value b; with it true,
// ab is the whole name. Words are not split further, so "my file" stays in one piece.
TEST_F(CmdLineParserTest, ProcessArguments) {
    struct Case {
        std::vector<std::string> words;
        bool allLong;
        Pairs want;
    } cases[] = {
        {{"nesk", "-c", "/tmp/x.conf", "2003-01-05", "2003-01-07"},
         false,
         {{"", "nesk"}, {"c", "/tmp/x.conf"}, {"", "2003-01-05"}, {"", "2003-01-07"}}},
        {{"nesk", "my file"}, false, {{"", "nesk"}, {"", "my file"}}},
        {{"nesk", "-c", "my file"}, false, {{"", "nesk"}, {"c", "my file"}}},
        {{"nesk", "--verbose", "3"}, false, {{"", "nesk"}, {"verbose", "3"}}},
        {{"nesk", "-ab"}, false, {{"", "nesk"}, {"a", "b"}}},
        {{"nesk", "-ab"}, true, {{"", "nesk"}, {"ab", ""}}},
        {{"nesk", "-ab", "v"}, true, {{"", "nesk"}, {"ab", "v"}}},
        {{"nesk", "-a"}, true, {{"", "nesk"}, {"a", ""}}},
        {{"nesk", "-x"}, false, {{"", "nesk"}, {"x", ""}}},
        {{"nesk", ""}, false, {{"", "nesk"}, {"", ""}}},
        {{"nesk", "", "-c", ""}, false, {{"", "nesk"}, {"", ""}, {"c", ""}}},
        {{"nesk", "-a", "-b", "v"}, false, {{"", "nesk"}, {"a", ""}, {"b", "v"}}},
        {{"nesk", "--long", "-b"}, false, {{"", "nesk"}, {"long", ""}, {"b", ""}}},
        {{"nesk", "-"}, false, {{"", "nesk"}, {"", "-"}}},
        {{"nesk", "it's"}, false, {{"", "nesk"}, {"", "it's"}}},
        {{}, false, {}},
    };
    for (const Case& c : cases) {
        // Set for each case, since the mode would otherwise carry over from the case before.
        CmdLineParser::setSwitchMode(c.allLong);
        EXPECT_EQ(parseWords(c.words), c.want)
            << ::testing::PrintToString(c.words) << " long " << c.allLong;
    }
}

// Here the parser splits the text itself: blanks separate tokens and quotes group them, so -c 'a
// b' c gives c the value "a b" and leaves the last c a plain word. An opening quote also ends a
// plain token, as in x'y z'.
TEST_F(CmdLineParserTest, Lines) {
    struct Case {
        std::string line;
        Pairs want;
    } cases[] = {
        {"", {}},
        {"   \t\r\n", {}},
        {"a b", {{"", "a"}, {"", "b"}}},
        {"-c x", {{"c", "x"}}},
        {"-c 'a b' c", {{"c", "a b"}, {"", "c"}}},
        {"x'y z'", {{"", "x"}, {"", "y z"}}},
        {"'abc", {{"", "'abc"}}},  // unclosed quote keeps its opening quote
        {"-c 'abc", {{"c", "'abc"}}},
        {"\"a'b\"", {{"", "a'b"}}},
        {"a-b", {{"", "a"}, {"b", ""}}},  // a switch character ends a plain token
        {"--", {}},                       // a long switch with no name
        {"-- x", {{"", "x"}}},
        {"--name", {{"name", ""}}},
        {"-c", {{"c", ""}}},
        {"-c -d", {{"c", ""}, {"d", ""}}},
        {"-c --", {{"c", ""}}},
        {"\x80\xff -\x80", {{"", "\x80\xff"}, {"\x80", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLine(c.line), c.want) << "line '" << c.line << "'";
    }
}

TEST_F(CmdLineParserTest, CustomSwitchAndQuoteCharacters) {
    CmdLineParser::setSwitches("/");
    CmdLineParser::setQuoteCharacters("`");
    // The new sets replace the old ones, so - and " are now ordinary characters and stay in the
    // text.
    EXPECT_EQ(parseLine("/c `a b` -x \"y"), (Pairs{{"c", "a b"}, {"", "-x"}, {"", "\"y"}}));
    // A pending switch is completed by whichever switch character comes next.
    EXPECT_EQ(parseLine("/a /b v"), (Pairs{{"a", ""}, {"b", "v"}}));
    CmdLineParser::setSwitches("");
    EXPECT_EQ(parseLine("-c x"), (Pairs{{"", "-c"}, {"", "x"}}));
}

// Switch c is in the list twice, to show that look-ups use the first match and that a removal
// takes out one entry per call.
TEST_F(CmdLineParserTest, LookUps) {
    std::list<CmdLineArgument> args = {{"", "nesk"}, {"c", "one"}, {"v", ""}, {"c", "two"}};
    std::string value = "untouched";

    EXPECT_TRUE(CmdLineParser::hasSwitch(args, "c"));
    EXPECT_TRUE(CmdLineParser::hasSwitch(args, ""));
    EXPECT_FALSE(CmdLineParser::hasSwitch(args, "C"));

    // A miss leaves value alone, while a switch with an empty value succeeds and overwrites it, so
    // only the result tells the two apart.
    EXPECT_FALSE(CmdLineParser::getSwitchValue(args, "x", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(CmdLineParser::getSwitchValue(args, "v", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(CmdLineParser::getSwitchValue(args, "c", value));
    EXPECT_EQ(value, "one");
    EXPECT_EQ(args.size(), 4u);

    EXPECT_TRUE(CmdLineParser::getAndRemoveSwitchValue(args, "c", value));
    EXPECT_EQ(value, "one");
    EXPECT_TRUE(CmdLineParser::getAndRemoveSwitchValue(args, "c", value));
    EXPECT_EQ(value, "two");
    value = "kept";
    EXPECT_FALSE(CmdLineParser::getAndRemoveSwitchValue(args, "c", value));
    EXPECT_EQ(value, "kept");

    EXPECT_TRUE(CmdLineParser::hasSwitchRemove(args, "v"));
    EXPECT_FALSE(CmdLineParser::hasSwitchRemove(args, "v"));
    EXPECT_EQ(toPairs(args), (Pairs{{"", "nesk"}}));
}

// The list is not cleared first, so a caller that reuses one keeps its earlier entries.
TEST_F(CmdLineParserTest, ParseAppendsToTheList) {
    std::list<CmdLineArgument> out = {{"k", "v"}};
    CmdLineParser::parse("-c x", out);
    EXPECT_EQ(toPairs(out), (Pairs{{"k", "v"}, {"c", "x"}}));
}

TEST_F(CmdLineParserTest, NullArgumentVectorEntriesAreEmptyWords) {
    char name[] = "nesk";
    // The null lies inside the counted range, not after it as the usual terminator.
    char* argv[] = {name, nullptr};
    std::list<CmdLineArgument> out;
    CmdLineParser::parse(2, argv, out);
    EXPECT_EQ(toPairs(out), (Pairs{{"", "nesk"}, {"", ""}}));
}
