// UsageId: the identity of an event's usage key (feature ";" vendor ";" user ";" host),
// found without building the key's text. Two ids are equal exactly when the two keys are
// equal texts: when no name holds ";" the key splits only one way, so the id is the four
// interned names; otherwise it is the interned text of the whole key (such a key has more
// than three ";", so it can never equal a key of the first kind).
#ifndef QUELTO_USAGEID_H
#define QUELTO_USAGEID_H

#include <cstddef>
#include <functional>
#include <string>

#include "Tools/Name.h"

namespace Quelto {

class UsageId {
  public:
    UsageId() : part{nullptr, nullptr, nullptr, nullptr} {}
    // The id of the usage key of these four names.
    static UsageId of(const Name& feature, const Name& vendor, const Name& user, const Name& host);
    // The id of an event's usage key.
    template <class Event>
    static UsageId of(const Event& e) {
        return of(e.feature, e.vendor, e.user, e.host);
    }
    // The id of a usage key given as text.
    static UsageId ofKey(const std::string& key);

    bool operator==(const UsageId& o) const {
        return part[0] == o.part[0] && part[1] == o.part[1] && part[2] == o.part[2] &&
               part[3] == o.part[3];
    }
    bool operator!=(const UsageId& o) const { return !(*this == o); }

    struct Hash {
        std::size_t operator()(const UsageId& id) const {
            std::size_t h = 0;
            for (const void* p : id.part)
                h = (h ^ reinterpret_cast<std::size_t>(p)) * 0x9E3779B97F4A7C15ULL;
            return h ^ (h >> 29);
        }
    };

  private:
    const void* part[4];
};

}  // namespace Quelto

#endif
