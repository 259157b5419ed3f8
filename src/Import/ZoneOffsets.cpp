/*
 * Answers what UTC offset a time zone has, from an instant or from a local clock time, using the
 * date library's zone data. A fresh object has no zone and acts as UTC; locate gives it one.
 */
#include "Import/ZoneOffsets.h"

#include <date/tz.h>

#include <cctype>
#include <exception>

namespace Quelto {

ZoneOffsets::ZoneOffsets() : zone(nullptr), zoneName("UTC") {}

// `out` is set after the lookup succeeds, so a refused or unknown name leaves its former zone in
// place.
bool ZoneOffsets::locate(const std::string& name, ZoneOffsets& out, std::string& why) {
    // Zone names are short words joined by "/"; anything else is refused before the zone
    // data is searched.
    bool ok = !name.empty() && name.size() < 128 && name.front() != '/' &&
              name.find("..") == std::string::npos;
    // The cast is needed because isalnum is undefined for negative char values.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' ||
              c == '+' || c == '.'))
            ok = false;
    if (!ok) {
        why = "\"" + name + "\" is not a time zone name";
        return false;
    }
    try {
        out.zone = date::locate_zone(name);
        out.zoneName = name;
        return true;
    } catch (const std::exception& e) {
        why = "unknown time zone \"" + name + "\" (" + e.what() + ")";
        return false;
    }
}

int32_t ZoneOffsets::offsetAt(int64_t instant) const {
    if (!zone) return 0;
    date::sys_info info = zone->get_info(date::sys_seconds{std::chrono::seconds{instant}});
    // The result is in seconds, not the minutes that SliceLine carries.
    return static_cast<int32_t>(info.offset.count());
}

ZoneOffsets::Local ZoneOffsets::resolve(int64_t localSeconds) const {
    if (!zone) return {UNIQUE, 0, 0};
    date::local_info info = zone->get_info(date::local_seconds{std::chrono::seconds{localSeconds}});
    int32_t first = static_cast<int32_t>(info.first.offset.count());
    // For Madrid, 02:30 on 2022-10-30 occurs twice: FOLD, 7200, 3600. On 2022-03-27 it is skipped:
    // GAP, 3600, 7200. The offset before the change comes first.
    switch (info.result) {
        case date::local_info::ambiguous:
            return {FOLD, first, static_cast<int32_t>(info.second.offset.count())};
        case date::local_info::nonexistent:
            return {GAP, first, static_cast<int32_t>(info.second.offset.count())};
        default:
            return {UNIQUE, first, first};
    }
}

}  // namespace Quelto
