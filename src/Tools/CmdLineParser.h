// Turns a command line into an ordered list of CmdLineArguments. The process arguments are
// joined into one line, every word that does not start with a switch character put in
// double quotes, and the line is scanned byte by byte:
//   - a switch character followed by one name character is a short switch ("-c"); its value,
//     if any, is the next token, so "-ab" is the switch a with the value b;
//   - a doubled switch character starts a long switch name ("--verbose"); with
//     AllSwitchesLong a single switch character does too, unless its name character is the
//     last of the line or followed by a space;
//   - a quoted run is one value, quotes removed; an unclosed quote keeps its opening quote;
//   - a switch followed directly by another switch is emitted without a value, and a
//     trailing switch with an empty value.
// The first element is the program name (argv[0]) as a plain value. The settings are
// process-wide and not guarded: change them before parsing, from one thread. Any byte
// string is accepted; nothing is read outside the line.
#ifndef QUELTO_CMDLINEPARSER_H
#define QUELTO_CMDLINEPARSER_H

#include <list>
#include <string>

#include "Tools/CmdLineArgument.h"

namespace Quelto {

class CmdLineParser {
  public:
    static std::string Switches;  // characters that start a switch; "-"
    static std::string Quotes;    // characters that open and close a quoted value; "\"'"
    static bool AllSwitchesLong;  // false

    static void setSwitchMode(bool allLong) { AllSwitchesLong = allLong; }
    static void addSwitch(char c) { Switches += c; }
    static void setSwitches(const std::string& switches) { Switches = switches; }
    static const std::string& getSwitches() { return Switches; }
    static void addQuoteChar(char c) { Quotes += c; }
    static void setQuoteCharacters(const std::string& quotes) { Quotes = quotes; }
    static const std::string& getQuoteCharacters() { return Quotes; }

    // Joins argv[0 .. argc-1] (null entries count as empty words) and parses the line.
    static void parse(int argc, char** argv, std::list<CmdLineArgument>& out);
    // Appends the arguments of one line to out, in the order found.
    static void parse(const std::string& line, std::list<CmdLineArgument>& out);

    // True if any element has that name.
    static bool hasSwitch(const std::list<CmdLineArgument>& args, const std::string& name);
    // Copies the value of the first element with that name; false (value untouched) if none.
    static bool getSwitchValue(const std::list<CmdLineArgument>& args, const std::string& name,
                               std::string& value);
    // As getSwitchValue, and removes that element.
    static bool getAndRemoveSwitchValue(std::list<CmdLineArgument>& args, const std::string& name,
                                        std::string& value);
    // Removes the first element with that name; false if there is none.
    static bool hasSwitchRemove(std::list<CmdLineArgument>& args, const std::string& name);
};

}  // namespace Quelto

#endif
