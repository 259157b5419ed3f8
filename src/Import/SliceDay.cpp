/*
 * Reads, merges and writes the dated log lines of one day. parse turns clock times into instants
 * by carrying a local clock from line to line; render runs the same clock ahead of writing and
 * starts a new section where it would date a line wrongly, so the two must change together. merge
 * joins new lines to the content one second at a time. All three work on `content` and `endTime`:
 * parse resets both, merge rebuilds the first and raises the second, and render leaves them as
 * they are.
 */
#include "Import/SliceDay.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Import/LogLineTime.h"

namespace Quelto {

namespace {

// Accepts an optional sign and 1 to 12 digits, a length that cannot overflow int64_t. On failure
// `value` keeps what it had.
bool readNumber(const std::string& text, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size() || text.size() - i > 12) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

// Division that rounds down, where C++ rounds towards zero: floorDiv(-1, 86400) is -1, not 0.
// Local times before the epoch thus still fall on the right day.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

typedef std::pair<int32_t, std::string> LineKey;

}  // namespace

SliceDay::SliceDay(int64_t dayStart) : day(dayStart) {}

bool SliceDay::parse(const std::string& file, std::string& why) {
    content.clear();
    endTime = 0;
    size_t pos = 0;
    int64_t tz = 0, start = 0;
    bool haveTz = false, haveStart = false, inData = false;
    int64_t clock = 0;  // local seconds of the last line of the section
    size_t lineNo = 0;
    while (pos < file.size()) {
        size_t nl = file.find('\n', pos);
        // A last line without a line feed is read like the others; `pos` then passes the end and
        // stops the loop.
        if (nl == std::string::npos) nl = file.size();
        std::string line = file.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        std::string where = "line " + std::to_string(lineNo) + ": ";
        if (!inData) {
            if (line == "DATA:") {
                if (!haveTz || !haveStart) {
                    why = where + "a section without TZ= or Start=";
                    return false;
                }
                inData = true;
                // The clock starts at the section's Start= moved to local time, which supplies the
                // date that the log lines lack.
                clock = start + tz * 60;
                continue;
            }
            size_t eq = line.find('=');
            if (eq == std::string::npos) {
                why = where + "not a header line";
                return false;
            }
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "TZ") {
                if (!readNumber(value, tz) || tz < -1440 || tz > 1440) {
                    why = where + "bad TZ=";
                    return false;
                }
                haveTz = true;
            } else if (key == "Start") {
                if (!readNumber(value, start)) {
                    why = where + "bad Start=";
                    return false;
                }
                haveStart = true;
            }
            // Other keys, such as Type= and Product=, are passed over without a check.
            continue;
        }
        if (line.compare(0, 4, "@END") == 0) {
            int64_t end = 0;
            if (line.size() < 6 || !readNumber(line.substr(5), end)) {
                why = where + "bad @END line";
                return false;
            }
            endTime = std::max(endTime, end);
            inData = false;
            // The next section needs its own Start=, while TZ= carries over when it is not given
            // again.
            haveStart = false;
            continue;
        }
        int tod = 0, hour = 0;
        if (!LogLineTime::parse(line, tod, hour)) {
            why = where + "a log line without a clock time";
            return false;
        }
        int64_t base = floorDiv(clock, 86400) * 86400;
        int64_t local = base + tod;
        // An hour below the clock's hour means that midnight has passed: after 23:00:00, "
        // 1:00:00" is dated one day later. Within the same hour, an earlier minute or second is a
        // step back and is refused below.
        if (hour < (clock - base) / 3600) local += 86400;
        if (local < clock) {
            why = where + "the clock goes back";
            return false;
        }
        clock = local;
        // The offset is in minutes, so 60 turns it into the seconds that local time is ahead of
        // UTC.
        int64_t instant = local - tz * 60;
        if (instant < day || instant >= day + 86400) {
            why = where + "a line outside the slice's day";
            return false;
        }
        content.push_back(SliceLine{instant, static_cast<int32_t>(tz), line});
    }
    if (inData) {
        why = "the last section has no @END line";
        return false;
    }
    return true;
}

