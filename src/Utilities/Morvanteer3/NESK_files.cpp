// File access of the builder: every archive, input and temporary file is opened and read
// here, and no exception of the file layer gets past these two operations.
#include "Exception/FileException.h"
#include "Exception/TimeException.h"
#include "File/FileFactory.h"
#include "File/FileUtils.h"
#include "Logger/LoggerUnit.h"
#include "Logger/ParamStream.h"
#include "Tools/StringTools.h"
#include "Utilities/Morvanteer3/NESK.h"

namespace Quelto {

namespace {

void logFileError(const LoggerParams& params, const std::string& text) {
    if (!params.unit.isNull()) params.unit->error(3, Param() << text);
}

}  // namespace

SmartPointer<FileBase> NESK::openFile(const std::string& path, bool input) {
    return openFile(path, input, false);
}

SmartPointer<FileBase> NESK::openFile(const std::string& path, bool input, bool append) {
    if (LoggerUnit::getGlobalDebugLevel() == 5 && !loggerParams.unit.isNull())
        loggerParams.unit->debug(5, "Opening %s file \"%s\"...",
                                 Param() << (input ? "input" : "output") << path);
    short mode;
    if (input)
        mode = ACCESS_READ;
    else if (append)
        mode = ACCESS_WRITE | ACCESS_APPEND | ACCESS_UNSAFE | ACCESS_NOLOCK;
    else
        mode = ACCESS_WRITE | ACCESS_TRUNCATE | ACCESS_RESERVED | ACCESS_UNSAFE | ACCESS_NOLOCK;
    try {
        SmartPointer<FileBase> file = FileFactory::get(path);
        if (!file.isNull()) {
            FileUtils::verifyPath(path);
            file->open(mode);
            return file;
        }
    } catch (FileException& e) {
        logFileError(loggerParams, e.getDetailedMessage());
    } catch (TimeException& e) {
        QUELTO_LOCATION(e);
        logFileError(loggerParams, e.getDetailedMessage());
    } catch (...) {
        logFileError(loggerParams, "unknown");
    }
    // A file that cannot be opened leaves the build incomplete, whichever side it is on.
    incomplete = true;
    return SmartPointer<FileBase>();
}

bool NESK::readLine(SmartPointer<FileBase> file, std::string& line) {
    if (file.isNull()) return false;
    try {
        for (;;) {
            if (file->atEOF()) return false;
            std::string text = file->readLine();
            StringTools::trim(text);
            if (text.empty()) continue;
            if (LoggerUnit::getGlobalDebugLevel() == 5 && !loggerParams.unit.isNull())
                loggerParams.unit->debug(5, "LINE: %s", Param() << text);
            line.swap(text);
            return true;
        }
    } catch (FileException& e) {
        // The end of a gzip stream shows only when a read hits it: that is the normal end.
        if (e.getCode() == FileException::FL_EOF) return false;
        logFileError(loggerParams, e.getDetailedMessage());
    } catch (TimeException& e) {
        QUELTO_LOCATION(e);
        logFileError(loggerParams, e.getDetailedMessage());
    } catch (...) {
        logFileError(loggerParams, "unknown");
    }
    try {
        file->close();
    } catch (...) {
        // Already failing: the caller goes on as at the end of the file.
    }
    return false;
}

}  // namespace Quelto
