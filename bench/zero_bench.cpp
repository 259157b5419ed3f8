// The zero-duration rules on a busy product-day under "count-all": a day of checkouts and
// check-ins of many users in time order, a share of which are uses of zero seconds (a
// checkout and its check-in in the same second). Measures the whole same-second pass
// (correctZeroDuration) per day; the stream is copied outside the timing.
//
//   zero_bench                      all sizes
//   --benchmark_filter=Near         the normal walks only
//
// Arguments: number of events, number of zero-duration pairs, number of days they spread
// over (2 keeps the events per second of one busy day while doubling the stream). "Near" starts the
// short windows near the walk (the normal way), "FromStart" walks every window from the first
// event; the latter grows with the square of the day and is run on small days only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Logger/LoggerUnit.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"
#include "Utilities/Morvanteer3/ZeroRules.h"

using Quelto::Event;

namespace {

const int32_t DayStart = 1078617600;  // 2004-03-07T00:00:00Z
const int32_t DaySeconds = 86400;

Event change(int32_t time, unsigned user, unsigned feature, int32_t used) {
    Event e;
    e.time = time;
    e.type = Quelto::CHANGE;
    e.source = Quelto::SRC_ZDR;
    e.feature = "feature" + std::to_string(feature);
    e.vendor = "vendor";
    e.user = "user" + std::to_string(user);
    e.host = "host" + std::to_string(user % 500);
    e.used = used;
    return e;
}

// `events` events over `days` days, `pairs` of them in zero-duration pairs, in time order.
Quelto::EventList day(long events, long pairs, long days) {
    const int32_t span = static_cast<int32_t>(DaySeconds * days);
    std::mt19937 random(1234);
    std::vector<Event> all;
    all.reserve(static_cast<size_t>(events));
    for (long i = 0; i < pairs; ++i) {
        int32_t t = DayStart + static_cast<int32_t>(random() % (span - 1));
        unsigned user = random() % 5000, feature = random() % 20;
        all.push_back(change(t, user, feature, 1));
        all.push_back(change(t, user, feature, -1));
    }
    while (static_cast<long>(all.size()) + 1 < events) {
        int32_t t = DayStart + static_cast<int32_t>(random() % (span - 3601));
        int32_t length = 1 + static_cast<int32_t>(random() % 3600);
        unsigned user = random() % 5000, feature = random() % 20;
        all.push_back(change(t, user, feature, 1));
        all.push_back(change(t + length, user, feature, -1));
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    return Quelto::EventList(all.begin(), all.end());
}

void run(benchmark::State& state, bool fromStart) {
    Quelto::LoggerUnit::setGlobalDebugLevel(0);
    const Quelto::EventList original = day(state.range(0), state.range(1), state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        Quelto::Settings settings;
        settings.countZeroMode = Quelto::CountZeroMode::COUNT_ALL;
        Quelto::Journal journal;
        Quelto::ZeroRules rules(settings, journal);
        rules.walkWindowsFromStart = fromStart;
        Quelto::ProductState product("p");
        Quelto::EventList events = original;
        state.ResumeTiming();
        rules.correctZeroDuration(product, events);
        benchmark::DoNotOptimize(events.size());
        state.PauseTiming();
        events.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Near(benchmark::State& state) { run(state, false); }
void FromStart(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(Near)
    ->Args({1000000, 50000, 1})
    ->Args({2000000, 100000, 1})
    ->Args({2000000, 100000, 2})
    ->Args({4000000, 200000, 1})
    ->Args({100000, 5000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FromStart)
    ->Args({50000, 2500, 1})
    ->Args({100000, 5000, 1})
    ->Unit(benchmark::kMillisecond);
