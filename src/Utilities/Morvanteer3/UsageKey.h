// UsageKey: the four names a usage key is made of (feature, vendor, user, host), kept
// instead of the key's text by what lives as long as a key does, so that making one copies
// four names and allocates nothing. The text (the names joined by ";") is built only where
// key order is asked for.
#ifndef QUELTO_USAGEKEY_H
#define QUELTO_USAGEKEY_H

#include <string>

#include "Tools/Name.h"
#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

class UsageKey {
  public:
    UsageKey() = default;
    // The key of an event's usage, as its names are now.
    template <class Event>
    static UsageKey of(const Event& e) {
        return UsageKey(e.feature, e.vendor, e.user, e.host);
    }

    // feature ";" vendor ";" user ";" host: the same text as Event::usageKey.
    std::string text() const;
    // Equal for two keys exactly when their texts are equal.
    UsageId id() const { return UsageId::of(feature, vendor, user, host); }

  private:
    UsageKey(const Name& f, const Name& v, const Name& u, const Name& h)
        : feature(f), vendor(v), user(u), host(h) {}

    Name feature, vendor, user, host;
};

}  // namespace Quelto

#endif
