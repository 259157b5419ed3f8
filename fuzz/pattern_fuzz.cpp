// Splits the input at its first NUL byte into a wildcard pattern and a text and matches
// them both ways round, checking that patterns without wildcards compare exactly. A hang
// here is a matcher loop that fails to end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Tools/StringTools.h"

using namespace Quelto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\0');
    std::string pattern = input.substr(0, cut);
    std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    bool match = StringTools::patternMatch(pattern, text);
    StringTools::patternMatch(text, pattern);
    StringTools::patternIMatch(pattern, text);

    if (pattern.find_first_of("*?") == std::string::npos) {
        if (match != (!text.empty() && pattern == text)) __builtin_trap();
    }
    if (pattern.size() == 1 && pattern[0] == '*' && !match) __builtin_trap();
    return 0;
}
