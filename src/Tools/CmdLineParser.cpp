/*
 * Scans a command line in one pass into name and value pairs, and looks up or removes entries in
 * the resulting list. The argc form only rebuilds a line and hands it to the scanner, so both
 * forms follow the same rules. A switch name waits in arg until a value, another switch or the end
 * of the line completes it. The lookups search from the front and act on the first match.
 */
#include "Tools/CmdLineParser.h"

#include <algorithm>

namespace Quelto {

std::string CmdLineParser::Switches = "-";
std::string CmdLineParser::Quotes = "\"'";
bool CmdLineParser::AllSwitchesLong = false;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isIn(const std::string& set, char c) { return set.find(c) != std::string::npos; }

}  // namespace

void CmdLineParser::parse(int argc, char** argv, std::list<CmdLineArgument>& out) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const char* word = argv ? argv[i] : nullptr;
        if (!word) word = "";
        if (i > 0) line += ' ';
        // Quotes keep blanks inside a word together, and an empty word becomes a quote pair that
        // still yields an empty value. This relies on Quotes containing the double quote.
        if (word[0] == '\0' || !isIn(Switches, word[0])) {
            line += '"';
            line += word;
            line += '"';
        } else {
            line += word;
        }
    }
    parse(line, out);
}

// While between is set, no token has begun; otherwise start marks where the current one did. For
// "-c 5" the name c is stored and between set again, the blank is skipped, and 5 becomes the value
// emitted with that name.
void CmdLineParser::parse(const std::string& line, std::list<CmdLineArgument>& out) {
    CmdLineArgument arg;
    bool quoteOpen = false;
    char quote = '\0';
    size_t start = 0;
    bool inName = false;
    bool between = true;
    // Clearing both fields keeps a finished switch's name from sticking to the next plain value.
    auto emit = [&]() {
        out.push_back(arg);
        arg.name.clear();
        arg.value.clear();
    };
    auto isSwitch = [](char c) { return !Switches.empty() && isIn(Switches, c); };

    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
        char c = line[i];
        if (between) {
            if (isBlank(c)) continue;
            // A switch that got no value is complete when the next switch begins.
            if (isSwitch(c) && !arg.name.empty()) emit();
            start = i;
            between = false;
        }
        if (quoteOpen) {
            // Only the character that opened the run closes it, so the other kind of quote may
            // appear inside.
            if (c != quote) continue;
            arg.value = line.substr(start + 1, i - start - 1);
            emit();
            quoteOpen = false;
            between = true;
            continue;
        }
        if (inName && isBlank(c)) {
            arg.name = line.substr(start, i - start);
            inName = false;
            between = true;
            continue;
        }
        if (isBlank(c) && i > start) {
            arg.value = line.substr(start, i - start);
            emit();
            between = true;
            continue;
        }
        if (isIn(Quotes, c)) {
            // Text directly before a quote is a value of its own: ab"c d" gives ab, then c d.
            if (start != i) {
                arg.value = line.substr(start, i - start);
                emit();
            }
            start = i;
            quoteOpen = true;
            quote = c;
            continue;
        }
        if (isSwitch(c)) {
            if (start != i) {
                arg.value = line.substr(start, i - start);
                emit();
            }
            ++i;
            // No name character follows. When this character began the token, start still points
            // at it and the code after the loop emits it as a plain value.
            if (i >= n) continue;
            if (line[i] == c) {
                inName = true;
                start = i + 1;
                continue;
            }
            if (AllSwitchesLong && i + 1 < n && line[i + 1] != ' ') {
                start = i;
                inName = true;
                continue;
            }
            arg.name.assign(1, line[i]);
            between = true;
            continue;
        }
    }
    // Finishes what the end of the line cut short: a long name or a value still being read, or
    // else a stored switch name still waiting for its value.
    if (start < n && !between) {
        if (inName) {
            arg.name = line.substr(start);
        } else {
            arg.value = line.substr(start);
        }
        emit();
    } else if (!arg.name.empty()) {
        emit();
    }
}

bool CmdLineParser::hasSwitch(const std::list<CmdLineArgument>& args, const std::string& name) {
    return std::any_of(args.begin(), args.end(),
                       [&](const CmdLineArgument& a) { return a.name == name; });
}

// Plain values carry an empty name, so searching for an empty name finds the first of them.
bool CmdLineParser::getSwitchValue(const std::list<CmdLineArgument>& args, const std::string& name,
                                   std::string& value) {
    for (const CmdLineArgument& a : args) {
        if (a.name == name) {
            value = a.value;
            return true;
        }
    }
    return false;
}

bool CmdLineParser::getAndRemoveSwitchValue(std::list<CmdLineArgument>& args,
                                            const std::string& name, std::string& value) {
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (it->name == name) {
            value = it->value;
            // The value is copied before this line because erasing destroys the element; returning
            // at once avoids stepping the invalid iterator.
            args.erase(it);
            return true;
        }
    }
    return false;
}

// One call removes one occurrence, so a repeated switch needs a call for each.
bool CmdLineParser::hasSwitchRemove(std::list<CmdLineArgument>& args, const std::string& name) {
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (it->name == name) {
            args.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace Quelto
