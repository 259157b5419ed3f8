/*
 * Both queries share one scan over the file's sections: it carries the last TZ= value forward and
 * hands it out at each DATA: line that has more after it. lastZone goes on to the end, while
 * setsZone stops at the first hit and drops the value.
 */
#include "Utilities/Morvanteer3/ZoneProbe.h"

#include "Utilities/Morvanteer3/LineSource.h"
#include "Utilities/Morvanteer3/Numbers.h"

namespace Quelto {

bool ZoneProbe::lastZone(const std::string& path, int32_t& zone) { return scan(path, true, zone); }

bool ZoneProbe::setsZone(const std::string& path) {
    int32_t zone = 0;
    return scan(path, false, zone);
}

bool ZoneProbe::scan(const std::string& path, bool toTheEnd, int32_t& zone) {
    std::unique_ptr<InputFile> file = access.openFile(path);
    if (!file) return false;
    LineSource lines(access, std::move(file));
    int32_t timeZone = 0;
    bool found = false;
    std::string line;
    while (!lines.atEnd()) {
        while (lines.next(line) && line != "DATA:") {
            // The '=' must be the third character, so "TZX=7" is passed over.
            const size_t eq = line.find('=');
            if (eq == 2 && line.compare(0, 2, "TZ") == 0) timeZone = toInt32(line.substr(3));
        }
        if (lines.atEnd()) break;
        zone = timeZone;
        found = true;
        if (!toTheEnd) break;
        while (lines.next(line))
            if (line.compare(0, 4, "@END") == 0) break;
    }
    return found;
}

}  // namespace Quelto
