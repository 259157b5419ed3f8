#include "Utilities/Morvanteer3/LogReader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Exception/Exception.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/DenialSink.h"
#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/EventSink.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/LineSource.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

// Turns the clock memo off when the reader leaves a file, however it leaves it.
class LogReader::ClockMemoScope {
  public:
    explicit ClockMemoScope(ClockMemo& m) : memo(m) {}
    ~ClockMemoScope() { memo.active = memo.valid = false; }

  private:
    ClockMemo& memo;
};

namespace {

// The name of a text that mostly repeats from line to line (a daemon, a feature): interned
// again only when the text changes.
class RepeatedName {
  public:
    const Name& of(const std::string& text) {
        if (!known || text != last) {
            last = text;
            name = text;
            known = true;
        }
        return name;
    }

  private:
    bool known = false;
    std::string last;
    Name name;
};

// prefix: a literal (its length is known where it is written).
template <std::size_t N>
bool beginsWith(std::string_view text, const char (&prefix)[N]) {
    return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}

void skipBlanks(std::string_view& text) {
    size_t n = 0;
    while (n < text.size() && text[n] == ' ') ++n;
    text.remove_prefix(n);
}

void removeLeadingBlanks(std::string& text) {
    std::string_view rest = text;
    skipBlanks(rest);
    text.erase(0, text.size() - rest.size());
}

// The feature that leads the rest of an OUT, IN or DENIED line: quoted, or the first word;
// rest moves past it and the blanks after it.
void cutFeature(std::string_view& rest, std::string& feature) {
    feature.assign(StringTools::splitQuote(rest));
    skipBlanks(rest);
    if (feature.empty()) {
        feature.assign(StringTools::split(rest, ' '));
        skipBlanks(rest);
    }
    StringTools::unQuote(feature);
}

// Where " REStarted " first stands in line, or npos: found from its rarer part.
size_t findRestarted(const std::string& line) {
    for (size_t at = line.find("REStarted "); at != std::string::npos;
         at = line.find("REStarted ", at + 1))
        if (at > 0 && line[at - 1] == ' ') return at - 1;
    return std::string::npos;
}

// Digits only; true for an empty word.
bool allDigits(std::string_view word) {
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isRefusal(const std::string& line) {
    return beginsWith(line, "DENIED:") || beginsWith(line, "UNSUPPORTED:");
}

// rest starts with "(": takes the text up to the matching ")" (all of it when none matches)
// into inside and removes it, with the blanks after it, from rest.
void takeGroup(std::string& rest, std::string& inside) {
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '(') ++depth;
        if (rest[i] == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close == std::string::npos) {
        inside = rest.substr(1);
        rest.clear();
    } else {
        inside = rest.substr(1, close - 1);
        rest.erase(0, close + 1);
    }
    removeLeadingBlanks(rest);
}

// A reason's error code is its last parenthesised group when that starts with a number
// ("(-4,342:10054 \"\")"): only the code's first word up to ":" is kept ("(-4,342)").
std::string cutReason(std::string reason) {
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    if (reason.empty() || reason.back() != ')') return reason;
    int depth = 0;
    size_t open = std::string::npos;
    for (size_t i = reason.size(); i-- > 0;) {
        if (reason[i] == ')') ++depth;
        if (reason[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string::npos) return reason;
    std::string code = reason.substr(open + 1, reason.size() - open - 2);
    code = code.substr(0, code.find_first_of(": "));
    if (code.empty() || !(code[0] == '-' || (code[0] >= '0' && code[0] <= '9'))) return reason;
    return reason.substr(0, open) + "(" + code + ")";
}

}  // namespace

void LogReader::readDenial(const std::string& line, const std::string& daemon,
                           const std::string& product, long time) {
    std::string rest = line;
    const std::string keyword = StringTools::split(rest, ' ');
    DenialRecord denial;
    if (keyword == "DENIED:")
        denial.kind = DenialRecord::DENIED;
    else if (keyword == "UNSUPPORTED:")
        denial.kind = DenialRecord::UNSUPPORTED;
    else
        return;
    removeLeadingBlanks(rest);

    // The feature, the user and the host as on an OUT line.
    std::string feature;
    std::string_view afterFeature = rest;
    cutFeature(afterFeature, feature);
    rest.erase(0, rest.size() - afterFeature.size());
    std::string inside;
    // A licence key in parentheses may stand between the feature and the user.
    if (beginsWith(rest, "(")) takeGroup(rest, inside);
    denial.user = StringTools::split(rest, '@');
    denial.host = StringTools::split(rest, ' ');
    if (settings.forceLowerUser) denial.user = StringTools::getLower(denial.user);
    if (settings.forceLowerHost) denial.host = StringTools::getLower(denial.host);
    removeLeadingBlanks(rest);

    // "(n licenses)" says how many were asked for; the next group is the reason.
    if (beginsWith(rest, "(")) {
        takeGroup(rest, inside);
        std::string words = inside;
        const std::string first = StringTools::split(words, ' ');
        if (!first.empty() && first.size() <= 9 && allDigits(first) &&
            first.find_first_not_of('0') != std::string::npos &&
            inside.find('(') == std::string::npos) {
            denial.requested = toInt32(first);
            inside.clear();
            if (beginsWith(rest, "(")) takeGroup(rest, inside);
        }
        denial.reason = cutReason(inside);
    }
    if (feature.empty() || denial.user.empty()) {
        if (journal.log)
            journal.log->debug(1, "Denial without feature or user : %s", Param() << line);
        return;
    }
    denial.time = time;
    denial.product = product;
    denial.vendor = daemon;
    denial.feature = feature;
    denials->saveDenial(denial);
}

bool LogReader::hasLogShape(const std::string& line) {
    // A glob of literals between "?*" gaps matches exactly when each literal, taken at its
    // leftmost place after the gap before it, fits: an earlier place never leaves less room
    // for the rest. The literals lie near the front, so the bytes are scanned directly.
    const char* const s = line.data();
    const size_t n = line.size();
    size_t i = 1;  // the gap before the first literal
    for (int colon = 0; colon < 2; ++colon) {
        while (i < n && s[i] != ':') ++i;
        if (i >= n) return false;
        i += 2;
    }
    static const char pairs[3][2] = {{' ', '('}, {')', ' '}, {':', ' '}};
    for (const char* pair : pairs) {
        while (i + 1 < n && !(s[i] == pair[0] && s[i + 1] == pair[1])) ++i;
        if (i + 1 >= n) return false;
        i += 3;
    }
    return i <= n;
}

bool LogReader::getTime(std::string& line, std::string& daemon, DateTime& clock) {
    static const char* const letThrough[] = {"(lmgrd) FLEXlm", "(lmgrd) FLEXnet",
                                             "(lmgrd) TIMESTAMP", "(lmgrd) SHUTDOWN",
                                             "Starting vendor daemons"};
    // The pattern first: most lines match it, and then the texts let through do not matter.
    if (!hasLogShape(line)) {
        bool passes = false;
        for (const char* text : letThrough)
            if (line.find(text) != std::string::npos) passes = true;
        if (!passes) {
            if (journal.log) journal.log->debug(1, "Skipping line : %s", Param() << line);
            return false;
        }
    }

    // hh:mm:ss, read field by field (text up to a separator, white space trimmed); the line
    // is changed only when it has a usable time.
    size_t pos = 0;
    auto field = [&line, &pos](char separator, int& value) {
        const size_t at = line.find(separator, pos);
        size_t begin = pos;
        size_t end = at == std::string::npos ? line.size() : at;
        pos = at == std::string::npos ? line.size() : at + 1;
        while (begin < end && StringTools::isWhiteSpace(line[begin])) ++begin;
        while (end > begin && StringTools::isWhiteSpace(line[end - 1])) --end;
        if (begin == end) return false;
        value = toInt32(line.data() + begin, line.data() + end);
        return true;
    };
    try {
        int hour = 0, minute = 0, second = 0;
        if (!field(':', hour) || !field(':', minute) || !field(' ', second)) return false;

        ClockMemo& memo = clockMemo;
        if (memo.active && memo.valid && memo.in == clock.getInternalTime() && memo.hour == hour &&
            memo.minute == minute && memo.second == second) {
            clock = memo.out;
        } else {
            const int32_t in = clock.getInternalTime();
            DateTimeT fields = DateTime::makeLocal(clock.getDateTime());
            // No line carries a date: a smaller hour than the clock's means the next day.
            const bool nextDay = hour < fields.time.hour;
            fields.time.hour = hour;
            fields.time.minute = minute;
            fields.time.second = second;

            DateTime moved(clock);
            moved.set(fields);
            if (nextDay) moved.add(0, 0, 1);
            clock = moved;
            if (memo.active) memo = ClockMemo{true, true, in, hour, minute, second, moved};
        }
    } catch (Exception&) {
        // A time that lies outside the range of a date-time value is no usable time.
        return false;
    }

    // The daemon name is the text from the first "(" to the next ")"; the rest of the line,
    // without leading spaces, is what the line says.
    const size_t open = line.find('(', pos);
    if (open != std::string::npos) pos = open + 1;
    const size_t close = line.find(')', pos);
    if (close == std::string::npos) {
        daemon = line.substr(pos);
        pos = line.size();
    } else {
        daemon = line.substr(pos, close - pos);
        pos = close + 1;
    }
    while (pos < line.size() && line[pos] == ' ') ++pos;
    line.erase(0, pos);
    return true;
}

void LogReader::parseZaldor(const std::string& path) {
    std::unique_ptr<InputFile> file = access.openFile(path);
    if (!file) return;
    LineSource lines(access, std::move(file));
    ClockMemoScope memoScope(clockMemo);
    read(lines);
}

void LogReader::read(LineSource& lines) {
    RepeatedName daemonName, featureName;

    // Header values carry over from section to section within the file.
    int32_t timeZone = 0;
    long start = DateTime().getInternalTime();
    std::string product;
    std::string line;
    std::string feature, user, host, bracketed;

    RunSummary::FileTally tally(counts);
    auto endSection = [&] { tally.endSection(product, lines.taken()); };

    while (!lines.atEnd()) {
        while (lines.next(line) && line != "DATA:") {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                tally.skip();
                continue;
            }
            const std::string key = line.substr(0, eq);
            const std::string value = line.substr(eq + 1);
            if (key == "TZ")
                timeZone = toInt32(value);
            else if (key == "Product")
                product = value;
            else if (key == "Start")
                start = toInt32(value);
        }
        if (lines.atEnd()) {
            endSection();
            return;
        }

        DateTime clock(start);
        // The section's zone becomes the current zone of every date-time value without a
        // zone of its own, the clock included, also after this file.
        DateTime().setTimeZone(timeZone);
        clockMemo.active = true;
        clockMemo.valid = false;
        long lastTime = 0;

        Event base;
        base.timeZone = timeZone;
        base.source = SRC_ZDR;

        while (lines.next(line)) {
            if (beginsWith(line, "@END")) {
                const int32_t endTime = line.size() > 5 ? toInt32(line.substr(5)) : 0;
                Event last = base;
                last.type = ZDREND;
                last.time = endTime;
                if (endTime >= day.dayEnd) {
                    last.time = static_cast<int32_t>(day.dayEnd);
                    Event midnight = last;
                    midnight.type = ZDREND_MN;
                    midnight.time = static_cast<int32_t>(day.dayEnd - 1);
                    sink.saveTemp(product, midnight);
                }
                sink.saveTemp(product, last);
                break;
            }

            std::string daemon;
            if (!getTime(line, daemon, clock)) {
                tally.skip();
                continue;
            }
            if (clock.getInternalTime() < lastTime) {
                tally.skip();
                // Back in time: skipped, and the clock stays where it was. A refusal is kept
                // all the same, at the time its line says.
                if (denials && isRefusal(line))
                    readDenial(line, daemon, product, clock.getInternalTime());
                clock = DateTime(lastTime);
                continue;
            }
            lastTime = clock.getInternalTime();
            // A refusal is also a line like any other below (it only moves the clock there).
            if (denials && isRefusal(line)) readDenial(line, daemon, product, lastTime);

            Event event = base;
            event.time = static_cast<int32_t>(lastTime);
            if (line.find("shutting down") != std::string::npos ||
                line.find("SHUTDOWN request") != std::string::npos) {
                event.type = SHUTDOWN;
                sink.saveTemp(product, event);
                continue;
            }
            if (line.find("Starting vendor daemons") != std::string::npos) {
                event.type = STARTUP;
                event.vendor = daemon;
                sink.saveTemp(product, event);
                continue;
            }
            const size_t restarted = findRestarted(line);
            if (restarted != std::string::npos) {
                std::string vendor = line.substr(restarted + 11);
                event.type = STARTUP;
                event.vendor = StringTools::split(vendor, ' ');
                sink.saveTemp(product, event);
                continue;
            }

            std::string_view rest = line;
            const std::string_view keyword = StringTools::split(rest, ' ');
            int direction = 0;
            bool onQueue = false;
            const bool upgrade = keyword == "UPGRADE:";
            if (keyword == "OUT:") {
                direction = 1;
            } else if (keyword == "IN:") {
                direction = -1;
            } else if (keyword == "QUEUED:") {
                direction = 1;
                onQueue = true;
            } else if (keyword == "DEQUEUED:") {
                direction = -1;
                onQueue = true;
            } else if (!upgrade) {
                continue;  // any other line only moved the clock
            }
            skipBlanks(rest);

            event.type = CHANGE;
            event.vendor = daemonName.of(daemon);
            cutFeature(rest, feature);

            // Kept as texts: the store writes them as they are and names them when it loads.
            user.assign(StringTools::split(rest, '@'));
            host.assign(StringTools::split(rest, ' '));
            if (settings.forceLowerUser) StringTools::makeLower(user);
            if (settings.forceLowerHost) StringTools::makeLower(host);
            skipBlanks(rest);

            // "[<feature>:<name>]" names the feature the use is counted under.
            // (A text not starting with "[" cannot match, so most lines skip the matcher.)
            if (!rest.empty() && rest[0] == '[') {
                bracketed.assign(rest);
                if (StringTools::patternMatch("[*]*", bracketed)) {
                    const std::string bracket = StringTools::split(bracketed, ']');
                    // A feature holding wildcard bytes can match a shorter bracket.
                    if (StringTools::patternMatch("[" + feature + ":*", bracket))
                        feature = bracket.size() >= feature.size() + 2
                                      ? bracket.substr(feature.size() + 2)
                                      : std::string();
                    rest = bracketed;
                }
            }
            event.feature = featureName.of(feature);

            int64_t count = 1;
            skipBlanks(rest);
            if (!upgrade && beginsWith(rest, "(")) {
                rest.remove_prefix(1);
                std::string_view inside = StringTools::split(rest, ')');
                const std::string_view word = StringTools::split(inside, ' ');
                bool shutdown = word == "SHUTDOWN";
                if (!shutdown) {
                    if (allDigits(word)) count = toInt32(word.data(), word.data() + word.size());
                    skipBlanks(rest);
                    if (beginsWith(rest, "(")) {
                        rest.remove_prefix(1);
                        shutdown = StringTools::split(rest, ')') == "SHUTDOWN";
                    }
                }
                if (shutdown) {
                    // The server ended this use: its state is now nothing held, nothing queued.
                    event.type = STATUS;
                    event.used = 0;
                    event.queued = 0;
                    sink.saveTempNamed(product, event, user, host);
                    continue;
                }
            }
            // An upgrade's "(n->m)" pair changes no field: the event carries 0 and 0.
            if (!upgrade) {
                if (onQueue)
                    event.queued = wrap32(direction * count);
                else
                    event.used = wrap32(direction * count);
            }
            sink.saveTempNamed(product, event, user, host);
        }
        endSection();
    }
}

}  // namespace Quelto
