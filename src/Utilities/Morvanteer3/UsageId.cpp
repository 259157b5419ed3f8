/*
 * Maps four names, or a key's text, to interned pointers; both routes must choose the whole-text
 * form for the same keys, or equal keys would get different ids.
 */
#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

UsageId UsageId::of(const Name& feature, const Name& vendor, const Name& user, const Name& host) {
    UsageId id;
    if (feature.holdsSemicolon() || vendor.holdsSemicolon() || user.holdsSemicolon() ||
        host.holdsSemicolon()) {
        // "a;b", "c", "u", "h" and "a", "b;c", "u", "h" both join to "a;b;c;u;h", so they share
        // one id.
        id.part[0] = Name(feature + ";" + vendor + ";" + user + ";" + host).id();
        return id;
    }
    id.part[0] = feature.id();
    id.part[1] = vendor.id();
    id.part[2] = user.id();
    id.part[3] = host.id();
    return id;
}

UsageId UsageId::ofKey(const std::string& key) {
    UsageId id;
    size_t cut[3];
    size_t found = 0;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] != ';') continue;
        // A fourth ";" means the split is ambiguous.
        if (found == 3) {
            id.part[0] = Name(key).id();
            return id;
        }
        cut[found++] = i;
    }
    if (found < 3) {
        // Not a key of four names; still a distinct identity of its own.
        id.part[0] = Name(key).id();
        return id;
    }
    id.part[0] = Name(key.substr(0, cut[0])).id();
    // In "f;v;u;h" the cuts are 1, 3 and 5, so this takes one character from index 2.
    id.part[1] = Name(key.substr(cut[0] + 1, cut[1] - cut[0] - 1)).id();
    id.part[2] = Name(key.substr(cut[1] + 1, cut[2] - cut[1] - 1)).id();
    id.part[3] = Name(key.substr(cut[2] + 1)).id();
    return id;
}

}  // namespace Quelto
