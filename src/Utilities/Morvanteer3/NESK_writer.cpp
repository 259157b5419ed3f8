// Archive writer: snapshot files of type "nesk" at GMT midnights and event archive files,
// one per product and GMT day, holding one record line per usage state. Both go into the
// day directory below archiveDir + "tessalin/". Failures are logged as error 3 and end the
// operation quietly; nothing is thrown.
#include <charconv>
#include <cstdio>
#include <utility>

#include "Exception/FileException.h"
#include "File/FileUtils.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

const long DaySeconds = 86400;

// Decimal, or nothing when the count is 0: how license counts are written.
std::string issuedField(uint32_t issued) {
    return issued == 0 ? std::string() : std::to_string(issued);
}

// Appends value in decimal, as std::to_string writes it.
template <typename Number>
std::string& appendNumber(std::string& out, Number value) {
    char digits[24];
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    return out.append(digits, r.ptr);
}

// A refused product name as a log parameter, with control bytes shown as \xNN.
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The GMT midnight at or before t (towards zero for times before 1970, as the signed
// remainder gives it).
long gmtDay(long t) { return t - t % DaySeconds; }

}  // namespace

std::string NESK::snapshotFileName(const std::string& product, long t) const {
    return dayDirectory(archiveDir, "tessalin", DateTime(t)) + "LMSTAT-" +
           DateTime(t).toString(true, true, false) + "-" + product +
           (compress ? "-NESK.in.gz" : "-NESK.in");
}

std::string NESK::eventFileNameFor(const std::string& product, long t) const {
    long d = gmtDay(t);
    return dayDirectory(archiveDir, "tessalin", DateTime(d)) + "EVENTS-" +
           DateTime(d).toString(true, true, false) + "-" + product + (compress ? ".in.gz" : ".in");
}

std::string NESK::recordLine(const std::string& product, const Event& event, unsigned long number) {
    int32_t code =
        event.type == CHANGE ? static_cast<int32_t>(STATUS) : static_cast<int32_t>(event.type);
    std::string line;
    line.reserve(96 + product.size() + event.vendor.size() + event.feature.size() +
                 event.version.size() + event.user.size() + event.host.size());
    appendNumber(line, event.time).push_back(';');
    appendNumber(line, number).push_back(';');
    line.append(product).push_back(';');
    line.append(event.vendor).push_back(';');
    line.append(event.feature).push_back(';');
    line.append(event.version).push_back(';');
    if (event.issued != 0) appendNumber(line, event.issued);
    line.push_back(';');
    line.append(event.user).push_back(';');
    line.append(event.host).push_back(';');
    appendNumber(line, event.used).push_back(';');
    appendNumber(line, event.queued).push_back(';');
    appendNumber(line, event.zeroCount).push_back(';');
    appendNumber(line, code);
    return line;
}

bool NESK::writableProduct(const std::string& product) {
    if (isValidProduct(product)) return true;
    if (!loggerParams.unit.isNull()) loggerParams.unit->error(12, Param() << printable(product));
    return false;
}

void NESK::makeNesk(const std::string& product, long t) {
    ProductCache& cache = products[product];
    if (cache.noValidEvents || !writableProduct(product)) return;

    const std::string name = snapshotFileName(product, t);
    SmartPointer<FileBase> file = openFile(name, false);
    if (file.isNull()) {
        if (!loggerParams.unit.isNull())
            loggerParams.unit->error(3, Param() << ("Failed to open output file \"" + name + "\""));
        return;
    }

    try {
        std::string header = "Type=nesk\n";
        header += "Time=" + std::to_string(t) + "\n";
        header += "TZ=" + std::to_string(DateTime(t).getTimeZone(true)) + "\n";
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
        for (auto& entry : cache.usage) {
            Event& u = entry.second;
            if (u.used == 0 && u.queued == 0) continue;
            updateKnown(product, u);
            file->writeLine(u.feature + ":" + u.version + ":" + u.vendor + ":" +
                            issuedField(u.issued) + ":" + std::to_string(u.used) + ":" + u.user +
                            ":" + u.host + ":" + std::to_string(u.queued));
        }
        file->writeLine("@END");
        // Compressed data reaches the disk only when the file is closed, so the close is
        // part of writing: a failure there is reported like any other write failure.
        file->close();
    } catch (...) {
        if (!loggerParams.unit.isNull())
            loggerParams.unit->error(3, Param()
                                            << ("Failed to write to output file \"" + name + "\""));
        discardOutput(file, name);
    }
}

void NESK::writeEventStatus(const std::string& product, long t) {
    ProductCache& cache = products[product];
    if (cache.noValidEvents) return;

    for (auto& entry : cache.knownFeatures) {
        entry.second.time = static_cast<int32_t>(t);
        writeStatusEvent(product, entry.second);
    }
    for (auto& entry : cache.usage) {
        Event& state = entry.second;
        if (!state.written && static_cast<long>(state.time) != cache.nextLocalMidnight)
            writeStatusEvent(product, state);
        state.time = static_cast<int32_t>(t);
        writeStatusEvent(product, state);
        state.written = true;
    }
}

