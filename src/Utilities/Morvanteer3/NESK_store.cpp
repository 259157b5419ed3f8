// The temporary event store: the readers append each event to its product's temporary file;
// after the day's files are read, each product's file is loaded back into one stream in
// time order, completing server-log events with the version, license count and vendor that
// the polls reported for the same feature.
#include <cstdio>
#include <map>
#include <unordered_map>

#include "Exception/FileException.h"
#include "File/FileUtils.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

struct FeatureFill {
    Name version;
    uint32_t issued;
    Name vendor;
};

// Feature name -> what the polls reported for it.
typedef std::unordered_map<Name, FeatureFill> FillTable;

// Fills the event from the table when its feature has an entry; false when it has none.
bool fillFrom(const FillTable& table, NESK::Event& event) {
    FillTable::const_iterator it = table.find(event.feature);
    if (it == table.end()) return false;
    event.version = it->second.version;
    event.issued = it->second.issued;
    event.vendor = it->second.vendor;
    return true;
}

// A product name as a log parameter: control bytes shown as \xNN so that a hostile name
// cannot break the log line or the message record.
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

}  // namespace

std::string NESK::tempFileName(const std::string& product) const {
    return tempDir + "nesk_" + product + ".tmp";
}

void NESK::saveTemp(const std::string& product, const Event& event) {
    // Only a valid product name ever gets a temporary file, so a product that has one is
    // not checked again.
    std::map<std::string, SmartPointer<FileBase>>::iterator it = tempFiles.find(product);
    if (it == tempFiles.end() && !isValidProduct(product)) {
        if (rejectedProducts.insert(product).second && !loggerParams.unit.isNull())
            loggerParams.unit->error(12, Param() << printable(product));
        return;
    }
    if (it == tempFiles.end()) {
        // A file left by an earlier run is removed first: the file factory would classify it
        // by its content, and the day's file must be a plain one that starts empty.
        std::string name = tempFileName(product);
        FileUtils::remove(name, true);
        SmartPointer<FileBase> file = openFile(name, false);
        if (file.isNull()) return;
        it = tempFiles.insert(std::make_pair(product, file)).first;
    }
    if (!event.save(it->second)) {
        incomplete = true;
        if (!loggerParams.unit.isNull())
            loggerParams.unit->error(
                3, Param() << ("Failed to write record to \"" + it->second->getFileName() + "\""));
    }
}

bool NESK::loadTemp(const std::string& product, EventList& events) {
    std::map<std::string, SmartPointer<FileBase>>::iterator entry = tempFiles.find(product);
    if (entry == tempFiles.end() || entry->second.isNull()) {
        if (!loggerParams.unit.isNull()) loggerParams.unit->error(11, Param() << product);
        return false;
    }
    const std::string name = entry->second->getFileName();
    SmartPointer<FileBase> file = openFile(name, true);
    if (file.isNull()) {
        if (!loggerParams.unit.isNull())
            loggerParams.unit->error(3, Param() << ("Failed to open \"" + name + "\""));
        return false;
    }

    FillTable table;
    EventList::iterator fill = events.end();
    EventList::iterator hint = events.end();
    for (;;) {
        Event event;
        std::string line;
        bool ok = true;
        try {
            if (file->atEOF()) break;
            line = file->readLine();
        } catch (FileException& e) {
            // A gzip stream reports its end only when a read hits it.
            if (e.getCode() == FileException::FL_EOF) break;
            ok = false;
        } catch (...) {
            ok = false;
        }
        if (!ok || !event.fromRecord(line)) {
            incomplete = true;
            if (!loggerParams.unit.isNull())
                loggerParams.unit->error(3, Param()
                                                << ("Failed to read event from \"" + name + "\""));
            return false;
        }
        debugEvent("Loaded event", event);

        if ((event.source == SRC_POLL || event.source == SRC_NESK) && !event.version.empty()) {
            if (table.find(event.feature) == table.end()) {
                FeatureFill f = {event.version, event.issued, event.vendor};
                table.insert(std::make_pair(event.feature, f));
            }
            // Back-fill: complete the events still waiting, up to the first whose feature
            // is not known yet.
            while (fill != events.end()) {
                if (fill->version.empty() && !fillFrom(table, *fill)) break;
                ++fill;
            }
        } else if (event.version.empty()) {
            fillFrom(table, event);
        }

        insertEvent(events, event, hint, true);
        if (fill == events.end()) fill = hint;
    }

    // Final walk: whatever can still be completed is, without stopping at unknown features.
    for (; fill != events.end(); ++fill) {
        if (fill->version.empty()) fillFrom(table, *fill);
    }
    return true;
}

void NESK::insertEvent(EventList& events, const Event& event, EventList::iterator& hint,
                       bool doInsert) {
    if (events.empty()) {
        hint = events.insert(events.end(), event);
        return;
    }
    while (hint != events.begin() && (hint == events.end() || hint->compare(event) > 0)) --hint;
    while (hint != events.end() && hint->compare(event) <= 0) ++hint;
    if (doInsert) hint = events.insert(hint, event);
}

}  // namespace Quelto
