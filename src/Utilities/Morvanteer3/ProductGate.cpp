/*
 * Asks the rule about a product before forwarding its events and denials, and drops what is
 * refused without telling the caller. Verdicts stay in a map, with the last one beside it to spare
 * lookups.
 */
#include "Utilities/Morvanteer3/ProductGate.h"

#include "Archive/DenialRecord.h"

namespace Quelto {

void ProductGate::restrict(Rule newRule) {
    rule = std::move(newRule);
    verdicts.clear();
    lastProduct.clear();
    lastVerdict = true;
}

bool ProductGate::admits(const std::string& product) {
    if (!rule) return true;
    // An empty map means nothing was asked yet; without that test an empty product name would
    // match the cleared lastProduct and pass unasked.
    if (product == lastProduct && !verdicts.empty()) return lastVerdict;
    std::unordered_map<std::string, bool>::iterator it = verdicts.find(product);
    if (it == verdicts.end()) it = verdicts.emplace(product, rule(product)).first;
    lastProduct = product;
    lastVerdict = it->second;
    return lastVerdict;
}

void ProductGate::saveTemp(const std::string& product, const Event& event) {
    if (admits(product)) events.saveTemp(product, event);
}

void ProductGate::saveTempNamed(const std::string& product, Event& event,
                                const std::string& user, const std::string& host) {
    if (admits(product)) events.saveTempNamed(product, event, user, host);
}

void ProductGate::saveDenial(const DenialRecord& denial) {
    if (admits(denial.product)) denials.saveDenial(denial);
}

}  // namespace Quelto