size_t SliceDay::merge(std::vector<SliceLine> lines, int64_t end) {
    // The sort must be stable: lines of the same second have nothing but their log order to tell
    // which came first.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const SliceLine& a, const SliceLine& b) { return a.instant < b.instant; });
    std::vector<SliceLine> merged;
    merged.reserve(content.size() + lines.size());
    size_t added = 0;
    size_t i = 0, j = 0;
    while (i < content.size() || j < lines.size()) {
        int64_t t;
        // `t` is the earliest instant not yet handled on either side. Both groups at `t` are then
        // taken together, so each round moves at least one index on.
        if (j == lines.size() || (i < content.size() && content[i].instant < lines[j].instant))
            t = content[i].instant;
        else
            t = lines[j].instant;
        size_t i0 = i, j0 = j;
        while (i < content.size() && content[i].instant == t) ++i;
        while (j < lines.size() && lines[j].instant == t) ++j;
        // Multiset of the existing lines of this second.
        std::map<LineKey, int> have;
        for (size_t k = i0; k < i; ++k) ++have[LineKey(content[k].tzMinutes, content[k].text)];
        // `left` is used up by the coverage test, while `have` keeps the full counts for the
        // branch that appends. Their keys are copies, so moving the lines out later does not
        // disturb them.
        std::map<LineKey, int> left = have;
        bool coversExisting = true;
        for (size_t k = j0; k < j; ++k) {
            auto it = left.find(LineKey(lines[k].tzMinutes, lines[k].text));
            if (it != left.end() && it->second > 0) --it->second;
        }
        for (const auto& e : left)
            if (e.second > 0) coversExisting = false;
        // With no existing lines at `t` this holds trivially and all new ones are taken; with no
        // new lines it fails and the existing ones stay. When it holds, the new group is at least
        // as large, so the subtraction cannot wrap.
        if (coversExisting) {
            added += (j - j0) - (i - i0);
            for (size_t k = j0; k < j; ++k) merged.push_back(std::move(lines[k]));
        } else {
            for (size_t k = i0; k < i; ++k) merged.push_back(std::move(content[k]));
            for (size_t k = j0; k < j; ++k) {
                auto it = have.find(LineKey(lines[k].tzMinutes, lines[k].text));
                // Each existing copy cancels one new copy: with a, a present and a, b coming in,
                // the a is dropped and b appended, which counts as one added.
                if (it != have.end() && it->second > 0) {
                    --it->second;
                    continue;
                }
                merged.push_back(std::move(lines[k]));
                ++added;
            }
        }
    }
    content.swap(merged);
    endTime = std::max(endTime, end);
    return added;
}

// Where the builder's clock would put `line` after a line at local seconds `clock`.
static int64_t builderLocal(int64_t clock, const std::string& line) {
    int tod = 0, hour = 0;
    LogLineTime::parse(line, tod, hour);
    int64_t base = floorDiv(clock, 86400) * 86400;
    int64_t local = base + tod;
    if (hour < (clock - base) / 3600) local += 86400;
    return local;
}

std::string SliceDay::render(const std::string& product) const {
    std::string out;
    size_t i = 0;
    // Each section holds at least its first line, so the loop always advances. Without lines the
    // result is an empty string and the end time is not written.
    while (i < content.size()) {
        // A section goes on while the offset stays and the builder's clock, reading the
        // next line, arrives at the line's own instant (it would not after a gap of nearly
        // a day in a zone whose offset is not whole hours).
        const int64_t shift = int64_t(content[i].tzMinutes) * 60;
        int64_t clock = content[i].instant + shift;
        size_t j = i + 1;
        while (j < content.size() && content[j].tzMinutes == content[i].tzMinutes) {
            int64_t local = builderLocal(clock, content[j].text);
            if (local != content[j].instant + shift) break;
            clock = local;
            ++j;
        }
        // A section ends where the next one starts. The last one ends at the known end of the log,
        // or at its last line if that is later, so @END never precedes a line it closes.
        int64_t sectionEnd =
            j < content.size() ? content[j].instant : std::max(endTime, content[j - 1].instant);
        out += "Type=zaldor\nTZ=" + std::to_string(content[i].tzMinutes) + "\nProduct=" + product +
               "\nStart=" + std::to_string(content[i].instant) + "\nDATA:\n";
        for (size_t k = i; k < j; ++k) {
            out += content[k].text;
            out += '\n';
        }
        out += "@END " + std::to_string(sectionEnd) + "\n";
        i = j;
    }
    return out;
}

}  // namespace Quelto
