#include "Utilities/Morvanteer3/FileAccess.h"

#include "Exception/FileException.h"
#include "Exception/TimeException.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/Journal.h"

namespace Quelto {

namespace {

// Runs step; an exception of the file layer is logged as error 3 whose first line names the
// file (so that a search of the log for errors shows which one), and answers false.
template <class Step>
bool guarded(Journal& journal, const std::string& path, Step step) {
    // The prefix is built only on failure: every line read passes here.
    auto prefix = [&path] { return "\"" + path + "\": "; };
    try {
        step();
        return true;
    } catch (FileException& e) {
        journal.error(3, prefix() + e.getDetailedMessage());
    } catch (TimeException& e) {
        QUELTO_LOCATION(e);
        journal.error(3, prefix() + e.getDetailedMessage());
    } catch (...) {
        journal.error(3, prefix() + "unknown failure");
    }
    return false;
}

template <class File, class Open>
std::unique_ptr<File> opened(Journal& journal, const std::string& path, bool input, Open open) {
    if (LoggerUnit::getGlobalDebugLevel() == 5 && journal.log)
        journal.log->debug(5, "Opening %s file \"%s\"...",
                           Param() << (input ? "input" : "output") << path);
    std::unique_ptr<File> file;
    if (guarded(journal, path, [&] { file = open(); }) && file) return file;
    // A file that cannot be opened leaves the build incomplete, whichever side it is on.
    journal.markIncomplete();
    return nullptr;
}

}  // namespace

std::unique_ptr<InputFile> FileAccess::openFile(const std::string& path) {
    return opened<InputFile>(journal, path, true, [&] { return files.openInput(path); });
}

std::unique_ptr<OutputFile> FileAccess::openFile(const std::string& path, bool append) {
    return opened<OutputFile>(journal, path, false, [&] {
        return files.openOutput(path, append ? FileSystem::APPEND : FileSystem::REPLACE);
    });
}

std::unique_ptr<OutputFile> FileAccess::openScratch(const std::string& path) {
    return opened<OutputFile>(journal, path, false,
                              [&] { return files.openOutput(path, FileSystem::SCRATCH); });
}

std::unique_ptr<OutputFile> FileAccess::openDayFile(const std::string& path, long day,
                                                    bool first, long periodStart,
                                                    long periodEnd) {
    if (!first) return openFile(path, true);
    if (day >= periodStart && day < periodEnd) return openFile(path, false);
    const std::string purpose = "build-from-" + std::to_string(periodStart);
    return opened<OutputFile>(journal, path, false,
                              [&] { return files.openExtension(path, purpose); });
}

bool FileAccess::readLine(InputFile& file, std::string& line) {
    bool found = false;
    // Read straight into line, whose memory is reused line after line.
    const bool ok = guarded(journal, file.name(), [&] {
        while (file.readLine(line)) {
            StringTools::trim(line);
            if (line.empty()) continue;
            if (LoggerUnit::getGlobalDebugLevel() == 5 && journal.log)
                journal.log->debug(5, "LINE: %s", Param() << line);
            ++linesRead;
            found = true;
            return;
        }
    });
    if (!ok) file.close();
    return found;
}

}  // namespace Quelto
