#include "Utilities/Morvanteer3/PollerReader.h"

#include <cstdint>
#include <memory>
#include <string>

#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/Event.h"
#include "Utilities/Morvanteer3/EventSink.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/LineSource.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

void PollerReader::parseTessalin(const std::string& path) {
    std::unique_ptr<InputFile> file = access.openFile(path);
    if (!file) return;
    LineSource lines(access, std::move(file));
    read(lines, path);
}

void PollerReader::read(LineSource& lines, const std::string& path) {
    // Header values carry over from snapshot to snapshot within the file.
    EventSource source = SRC_UNDEF;
    int32_t timeZone = 0;
    int32_t start = 0;
    int32_t end = 0;
    std::string product;
    std::string line;

    RunSummary::FileTally tally(counts);
    auto endSection = [&] { tally.endSection(product, lines.taken()); };

    while (!lines.atEnd()) {
        while (lines.next(line) && line != "FEATURES:") {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                // Also the usage lines of a poll too long to believe.
                tally.skip();
                continue;
            }
            const std::string key = line.substr(0, eq);
            const std::string value = line.substr(eq + 1);
            if (key == "Type") {
                if (value == "flex")
                    source = SRC_POLL;
                else if (value == "nesk")
                    source = SRC_NESK;
            } else if (key == "TZ") {
                timeZone = toInt32(value);
            } else if (key == "Product") {
                product = value;
            } else if (key == "Start") {
                start = toInt32(value);
            } else if (key == "End") {
                end = toInt32(value);
            }
        }
        // A header without features makes no events.
        if (lines.atEnd()) {
            endSection();
            return;
        }
        if (source == SRC_UNDEF) {
            if (journal.log)
                journal.log->debug(1, "Got invalid tessalin file \"%s\"", Param() << path);
            tally.skipAll(lines.taken());
            endSection();
            return;
        }

        Event poll;
        poll.time = start;
        poll.timeZone = timeZone;
        poll.endTime = end;
        poll.source = source;
        poll.type = POLLSTART;
        sink.saveTemp(product, poll);

        // Features: the section ends only at "USAGE:".
        bool complete = false;
        while (lines.next(line) && line != "USAGE:") {
            Event feature = poll;
            feature.type = STATUS;
            feature.feature = StringTools::split(line, ':');
            feature.version = StringTools::split(line, ':');
            feature.vendor = StringTools::split(line, ':');
            feature.issued = toUInt32(line);
            sink.saveTemp(product, feature);
        }

        if (static_cast<int64_t>(end) - start > settings.maxPollTime) {
            // Too long a poll to believe its usage: its lines are left to the next header
            // step, which ignores them, and the poll ends where it started.
            end = start;
        } else {
            // One event per usage key, in byte-wise key order.
            EventMap collected;
            while (lines.next(line)) {
                if (line == "@END") {
                    complete = true;
                    break;
                }
                Event use = poll;
                use.type = STATUS;
                use.feature = StringTools::split(line, ':');
                use.version = StringTools::split(line, ':');
                use.vendor = StringTools::split(line, ':');
                use.issued = toUInt32(StringTools::split(line, ':'));
                use.used = toInt32(StringTools::split(line, ':'));
                use.user = StringTools::split(line, ':');
                use.host = StringTools::split(line, ':');
                use.queued = toInt32(line);
                if (settings.forceLowerUser) use.user = StringTools::getLower(use.user);
                if (settings.forceLowerHost) use.host = StringTools::getLower(use.host);
                std::pair<EventMap::iterator, bool> slot =
                    collected.insert(std::make_pair(use.usageKey(), use));
                if (!slot.second) {
                    Event& first = slot.first->second;
                    first.used = wrap32(static_cast<int64_t>(first.used) + use.used);
                    first.queued = wrap32(static_cast<int64_t>(first.queued) + use.queued);
                }
            }
            for (const EventMap::value_type& entry : collected) sink.saveTemp(product, entry.second);
            // A snapshot cut short (damaged or incomplete file) lists only part of its users:
            // the uses it did list are kept, but its end is placed at its start like a poll
            // whose usage is not believed, so that the users after the cut are not given back.
            if (!complete) end = start;
        }

        Event pollEnd;
        pollEnd.time = end;
        pollEnd.timeZone = timeZone;
        pollEnd.source = source;
        pollEnd.type = POLLEND;
        sink.saveTemp(product, pollEnd);
        endSection();
    }
}

}  // namespace Quelto
