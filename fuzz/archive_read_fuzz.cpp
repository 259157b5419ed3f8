// Fuzzes the archive readers: any bytes as event archive lines must not crash the usage
// reading and may only give non-empty, ordered intervals per use key; any bytes as a denial
// line must, when accepted, write and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Archive/DenialRecord.h"
#include "Archive/UsageReader.h"

namespace {

struct Checker : Quelto::UsageReader::Listener {
    std::vector<int64_t> lastEnd;
    void onUse(uint32_t key, int64_t start, int64_t end, int64_t used, int64_t queued) override {
        if (lastEnd.size() <= key) lastEnd.resize(key + 1, INT64_MIN);
        if (start >= end || start < lastEnd[key] || (used == 0 && queued == 0)) std::abort();
        lastEnd[key] = end;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    Checker checker;
    Quelto::UsageReader reader(checker);
    std::size_t from = 0;
    while (from <= input.size()) {
        std::size_t nl = input.find('\n', from);
        if (nl == std::string::npos) nl = input.size();
        reader.add(std::string_view(input).substr(from, nl - from));
        from = nl + 1;
    }
    reader.finish(INT32_MAX);

    Quelto::DenialRecord first;
    if (first.parse(input)) {
        std::string line;
        if (!first.format(line) || line != input) std::abort();
        Quelto::DenialRecord second;
        if (!second.parse(line)) std::abort();
    }
    return 0;
}
