#include "Utilities/Morvanteer3/ProductState.h"

#include "Utilities/Morvanteer3/UsageId.h"

namespace Quelto {

ProductState::ProductState(const std::string& name)
    : name(name),
      noValidEvents(false),
      nextGmtMidnight(0),
      nextLocalMidnight(0),
      lastPollStart(0),
      lastPollEnd(0),
      pollNumber(0),
      usageKeys(0) {}

void ProductState::updateKnown(Event& event, FeatureIndex* index) {
    if (event.feature.empty()) return;
    EventMap& known = knownFeatures;
    // Equal ids exactly when the keys "feature;vendor" are equal texts.
    const UsageId id = index ? UsageId::of(event.feature, event.vendor, Name(), Name()) : UsageId();
    EventMap::iterator* indexed = index ? index->find(id) : nullptr;
    EventMap::iterator it;
    if (indexed) {
        it = *indexed;
    } else {
        // The feature key is built in one buffer kept from call to call.
        static std::string key;
        key.assign(event.feature).append(1, ';').append(event.vendor);
        it = known.find(key);
        if (it == known.end()) {
            Event k = event;
            k.user.clear();
            k.host.clear();
            k.used = 0;
            k.queued = 0;
            it = known.insert(std::make_pair(key, k)).first;
            if (index) (*index)[id] = it;
            return;
        }
        if (index) (*index)[id] = it;
    }
    Event& k = it->second;
    if (event.version.empty())
        event.version = k.version;
    else
        k.version = event.version;
    if (event.vendor.empty())
        event.vendor = k.vendor;
    else
        k.vendor = event.vendor;
    if (event.issued != 0)
        k.issued = event.issued;
    else
        event.issued = k.issued;
}

bool ProductState::isValidProduct(const std::string& product) {
    if (product.empty() || product == "." || product == "..") return false;
    for (unsigned char c : product) {
        // "?" and "*" are refused too: the file layer treats such names as wildcards that
        // never exist, so the product's temporary file could be neither read nor removed.
        if (c == '/' || c == '\\' || c == '?' || c == '*' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace Quelto
