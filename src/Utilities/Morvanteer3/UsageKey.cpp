/*
 * Joins a key's four names into one text, where an empty name still keeps its separator.
 */
#include "Utilities/Morvanteer3/UsageKey.h"

namespace Quelto {

std::string UsageKey::text() const {
    const std::string& f = feature.str();
    const std::string& v = vendor.str();
    const std::string& u = user.str();
    const std::string& h = host.str();
    std::string key;
    // The 3 counts the separators, so the appends need no reallocation.
    key.reserve(f.size() + v.size() + u.size() + h.size() + 3);
    key.append(f).append(1, ';').append(v).append(1, ';').append(u).append(1, ';').append(h);
    return key;
}

}  // namespace Quelto
