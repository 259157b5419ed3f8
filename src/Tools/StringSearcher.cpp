#include "Tools/StringSearcher.h"

#include <algorithm>
#include <cstdint>

namespace Quelto {

StringSearcher::~StringSearcher() = default;

unsigned StringSearcher::limitOf(const std::string& text, unsigned pos, unsigned maxLen) {
    // Positions are 32-bit; a longer text is searched only up to MaxPos - 1.
    uint64_t end = static_cast<uint64_t>(pos) + maxLen;
    end = std::min<uint64_t>(end, text.size());
    end = std::min<uint64_t>(end, MaxPos - 1);
    return static_cast<unsigned>(end);
}

}  // namespace Quelto
