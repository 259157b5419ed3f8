#include "Utilities/Morvanteer3/ArchiveWriter.h"

#include <charconv>
#include <utility>

#include "Exception/FileException.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Time/DateTime.h"
#include "Time/HostZone.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/DayBounds.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/Numbers.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace Quelto {

namespace {

// Decimal, or nothing when the count is 0: how license counts are written.
std::string issuedField(uint32_t issued) {
    return issued == 0 ? std::string() : std::to_string(issued);
}

}  // namespace

std::string ArchiveWriter::snapshotFileName(const std::string& product, long t) const {
    return DayBounds::dayDirectory(settings.archiveDir, "tessalin", DateTime(t)) + "LMSTAT-" +
           DateTime(t).toString(true, true, false) + "-" + product +
           (settings.compress ? "-NESK.in.gz" : "-NESK.in");
}

std::string ArchiveWriter::eventFileNameFor(const std::string& product, long t) const {
    long d = gmtDay(t);
    return DayBounds::dayDirectory(settings.archiveDir, "tessalin", DateTime(d)) + "EVENTS-" +
           DateTime(d).toString(true, true, false) + "-" + product +
           (settings.compress ? ".in.gz" : ".in");
}

std::string ArchiveWriter::recordLine(const std::string& product, const Event& event, unsigned long number) {
    std::string line;
    line.reserve(96 + product.size() + event.vendor.size() + event.feature.size() +
                 event.version.size() + event.user.size() + event.host.size());
    appendRecordLine(line, product, event, number);
    return line;
}

void ArchiveWriter::appendRecordLine(std::string& line, const std::string& product,
                                     const Event& event, unsigned long number) {
    int32_t code =
        event.type == CHANGE ? static_cast<int32_t>(STATUS) : static_cast<int32_t>(event.type);
    const std::string_view texts[] = {product, event.vendor.str(), event.feature.str(),
                                      event.version.str(), event.user.str(), event.host.str()};
    std::size_t room = 7 * NumberRoom + 12;  // seven numbers, twelve separators
    for (std::string_view t : texts) room += t.size();
    const std::size_t start = line.size();
    line.resize(start + room);
    char* p = &line[start];
    p = writeNumber(p, event.time);
    *p++ = ';';
    p = writeNumber(p, number);
    *p++ = ';';
    for (std::size_t i = 0; i < 4; ++i) {
        p = writeText(p, texts[i]);
        *p++ = ';';
    }
    if (event.issued != 0) p = writeNumber(p, event.issued);
    *p++ = ';';
    for (std::size_t i = 4; i < 6; ++i) {
        p = writeText(p, texts[i]);
        *p++ = ';';
    }
    p = writeNumber(p, event.used);
    *p++ = ';';
    p = writeNumber(p, event.queued);
    *p++ = ';';
    p = writeNumber(p, event.zeroCount);
    *p++ = ';';
    p = writeNumber(p, code);
    line.resize(static_cast<std::size_t>(p - line.data()));
}

bool ArchiveWriter::writableProduct(const std::string& product) {
    if (ProductState::isValidProduct(product)) return true;
    journal.error(12, StringTools::printable(product));
    return false;
}

ArchiveWriter::EventFiles& ArchiveWriter::filesOf(const ProductState& state) {
    if (current && currentOwner == &state && state.name == *currentName) return *current;
    std::map<std::string, EventFiles>::iterator it = files.emplace(state.name, EventFiles()).first;
    current = &it->second;
    currentName = &it->first;
    currentOwner = &state;
    return *current;
}

void ArchiveWriter::makeNesk(ProductState& cache, long t) {
    const std::string& product = cache.name;
    if (cache.noValidEvents || !writableProduct(product)) return;

    const std::string name = snapshotFileName(product, t);
    std::unique_ptr<OutputFile> file = access.openFile(name, false);
    if (!file) {
        journal.error(3, "Failed to open output file \"" + name + "\"");
        return;
    }

    try {
        std::string header = "Type=nesk\n";
        header += "Time=" + std::to_string(t) + "\n";
        // The builder's own zone, never the zone of the last debug log read.
        header += "TZ=" + std::to_string(HostZone::offsetAt(DateTime(t))) + "\n";
        header += "Product=" + product + "\n";
        header += "Server=\n";
        header += "Start=" + std::to_string(t) + "\n";
        header += "End=" + std::to_string(t) + "\n";
        if (!file->write(header))
            throw FileException(FileException::FL_WRITE, name, __FILE__, __LINE__);

        file->writeLine("FEATURES:");
        for (const auto& entry : cache.knownFeatures) {
            const Event& f = entry.second;
            file->writeLine(f.feature + ":" + f.version + ":" + f.vendor + ":" +
                            issuedField(f.issued));
        }

        file->writeLine("USAGE:");
        for (OpenUses::Use* use : cache.usage.inKeyOrder()) {
            Event& u = use->state;
            if (u.used == 0 && u.queued == 0) continue;
            cache.updateKnown(u, nullptr);
            file->writeLine(u.feature + ":" + u.version + ":" + u.vendor + ":" +
                            issuedField(u.issued) + ":" + std::to_string(u.used) + ":" + u.user +
                            ":" + u.host + ":" + std::to_string(u.queued));
        }
        file->writeLine("@END");
        // Compressed data reaches the disk only when the file is committed, so the commit
        // is part of writing: a failure there is reported like any other write failure.
        file->commit();
    } catch (...) {
        journal.error(3, "Failed to write to output file \"" + name + "\"");
        discardOutput(*file);
    }
}

