// Fuzzes the builder's temporary record line and its command-line date check: any bytes
// read as a record must not crash, a record read back must write and read again unchanged,
// and any text stored in the name fields must survive the round trip exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Exception/Exception.h"
#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/NESK.h"
#include "Utilities/Morvanteer3/ProductState.h"

namespace {

bool sameStored(const Quelto::Event& a, const Quelto::Event& b) {
    return a.time == b.time && a.endTime == b.endTime && a.feature == b.feature &&
           a.version == b.version && a.vendor == b.vendor && a.issued == b.issued &&
           a.user == b.user && a.host == b.host && a.used == b.used && a.queued == b.queued &&
           a.type == b.type && a.source == b.source && a.zeroCount == b.zeroCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Arbitrary bytes as a record line.
    Quelto::Event first;
    if (first.fromRecord(input)) {
        std::string line = first.toRecord();
        Quelto::Event second;
        if (!second.fromRecord(line) || !sameStored(first, second) || second.toRecord() != line)
            std::abort();
    }

    // Arbitrary text in every name field.
    Quelto::Event named;
    size_t cut = size / 5;
    named.feature = input.substr(0, cut);
    named.version = input.substr(cut, cut);
    named.vendor = input.substr(2 * cut, cut);
    named.user = input.substr(3 * cut, cut);
    named.host = input.substr(4 * cut);
    named.used = static_cast<int32_t>(size) - 7;
    Quelto::Event back;
    if (!back.fromRecord(named.toRecord()) || !sameStored(named, back)) std::abort();

    Quelto::ProductState::isValidProduct(input);
    try {
        Quelto::NESK::parseDateStrict(input);
    } catch (const Quelto::Exception&) {
    }
    return 0;
}