bool NESK::openEventFile(ProductCache& cache, const std::string& name, long day) {
    if (cache.eventFileName != name) {
        // A run empties an event archive file only the first time it opens it, and only for
        // a day of the period being built; otherwise the records of earlier runs (or of an
        // earlier opening in this run) stay and the new ones are appended.
        bool fresh = openedEventFiles.find(name) == openedEventFiles.end() &&
                     day >= periodStartGmt.getInternalTime() && day < periodEndGmt.getInternalTime();
        SmartPointer<FileBase> file = openFile(name, false, !fresh);
        if (file.isNull()) {
            // Nothing is remembered, so the next record of this file tries again.
            if (!loggerParams.unit.isNull())
                loggerParams.unit->error(3, Param()
                                                << ("Failed to open output file \"" + name + "\""));
            return false;
        }
        openedEventFiles.insert(name);
        cache.eventFile = file;
        cache.eventFileName = name;
    }
    cache.eventFileDay = day;
    return true;
}

void NESK::writeStatusEvent(const std::string& product, const Event& event) {
    ProductCache& cache = products[product];
    if (cache.noValidEvents) return;
    if (static_cast<long>(event.time) >= periodEndGmt.getInternalTime()) return;
    if (event.type == ZDREND) return;

    // A product with an open event file has a valid name: only such a name gets one.
    const long day = gmtDay(event.time);
    if (cache.eventFileName.empty() && !writableProduct(product)) return;
    if (cache.eventFileName.empty() || cache.eventFileDay != day) {
        if (!cache.earlierFileName.empty() && cache.earlierFileDay == day) {
            // Back to the file written just before, which is still open.
            cache.eventFile.swap(cache.earlierFile);
            std::swap(cache.eventFileName, cache.earlierFileName);
            std::swap(cache.eventFileDay, cache.earlierFileDay);
        } else {
            const std::string name = eventFileNameFor(product, event.time);
            if (!cache.eventFileName.empty() && cache.eventFileName != name) {
                // The file now left stays open for a while: records of one day often
                // come back to the day before (a use shifted across midnight), and opening
                // a gzip file again to append means compressing all of it again.
                closeEarlierEventFile(cache);
                cache.earlierFile.swap(cache.eventFile);
                cache.earlierFileName.swap(cache.eventFileName);
                cache.earlierFileDay = cache.eventFileDay;
            }
            if (!openEventFile(cache, name, day)) return;
        }
    }
    const std::string& name = cache.eventFileName;

    std::string line = recordLine(product, event, ++recordCounter);
    if (LoggerUnit::getGlobalDebugLevel() >= 4 && !loggerParams.unit.isNull())
        loggerParams.unit->debug(4, "Record:\n***%s", Param() << line);
    line += '\n';
    try {
        if (!cache.eventFile->write(line))
            throw FileException(FileException::FL_WRITE, name, __FILE__, __LINE__);
    } catch (...) {
        if (!loggerParams.unit.isNull())
            loggerParams.unit->error(3, Param()
                                            << ("Failed to write to output file \"" + name + "\""));
        discardOutput(cache.eventFile, name);
        cache.eventFile.setNull();
        cache.eventFileName.clear();
        return;
    }
    debugEvent("Written to file", event);
}

void NESK::closeEventFile(ProductCache& cache) {
    closeEarlierEventFile(cache);
    closeOutput(cache.eventFile, cache.eventFileName);
}

void NESK::closeEarlierEventFile(ProductCache& cache) {
    closeOutput(cache.earlierFile, cache.earlierFileName);
}

void NESK::closeEarlierEventFiles() {
    for (auto& entry : products) closeEarlierEventFile(entry.second);
}

void NESK::closeOutput(SmartPointer<FileBase>& held, std::string& heldName) {
    std::string name = heldName;
    SmartPointer<FileBase> file = held;
    heldName.clear();
    held.setNull();
    if (file.isNull()) return;
    try {
        file->close();
    } catch (...) {
        if (!loggerParams.unit.isNull())
            loggerParams.unit->error(3, Param()
                                            << ("Failed to write to output file \"" + name + "\""));
        discardOutput(file, name);
    }
}

void NESK::discardOutput(SmartPointer<FileBase> file, const std::string& name) {
    incomplete = true;
    try {
        if (!file.isNull()) file->close();
    } catch (...) {
        // Already failing: the file goes anyway.
    }
    FileUtils::remove(name, true);
}

void NESK::closeEventFiles() {
    for (auto& entry : products) closeEventFile(entry.second);
}

}  // namespace Quelto
