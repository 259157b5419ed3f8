/*
 * Turns the program's arguments into a mode, flags, a configuration file name, a product selection
 * and two dates, or into one message saying why they are refused. Both constructors hand a word
 * list to read(), which walks it from left to right and stops at the first refusal. What depends
 * on the whole line, the clash of the two selections and the number of dates, is judged after the
 * walk. A refused line may leave the mode, flags or file name already set, so ok() has to be asked
 * before those are used.
 */
#include "Utilities/Morvanteer3/CommandLine.h"

#include "Utilities/Morvanteer3/ProductState.h"

namespace Quelto {

namespace {

// Counting from 1 leaves out the program name, so an argc of 0 or 1 gives no words. A null entry
// becomes an empty word, because a std::string cannot be built from null.
std::vector<std::string> wordsOf(int argc, const char* const* argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
    return words;
}

}  // namespace

CommandLine::CommandLine(int argc, const char* const* argv) { read(wordsOf(argc, argv)); }

CommandLine::CommandLine(const std::vector<std::string>& words) { read(words); }

void CommandLine::read(const std::vector<std::string>& words) {
    if (words.size() == 1 && words[0] == "--help") {
        chosen = Mode::HELP;
        return;
    }
    if (words.size() == 1 && words[0] == "--version") {
        chosen = Mode::VERSION;
        return;
    }
    std::vector<std::string> dates;
    bool confSeen = false;
    bool shardSeen = false;
    uint32_t shardIndex = 0, shardCount = 0;
    std::vector<std::string> named;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" or an empty word is no option and lands among the dates.
        const bool option = word.size() > 1 && word[0] == '-';
        if (option && (!dates.empty() || confSeen) && word != "-c") {
            // Options belong before "-c" and the dates.
            problem = "option \"" + word + "\" must come before \"-c\" and the dates";
            return;
        }
        if (word == "-v") {
            talk = true;
        } else if (word == "--check") {
            chosen = Mode::CHECK;
        } else if (word == "-c") {
            if (confSeen) {
                problem = "\"-c\" given twice";
                return;
            }
            if (!dates.empty()) {
                problem = "\"-c\" must come before the dates, not after \"" + dates.back() + "\"";
                return;
            }
            // A non-empty word is taken as the name even when it starts with "-". An empty one is
            // refused because an empty confFile() means that "-c" was absent.
            if (i + 1 >= words.size() || words[i + 1].empty()) {
                problem = "\"-c\" needs a configuration file name";
                return;
            }
            conf = words[++i];
            confSeen = true;
        } else if (word == "--shard") {
            if (shardSeen) {
                problem = "\"--shard\" given twice";
                return;
            }
            if (i + 1 >= words.size() ||
                !ProductSelection::parseShard(words[i + 1], shardIndex, shardCount)) {
                problem = "\"--shard\" needs I/N with 1 <= I <= N <= " +
                          std::to_string(ProductSelection::MaxShards) +
                          (i + 1 < words.size() ? ", not \"" + words[i + 1] + "\"" : "");
                return;
            }
            // Steps over I/N, which the next round would otherwise take for a date.
            ++i;
            shardSeen = true;
        } else if (word == "--product") {
            if (i + 1 >= words.size() || !ProductState::isValidProduct(words[i + 1])) {
                problem = "\"--product\" needs a product name";
                if (i + 1 < words.size()) problem += ", not \"" + words[i + 1] + "\"";
                return;
            }
            named.push_back(words[++i]);
        } else if (word == "--help" || word == "--version") {
            problem = "\"" + word + "\" must stand alone";
            return;
        } else if (option) {
            problem = "unknown option \"" + word + "\"";
            return;
        } else {
            dates.push_back(word);
        }
    }
    // Tested after the walk, so the order of the two options makes no difference.
    if (shardSeen && !named.empty()) {
        problem = "\"--product\" and \"--shard\" exclude each other";
        return;
    }
    if (shardSeen) products = ProductSelection::shard(shardIndex, shardCount);
    if (!named.empty()) products = ProductSelection::named(named);
    // The surplus word is found by index: "D1 D2 D3" wants 2 and names dates[2], which is D3,
    // while "--check D1" wants 0 and names dates[0].
    const size_t wanted = chosen == Mode::CHECK ? 0 : 2;
    if (dates.size() > wanted) {
        problem = "extra argument \"" + dates[wanted] + "\"";
        return;
    }
    if (dates.size() < wanted) {
        problem = dates.empty() ? "the start and end dates are missing" : "the end date is missing";
        return;
    }
    if (wanted == 2) {
        first = dates[0];
        last = dates[1];
    }
}

}  // namespace Quelto
