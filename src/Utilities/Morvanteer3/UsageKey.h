// UsageKey: the four names a usage key is made of (feature, vendor, user, host), kept
// instead of the key's text by what lives as long as a key does, so that making one copies
// four names and allocates nothing. The text (the names joined by ";") is built only where
// key order is asked for.
#ifndef QUELTO_USAGEKEY_H
#define QUELTO_USAGEKEY_H

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

    // Puts items in the order of their keys' texts (byte by byte), keyOf(item) giving an
    // item's key; each text is built once, not at every comparison.
    template <class T, class KeyOf>
    static void sortByText(std::vector<T*>& items, KeyOf keyOf) {
        std::vector<std::pair<std::string, T*>> keyed;
        keyed.reserve(items.size());
        for (T* item : items) keyed.emplace_back(keyOf(*item).text(), item);
        std::sort(keyed.begin(), keyed.end(),
                  [](const std::pair<std::string, T*>& a, const std::pair<std::string, T*>& b) {
                      return a.first < b.first;
                  });
        for (std::size_t i = 0; i < keyed.size(); ++i) items[i] = keyed[i].second;
    }

  private:
    UsageKey(const Name& f, const Name& v, const Name& u, const Name& h)
        : feature(f), vendor(v), user(u), host(h) {}

    Name feature, vendor, user, host;
};

}  // namespace Quelto

#endif
