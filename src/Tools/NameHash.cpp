/*
 * Xors each byte into a running value, then multiplies, letting overflow wrap.
 */
#include "Tools/NameHash.h"

namespace Quelto {

uint32_t NameHash::fnv1a32(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    // Unsigned, so 0xff is xored as 255, not sign-extended.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

uint64_t NameHash::fnv1a64(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace Quelto
