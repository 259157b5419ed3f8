// Fuzzes the correction pass: the input bytes become the builder's settings and one
// product's stream of a day (unordered, with extreme times and counts allowed), which is
// corrected twice, once with the short windows of the zero-duration rules started near the
// walk and once from the first element. Both must give the same stream, and neither may
// touch an erased element (the sanitizers watch that).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "Utilities/Morvanteer3/Corrections.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"
#include "Utilities/Morvanteer3/ZeroRules.h"


namespace {

// Cursor over the fuzzer's input, which it doesn't own. Past the end next() gives 0 instead of
// failing, so an event cut short by the end of the input is still completed, with zero bytes.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : data(data), size(size), at(0) {}
    bool more() const { return at < size; }
    uint8_t next() { return at < size ? data[at++] : 0; }

  private:
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Uses the low four bits only: 13, 14 and 15 give the extremes of int32_t, the rest -3 to 4. For
// example 5 gives 2, 12 gives 1, and 3 or 11 give 0.
int32_t count(uint8_t b) {
    switch (b & 15) {
        case 13:
            return std::numeric_limits<int32_t>::max();
        case 14:
            return std::numeric_limits<int32_t>::min();
        case 15:
            return -std::numeric_limits<int32_t>::max();
        default:
            return static_cast<int32_t>(b & 7) - 3;
    }
}

// Each event takes two bytes, kind and detail, and the user-bearing types one or two more for the
// counts. The bits of detail are shared: the top three move the clock, the low ones pick the end
// time, user and zero count. The cap of 400 events bounds the work per input.
Quelto::EventList stream(Bytes& in) {
    const char* users[] = {"a", "b", "c", ""};
    Quelto::EventList events;
    int32_t time = 1000;
    while (in.more() && events.size() < 400) {
        const uint8_t kind = in.next(), detail = in.next();
        const uint8_t step = detail >> 5;
        // Computed in 64 bits because time may already be near a limit of int32_t. A step that
        // would leave the range is dropped and the time stays as it was.
        int64_t wide = time;
        // Steps 0 to 5 advance by 0, 0, 1, 1, 2 and 2 seconds, so many events share a second; 6
        // goes back two seconds and 7 jumps close to either limit.
        if (step == 7)
            wide = (detail & 1) ? std::numeric_limits<int32_t>::max() - 2
                                : std::numeric_limits<int32_t>::min() + 2;
        else if (step == 6)
            wide -= 2;
        else
            wide += step / 2;
        if (wide >= std::numeric_limits<int32_t>::min() &&
            wide <= std::numeric_limits<int32_t>::max())
            time = static_cast<int32_t>(wide);
        Quelto::Event e;
        e.time = time;
        e.source = static_cast<Quelto::EventSource>((kind >> 4) & 3);
        switch (kind & 15) {
            case 0:
                e.type = Quelto::POLLSTART;
                // Ends up to 7 seconds after the start; near the upper limit the addition is
                // skipped, as it could overflow.
                e.endTime =
                    time < std::numeric_limits<int32_t>::max() - 8 ? time + (detail & 7) : time;
                break;
            case 1:
                e.type = Quelto::POLLEND;
                break;
            case 2:
                e.type = Quelto::STARTUP;
                break;
            case 3:
                e.type = Quelto::SHUTDOWN;
                break;
            case 4:
                e.type = Quelto::ZDREND;
                break;
            default:
                // 5 to 7 give STATUS, 8 to 14 CHANGE and 15 ZERO.
                e.type = (kind & 15) < 8     ? Quelto::STATUS
                         : (kind & 15) == 15 ? Quelto::ZERO
                                             : Quelto::CHANGE;
                e.feature = "f";
                e.vendor = "v";
                e.user = users[detail & 3];
                e.host = e.user.empty() ? "" : "h";
                e.used = count(in.next());
                e.queued = (kind & 64) ? count(in.next()) : 0;
                e.issued = (kind & 128) ? 2u : 0u;
                e.zeroCount = (detail & 4) ? 1u : 0u;
                break;
        }
        events.push_back(e);
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    const uint8_t settings = in.next();
    const Quelto::EventList original = stream(in);
    std::string results[2];
    for (int fromStart = 0; fromStart < 2; ++fromStart) {
        // Everything the pass may alter is built anew in each round, so the two results can differ
        // only through walkWindowsFromStart.
        Quelto::Settings config;
        config.missingOutMode = static_cast<Quelto::MissingOutMode>(settings & 3);
        config.countZeroMode = static_cast<Quelto::CountZeroMode>((settings >> 2) % 3);
        if (settings & 16) config.ignorePollerCollisions.insert("all");
        Quelto::Journal journal;
        Quelto::ZeroRules zeroRules(config, journal);
        zeroRules.walkWindowsFromStart = fromStart == 1;
        Quelto::Corrections corrections(config, journal, zeroRules);
        Quelto::ProductState state("p");
        // A use held before the stream's starting time of 1000, with the same names as the
        // stream's user "a", so that later events can meet it.
        Quelto::Event held;
        held.time = 900;
        held.type = Quelto::STATUS;
        held.feature = "f";
        held.vendor = "v";
        held.user = "a";
        held.host = "h";
        held.used = 1;
        held.queued = (settings & 32) ? 1 : 0;
        state.usage.put(held);
        Quelto::EventList events = original;
        corrections.correctEvents(state, events);
        for (const Quelto::Event& e : events) results[fromStart] += Quelto::DebugDump::dumpLine("", e) + "\n";
    }
    // Compares the dumped text, so a difference shows only in what dumpLine prints.
    if (results[0] != results[1]) std::abort();
    return 0;
}
