#include "Utilities/Morvanteer3/TempStore.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "Exception/FileException.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/DebugDump.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"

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
bool fillFrom(const FillTable& table, Event& event) {
    FillTable::const_iterator it = table.find(event.feature);
    if (it == table.end()) return false;
    event.version = it->second.version;
    event.issued = it->second.issued;
    event.vendor = it->second.vendor;
    return true;
}

}  // namespace

std::string TempStore::tempFileName(const std::string& product) const {
    return settings.tempDir + "nesk_" + product + ".tmp";
}

const uint32_t* TempStore::targetOf(const std::string& product) {
    // Only a valid product name ever gets a temporary file, so a product that has one is
    // not checked again.
    std::map<std::string, TempFile>::iterator it = tempFiles.find(product);
    if (it != tempFiles.end()) return &it->second.target;
    if (!ProductState::isValidProduct(product)) {
        if (rejectedProducts.insert(product).second)
            journal.error(12, StringTools::printable(product));
        return nullptr;
    }
    // A file left by an earlier run is removed first: the file layer would classify it by its
    // content, and the day's file must be a plain one that starts empty.
    std::string name = tempFileName(product);
    access.files.remove(name);
    // Nothing reads the file after a crash, so it is not flushed to the disk.
    std::unique_ptr<OutputFile> file = access.openScratch(name);
    if (!file) return nullptr;
    targets.push_back(file.get());
    written.push_back(0);
    TempFile entry{std::move(file), static_cast<uint32_t>(targets.size() - 1)};
    it = tempFiles.insert(std::make_pair(product, std::move(entry))).first;
    return &it->second.target;
}

void TempStore::saveTemp(const std::string& product, const Event& event) {
    const uint32_t* target = targetOf(product);
    if (target && batcher.add(*target, event)) writeFormatted();
}

void TempStore::saveTempNamed(const std::string& product, Event& event, const std::string& user,
                              const std::string& host) {
    const uint32_t* target = targetOf(product);
    if (target && batcher.add(*target, event, user, host)) writeFormatted();
}

void TempStore::writeFormatted() {
    batcher.take(chunks);
    for (const RecordBatcher::Chunk& chunk : chunks) {
        OutputFile& file = *targets[chunk.target];
        bool ok = false;
        try {
            ok = file.write(chunk.text);
        } catch (...) {
            ok = false;
        }
        if (ok) {
            written[chunk.target] += chunk.text.size();
            continue;
        }
        // One report per record that did not reach the disk, as when written one by one.
        journal.markIncomplete();
        for (size_t i = 0; i < chunk.records; ++i)
            journal.error(3, "Failed to write record to \"" + file.name() + "\"");
    }
    chunks.clear();
}

void TempStore::commitAll() {
    batcher.flush();
    writeFormatted();
    for (auto& entry : tempFiles) {
        try {
            entry.second.file->commit();
        } catch (FileException& e) {
            // Records that never reached the disk are missing from the day's stream.
            journal.markIncomplete();
            journal.error(3, "\"" + entry.second.file->name() + "\": " + e.getDetailedMessage());
        }
    }
}

std::vector<std::string> TempStore::products() const {
    std::vector<std::string> names;
    for (const auto& entry : tempFiles) names.push_back(entry.first);
    return names;
}

uint64_t TempStore::largestFileBytes() const {
    uint64_t largest = 0;
    for (uint64_t bytes : written) largest = std::max(largest, bytes);
    return largest;
}

void TempStore::clear() {
    batcher.discard();
    for (auto& entry : tempFiles) entry.second.file->abandon();
    tempFiles.clear();
    targets.clear();
    written.clear();
    rejectedProducts.clear();
}

TempStore::~TempStore() { clear(); }

bool TempStore::loadTemp(const std::string& product, EventList& events) {
    std::map<std::string, TempFile>::iterator entry = tempFiles.find(product);
    if (entry == tempFiles.end() || !entry->second.file) {
        journal.error(11, product);
        return false;
    }
    // Lines still waiting to be formatted or written go first.
    batcher.flush();
    writeFormatted();
    const std::string name = entry->second.file->name();
    std::unique_ptr<InputFile> file = access.openFile(name);
    if (!file) {
        journal.error(3, "Failed to open \"" + name + "\"");
        return false;
    }

    FillTable table;
    EventList::iterator fill = events.end();
    EventList::iterator hint = events.end();
    // Lines are read a few ahead of the one being loaded, and their names are asked for as
    // they are read: on a site with many users, naming a record's user and host waits for
    // memory, and the waits of the lines ahead overlap with the loading of this one. The
    // ring's strings keep their memory from line to line.
    constexpr std::size_t Ahead = 8;
    std::string ahead[Ahead];
    std::size_t first = 0;  // the oldest line read ahead
    std::size_t waiting = 0;
    bool more = true;
    bool failed = false;
    for (;;) {
        while (more && waiting < Ahead) {
            std::string& next = ahead[(first + waiting) % Ahead];
            try {
                more = file->readLine(next);
            } catch (...) {
                more = false;
                failed = true;
            }
            if (!more) break;
            Event::prefetchNames(next);
            ++waiting;
        }
        if (waiting == 0 && !failed) break;
        Event event;
        const std::string* line = nullptr;
        if (waiting > 0) {
            line = &ahead[first];
            first = (first + 1) % Ahead;
            --waiting;
        }
        if (!line || !event.fromRecord(*line)) {
            journal.markIncomplete();
            journal.error(3, "Failed to read event from \"" + name + "\"");
            return false;
        }
        DebugDump::debugEvent(journal.log, "Loaded event", event);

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

void TempStore::insertEvent(EventList& events, const Event& event, EventList::iterator& hint,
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
