// Feeds arbitrary bytes to the command-line parser (as one line, and as an argument vector
// cut at NUL bytes) and to the quote-aware string tools, checking that the splitting
// operations only ever cut the text apart.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "Tools/CmdLineParser.h"
#include "Tools/StringTools.h"

using namespace Quelto;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The first byte picks the switch mode, so both scanner paths are explored.
    CmdLineParser::setSwitchMode(size > 0 && (data[0] & 1));
    std::list<CmdLineArgument> args;
    CmdLineParser::parse(input, args);
    for (const CmdLineArgument& a : args) {
        check(a.name.size() <= size && a.value.size() <= size);
    }

    std::vector<std::string> words;
    size_t from = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || input[i] == '\0') {
            words.push_back(input.substr(from, i - from));
            from = i + 1;
        }
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    std::list<CmdLineArgument> fromArgv;
    CmdLineParser::parse(static_cast<int>(argv.size()), argv.data(), fromArgv);
    for (const CmdLineArgument& a : fromArgv) {
        check(a.name.size() + a.value.size() <= size + 2 * words.size());
    }
    CmdLineParser::setSwitchMode(false);

    std::string rest = input;
    std::string head = StringTools::splitQuote(rest, size > 1 && (data[1] & 1));
    check(head + rest == input);

    rest = input;
    head = StringTools::split(rest, ',');
    check(head == input || head + "," + rest == input);

    std::vector<std::string> pieces;
    StringTools::split(input, ' ', pieces, size > 2 ? data[2] % 5 : 0);
    size_t total = 0;
    for (const std::string& p : pieces) total += p.size();
    check(total <= size);

    std::string unquoted = input;
    StringTools::unQuote(unquoted);
    check(unquoted == input || unquoted.size() + 2 == size || (size == 1 && unquoted.empty()));

    std::string trimmed = input;
    unsigned removed = StringTools::trim(trimmed);
    check(trimmed.size() + removed == size);
    return 0;
}