void ArchiveWriter::writeEventStatus(ProductState& cache, long t) {
    if (cache.noValidEvents) return;

    for (auto& entry : cache.knownFeatures) {
        entry.second.time = static_cast<int32_t>(t);
        writeStatusEvent(cache, entry.second);
    }
    for (OpenUses::Use* use : cache.usage.inKeyOrder()) {
        Event& state = use->state;
        if (!state.written && static_cast<long>(state.time) != cache.nextLocalMidnight)
            writeStatusEvent(cache, state);
        state.time = static_cast<int32_t>(t);
        writeStatusEvent(cache, state);
        state.written = true;
    }
}

bool ArchiveWriter::openEventFile(Held& held, const std::string& name, long day) {
    if (held.name != name) {
        // A run empties an event archive file only the first time it opens it, and only for
        // a day of the period being built; otherwise the records of earlier runs (or of an
        // earlier opening in this run) stay and the new ones are appended.
        // A file outside the period is extended on behalf of the period, so that building
        // the period again replaces what this run adds.
        std::unique_ptr<OutputFile> file = access.openDayFile(
            name, day, openedEventFiles.find(name) == openedEventFiles.end(),
            settings.periodStartGmt.getInternalTime(), settings.periodEndGmt.getInternalTime());
        if (!file) {
            // Nothing is remembered, so the next record of this file tries again.
            journal.error(3, "Failed to open output file \"" + name + "\"");
            return false;
        }
        openedEventFiles.insert(name);
        held.file = std::move(file);
        held.name = name;
    }
    held.day = day;
    return true;
}

void ArchiveWriter::writeStatusEvent(ProductState& cache, const Event& event) {
    if (cache.noValidEvents) return;
    if (static_cast<long>(event.time) >= settings.periodEndGmt.getInternalTime()) return;
    if (event.type == ZDREND) return;

    const std::string& product = cache.name;
    EventFiles& open = filesOf(cache);
    Held& now = open.current;
    Held& earlier = open.earlier;
    // A product with an open event file has a valid name: only such a name gets one.
    const long day = gmtDay(event.time);
    if (now.name.empty() && !writableProduct(product)) return;
    if (now.name.empty() || now.day != day) {
        if (!earlier.name.empty() && earlier.day == day) {
            // Back to the file written just before, which is still open.
            std::swap(now, earlier);
        } else {
            const std::string name = eventFileNameFor(product, event.time);
            if (!now.name.empty() && now.name != name) {
                // The file now left stays open for a while: records of one day often come
                // back to the day before (a use shifted across midnight).
                closeOutput(earlier);
                std::swap(earlier, now);
            }
            if (!openEventFile(now, name, day)) return;
        }
    }

    std::string& line = lineBuffer;
    line.clear();
    appendRecordLine(line, product, event, ++recordCounter);
    if (LoggerUnit::getGlobalDebugLevel() >= 4 && journal.log)
        journal.log->debug(4, "Record:\n***%s", Param() << line);
    line += '\n';
    try {
        if (!now.file->write(line))
            throw FileException(FileException::FL_WRITE, now.name, __FILE__, __LINE__);
    } catch (...) {
        journal.error(3, "Failed to write to output file \"" + now.name + "\"");
        discardOutput(*now.file);
        now.file.reset();
        now.name.clear();
        return;
    }
    DebugDump::debugEvent(journal.log, "Written to file", event);
}

void ArchiveWriter::closeOutput(Held& held) {
    std::unique_ptr<OutputFile> file = std::move(held.file);
    const std::string name = held.name;
    held.name.clear();
    if (!file) return;
    try {
        file->commit();
    } catch (...) {
        journal.error(3, "Failed to write to output file \"" + name + "\"");
        discardOutput(*file);
    }
}

void ArchiveWriter::discardOutput(OutputFile& file) {
    journal.markIncomplete();
    file.abandon();
}

void ArchiveWriter::closeEarlierEventFiles() {
    for (auto& entry : files) closeOutput(entry.second.earlier);
}

void ArchiveWriter::closeEventFiles() {
    for (auto& entry : files) {
        closeOutput(entry.second.earlier);
        closeOutput(entry.second.current);
    }
}

}  // namespace Quelto
