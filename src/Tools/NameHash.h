// NameHash: the FNV-1a hashes of a name's bytes, 32 and 64 bits. The values are part of how
// products are spread over shards (documented in nesk(1)), so they never change with the
// platform, the compiler or the standard library: only the bytes of the name count.
#ifndef QUELTO_NAMEHASH_H
#define QUELTO_NAMEHASH_H

#include <cstdint>
#include <string>

namespace Quelto {

class NameHash {
  public:
    static uint32_t fnv1a32(const std::string& bytes);
    static uint64_t fnv1a64(const std::string& bytes);
};

}  // namespace Quelto

#endif
