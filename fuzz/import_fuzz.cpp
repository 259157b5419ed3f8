// Feeds arbitrary bytes to the importers' readers: as an lmstat -a output, as a slice file,
// and as a debug log dated in a zone with summer time. Nothing may crash or hang, and the
// lines dated into one GMT day must read back from the rendered slice at the same instants
// with the same offsets (what the builder's clock would see).
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Import/ArchiveLayout.h"
#include "Import/SliceDay.h"
#include "Import/ZoneOffsets.h"
#include "Utilities/ImportLmstat/LmstatParser.h"
#include "Utilities/ImportLog/LogDateTracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Quelto::LmstatParser::parse(text);

    std::string why;
    Quelto::SliceDay any(1667088000);
    any.parse(text, why);

    static Quelto::ZoneOffsets zone;
    static bool located = Quelto::ZoneOffsets::locate("Europe/Madrid", zone, why);
    if (!located) abort();
    Quelto::LogDateTracker tracker(zone);
    tracker.setStartDay(19294);  // 2022-10-29, the day before summer time ends
    std::vector<Quelto::SliceLine> day;
    int64_t dayStart = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) break;
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        int64_t instant = 0;
        int32_t tz = 0;
        std::string warning;
        if (tracker.date(line, instant, tz, warning) != Quelto::LogDateTracker::DATED) continue;
        int64_t d = Quelto::ArchiveLayout::dayStart(instant);
        if (dayStart < 0) dayStart = d;
        if (d == dayStart) day.push_back(Quelto::SliceLine{instant, tz, line});
    }
    if (dayStart < 0) return 0;
    Quelto::SliceDay slice(dayStart);
    slice.merge(day, dayStart + 86400);
    Quelto::SliceDay back(dayStart);
    if (!back.parse(slice.render("p"), why)) abort();
    if (back.lines().size() != slice.lines().size()) abort();
    for (size_t i = 0; i < back.lines().size(); ++i)
        if (back.lines()[i].instant != slice.lines()[i].instant ||
            back.lines()[i].tzMinutes != slice.lines()[i].tzMinutes ||
            back.lines()[i].text != slice.lines()[i].text)
            abort();
    // Merging the same lines again changes nothing.
    if (slice.merge(day, dayStart) != 0) abort();
    return 0;
}
