/*
 * Appends log lines to a file that is opened on the first write, and renames that file away when
 * the rotation scheme's conditions hold. A line passes from the public write through the internal
 * one to writeLine, which checks for rotation, opens the file if needed, then appends and flushes.
 * Notices about opening, closing and rotating take the same path, so these methods call each other
 * recursively; rotating, depth and openAnnouncing keep that recursion from looping or waiting on
 * itself. Settings and counters are static, shared by all agents, while the opening time and the
 * rotation counter are kept through SystemInfo.
 */
#include "Logger/LoggerAgentFile.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "Config/SystemInfo.h"
#include "File/FilePlain.h"
#include "File/FileUtils.h"
#include "Time/HostZone.h"

namespace Quelto {

std::string LoggerAgentFile::AppName = "core";
unsigned int LoggerAgentFile::FlushRate = 1;
unsigned int LoggerAgentFile::Buffered = 0;
LogFileRotationScheme LoggerAgentFile::RScheme = ROTATE_NONE;
TimeSpan LoggerAgentFile::RotationSpan;
unsigned long LoggerAgentFile::RotationSize = 10;
// The settings writeLine last saw. The 0 for the size differs from the default of 10, so the first
// line already triggers an alignment.
TimeSpan LoggerAgentFile::RotationSpanCheck;
unsigned long LoggerAgentFile::RotationSizeCheck = 0;
bool LoggerAgentFile::AllowFileMessages = true;
bool LoggerAgentFile::FirstTime = true;
bool LoggerAgentFile::AllowStdErrLogging = false;
std::string LoggerAgentFile::CounterText;

namespace {

const short LogAccess =
    ACCESS_WRITE | ACCESS_RESERVED | ACCESS_APPEND | ACCESS_UNSAFE | ACCESS_NOLOCK;  // 122

// Puts the rotating state back to idle however the rotation step is left.
class RotatingGuard {
  public:
    RotatingGuard(std::atomic<int>& state, int value) : state(state) { state = value; }
    // Stores 0, not the former value: when guards nest, the end of the inner one already marks the
    // rotation as over.
    ~RotatingGuard() { state = 0; }

  private:
    std::atomic<int>& state;
};

// Counts nested write calls of one agent and remembers the writing thread.
class DepthGuard {
  public:
    DepthGuard(int& depth, std::thread::id& writer) : depth(depth) {
        // Only the outermost call records the thread; nested calls just raise the depth.
        if (depth++ == 0) writer = std::this_thread::get_id();
    }
    ~DepthGuard() { --depth; }

  private:
    int& depth;
};

std::string localText(const DateTime& t) {
    try {
        return HostZone::toString(t, false);
    } catch (...) {
        return "INVALID TIME STAMP";
    }
}

std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The decimal value of a counter text, as atol reads it, without overflow.
unsigned long long counterValue(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    unsigned long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Checked before multiplying: from 1000000000000000000 one more digit gives at most
        // 10000000000000000009, which still fits in 64 bits. Text without leading digits gives 0,
        // and "12x" gives 12.
        if (value > 1000000000000000000ULL) break;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return value;
}

}  // namespace

LoggerAgentFile::LoggerAgentFile()
    : LoggerAgent(AGENT_FILE),
      rotationAligned(false),
      rotating(0),
      sizeFactor(1.0f),
      rotationBase(0),
      depth(0),
      openAnnouncing(false) {
    // The size limit is static, so constructing an agent puts it back to 10 for all of them; call
    // setRotation(megabytes) after that.
    RotationSize = 10;
}

LoggerAgentFile::~LoggerAgentFile() {
    try {
        // An exception leaving a destructor would end the program, hence the catch around the
        // closing notice.
        closingFile("Quitting Logger Agent");
    } catch (...) {
    }
}

DateTime LoggerAgentFile::currentTime() const { return DateTime(); }

std::string LoggerAgentFile::getFileName() const {
    return file.isNull() ? std::string() : file->getFileName();
}

bool LoggerAgentFile::isOpen() const { return !file.isNull() && file->hasAccess(ACCESS_WRITE); }

std::string LoggerAgentFile::getTarget() const { return "file:///" + getFileName(); }

bool LoggerAgentFile::setFile(const std::string& name) {
    if (!file.isNull() && file->getFileName() == name) return true;
    SmartPointer<FileBase> made;
    try {
        // The new file object is made before the old file is touched, so a failure here leaves the
        // agent logging where it was.
        made = SmartPointer<FileBase>(new FilePlain(name));
    } catch (...) {
        return false;
    }
    if (made.isNull()) return false;

    std::string newShort = FileUtils::getBaseName(name);
    for (char& c : newShort) {
        if (c == '/' || c == '\\') c = '_';
    }
    std::string continued;
    if (isOpen()) {
        std::string oldName = file->getFileName();
        // The closing notice must go out while file still points to the old log. The matching
        // "continued" notice follows the switch and thereby opens the new file; without an open
        // old log, opening waits for the first line.
        closingFile("Log file moved to \"" + name + "\".");
        continued = "Log continued from \"" + oldName + "\".\n";
    }
    file = made;
    shortName = newShort;
    if (!continued.empty()) announce(continued);
    return true;
}

void LoggerAgentFile::announce(const std::string& text) {
    if (AllowFileMessages) write(text, true);
}

bool LoggerAgentFile::write(const std::string& text) {
    if (AllowStdErrLogging &&
        (text.find("ERROR") != std::string::npos || text.find("CRITICAL") != std::string::npos ||
         text.find("FATAL") != std::string::npos)) {
        // The search is case-sensitive and covers the whole line. This copy is printed even if the
        // line is then dropped or cannot be stored.
        std::cerr << text << std::endl;
    }
    // A line from a logger that this agent's own work called (same thread, inside a write)
    // cannot wait for that work to end: it is dropped.
    if (depth > 0 && !openAnnouncing && writer == std::this_thread::get_id()) return false;
    return write(text, false);
}

bool LoggerAgentFile::write(const std::string& text, bool internal) {
    // Lets the public write recognise calls that come back from this agent's own work. Whatever
    // fails below becomes false, so a logging error does not reach the caller as an exception.
    DepthGuard guard(depth, writer);
    try {
        return writeLine(text, internal);
    } catch (...) {
        return false;
    }
}

bool LoggerAgentFile::writeLine(const std::string& text, bool internal) {
    if (file.isNull()) return false;
    if (RotationSpan != RotationSpanCheck || RotationSize != RotationSizeCheck) {
        RotationSpanCheck = RotationSpan;
        RotationSizeCheck = RotationSize;
        alignRotation();
    }
    // Ordinary lines wait until a rotation ends. Internal notices must skip the wait, because they
    // are written by the thread that is rotating and would wait for themselves forever.
    if (!internal) {
        while (rotating != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Rotation comes before the open check because it closes the file; with notices disallowed,
    // the next statement is what opens the fresh one.
    if (rotating == 0) rotateLogFile();
    if (!isOpen()) openLogFile();

    file->seek(0, OFFSET_END);
    file->writeLine(text);
    ++Buffered;
    // Notices written during a rotation do not count as the first line, so they leave FirstTime
    // alone.
    if (rotating == 0) FirstTime = false;
    // FlushRate 1 flushes after each line and 3 after every third, counted over all agents; 0 acts
    // like 1.
    if (Buffered >= FlushRate) {
        Buffered = 0;
        file->flush();
    }
    return true;
}

void LoggerAgentFile::openLogFile() {
    const std::string name = file->getFileName();
    // For an existing file the stored opening time, if readable, replaces this one, so a restart
    // does not postpone time rotation or change the time used in the rotated name.
    openTime = currentTime();
    bool existed = FileUtils::exists(name);
    if (existed) {
        std::string stored;
        if (SystemInfo::getSystemInfo(AppName + "LogOpened", stored) == 0) {
            // A value that does not parse leaves the opening time at now.
            try {
                openTime = DateTime(DateTime::toDateTime(stored));
            } catch (...) {
            }
        }
    } else {
        // A file that did not exist has nothing to rotate away, so an Init rotation is called off.
        FirstTime = false;
    }
    file->open(LogAccess);

    // This notice goes through the public write, which would wait forever during a rotation, hence
    // the test. openAnnouncing gets it past the check that drops nested lines. Being an ordinary
    // line, it can itself start a rotation of the file just opened.
    if (rotating == 0 && AllowFileMessages) {
        openAnnouncing = true;
        write("\nOpened log file \"" + shortName + "\". Time: " + localText(currentTime()) + "\n");
        openAnnouncing = false;
    }
    if (!rotationAligned) {
        alignRotation();
        rotationAligned = true;
    }
    // Stored only for a new file; rewriting it at each reopening would lose the real start of the
    // log.
    if (!existed) {
        try {
            SystemInfo::setSystemInfo(AppName + "LogOpened", openTime.toString(true, true, false));
        } catch (...) {
        }
    }
    // Restarts the count from the opening time, so the alignment that follows aims one span after
    // it.
    rotationBase = static_cast<int32_t>(openTime.getInternalTime());
    alignRotation();
}

void LoggerAgentFile::alignRotation() {
    if ((RScheme & ROTATE_TIME) == 0) return;
    const long long span = RotationSpan.getSeconds();
    const long long next = static_cast<long long>(rotationBase) + span;
    // A span that is not positive or a sum beyond 32 bits leaves the base and nextRotation as they
    // were.
    if (span <= 0 || next <= rotationBase || next > INT32_MAX) return;
    rotationBase = static_cast<int32_t>(next);

    // Aligned in the log's own zone at that instant (a zone an input set does not count).
    const long long offset = 60LL * HostZone::offsetAt(DateTime(static_cast<long>(next)));
    long long at = next + offset;
    // Rounds down to a multiple of the span in local time. With next 100000, a span of 86400 and
    // an offset of 7200: 107200 becomes 86400, and minus the offset 79200, which is local
    // midnight.
    at -= at % span;
    at -= offset;
    // Out of range once aligned: keep the unaligned instant.
    if (at < 0 || at > INT32_MAX) at = next;
    const long long now = currentTime().getInternalTime();
    // Moves a past instant forward by whole spans, rounded up. From 79200 with now at 100000,
    // (20800 + 86399) / 86400 is 1, giving 165600.
    if (at < now) at += (now - at + span - 1) / span * span;
    if (at > INT32_MAX) at = INT32_MAX;
    nextRotation = DateTime(static_cast<long>(at));
}

unsigned long long LoggerAgentFile::fileSizeBytes() const {
    struct stat info;
    if (file.isNull() || ::stat(file->getFileName().c_str(), &info) != 0) return 0;
    return static_cast<unsigned long long>(info.st_size);
}

void LoggerAgentFile::rotateLogFile() {
    if (!isOpen() || rotating != 0) return;
    bool rotate = false;
    std::string text;
    {
        // A nonzero state keeps lines written during the check from starting a second one; the
        // block ends it before state 2 begins.
        RotatingGuard checking(rotating, 1);
        const DateTime now = currentTime();
        // Whole mebibytes, rounded down: a file of 10.9 counts as 10 and meets a limit of 10. An
        // unreadable size counts as 0.
        const unsigned long long size = fileSizeBytes() / 1048576ULL;
        const float threshold = static_cast<float>(RotationSize) * sizeFactor;
        const bool sizeHolds = static_cast<double>(size) >= static_cast<double>(threshold);
        const std::string sizeText = std::to_string(size) + " >= " + floatText(threshold);
        const std::string timeText = localText(nextRotation) + " <= " + localText(now);

        if (RScheme == ROTATE_NONE) {
            rotate = false;
        } else if (RScheme & ROTATE_INIT) {
            if (FirstTime) {
                rotate = true;
                text = "\nRotate condition(s): Init";
                if (RScheme & ROTATE_TIME) {
                    if (now > nextRotation) {
                        rotate = false;
                    } else {
                        text += " AND Time " + timeText;
                    }
                }
                if (rotate && (RScheme & ROTATE_SIZE)) {
                    if (!sizeHolds) {
                        rotate = false;
                    } else {
                        text += " AND Size " + sizeText;
                    }
                }
            }
        } else if (RScheme & ROTATE_TIME) {
            // Without a positive span this branch does not rotate at all, even if the size flag is
            // set too.
            if (RotationSpan.getSeconds() > 0) {
                if (now < nextRotation) {
                    if ((RScheme & ROTATE_SIZE) && sizeHolds) {
                        rotate = true;
                        text = "\nRotate condition(s): Size " + sizeText;
                    }
                } else {
                    rotate = true;
                    text = "\nRotate condition(s): Time " + timeText;
                    if (RScheme & ROTATE_SIZE) {
                        if (!sizeHolds) {
                            rotate = false;
                        } else {
                            text += " AND Size " + sizeText;
                        }
                    }
                }
            }
        } else if (RScheme & ROTATE_SIZE) {
            if (sizeHolds) {
                rotate = true;
                text = "\nRotate condition: Size" + sizeText;
            }
        } else {
            rotate = true;
        }
        if (!rotate) return;
    }
    RotatingGuard running(rotating, 2);
    if (!text.empty()) announce(text);
    rotateLogFileNow(true);
}

std::string LoggerAgentFile::rotatedName(const std::string& counter) const {
    const std::string name = file->getFileName();
    const std::string dir = FileUtils::getDirName(name);
    std::string stem = FileUtils::getBaseName(name);
    // The suffix is taken from the file's own name, never from a directory name.
    const std::string suffix = FileUtils::getSuffix(stem);
    // Cuts the suffix and its dot: "core.log" has 8 characters, less 3 and 1 leaves "core". With
    // counter "7" the result ends in "core_<opening time>_7.log".
    if (!suffix.empty()) stem.resize(stem.size() - suffix.size() - 1);
    std::string opened;
    try {
        opened = DateTime::toString(HostZone::wallClock(openTime), true, false);
    } catch (...) {
        opened = "00000000T000000";
    }
    std::string rotated = dir + stem + "_" + opened + "_" + counter;
    if (!suffix.empty()) rotated += "." + suffix;
    return rotated;
}

void LoggerAgentFile::rotateLogFileNow(bool withAnnouncements) {
    if (file.isNull()) return;
    RotatingGuard running(rotating, 2);
    announce("\nRotation process started...");

    const std::string key = AppName + "LogCounter";
    std::string stored;
    if (SystemInfo::getSystemInfo(key, stored) == 0) CounterText = stored;
    // Fixed before the file is closed, because reopening replaces openTime. The counter goes into
    // the name exactly as stored, so "007" keeps its zeros while the next value stored is "8". If
    // reading fails, the last text held is used.
    const std::string target = rotatedName(CounterText);
    SystemInfo::setSystemInfo(key, std::to_string(counterValue(CounterText) + 1));

    const std::string oldName = file->getFileName();
    if (withAnnouncements) {
        announce("Renaming file from \"" + oldName + "\" to \"" + target + "\".");
    }
    // The file has to be closed before the rename, or an open stream could go on writing to the
    // renamed file. The next notice then opens a new file under the old name.
    closingFile("Rotating log file");
    if (!FileUtils::rename(oldName, target, true)) {
        // Raises the size threshold so that a failed rename is not retried on each line: a limit
        // of 10 becomes 12.5, which 13 mebibytes meet. Success resets the factor.
        sizeFactor += 0.25f;
        announce("Log file rotation error.");
    } else {
        sizeFactor = 1.0f;
        if (withAnnouncements) {
            announce("Log continued from \"" + FileUtils::getBaseName(target) + "\".");
        }
    }
}

void LoggerAgentFile::closingFile(const std::string& reason) {
    if (!isOpen()) return;
    announce("\nClosing log file \"" + shortName + "\". Time: " + localText(currentTime()) +
             ". Reason: " + reason + "." + "\n");
    // The notice passes through writeLine, which may rotate and so close the file; if reopening
    // failed, nothing is left to close.
    if (!isOpen()) return;
    try {
        file->close();
    } catch (...) {
        // The stream is gone either way; the next line opens the file again.
    }
}

// The name prefixes the SystemInfo keys, so "core" uses coreLogOpened and coreLogCounter; another
// name brings its own opening time and counter.
void LoggerAgentFile::setAppName(const std::string& name) { AppName = name; }
void LoggerAgentFile::setFlushRate(unsigned int rate) { FlushRate = rate; }
void LoggerAgentFile::stdErrLogging(bool allow) { AllowStdErrLogging = allow; }
void LoggerAgentFile::setRotationScheme(LogFileRotationScheme scheme) { RScheme = scheme; }
void LoggerAgentFile::addRotationScheme(LogFileRotationScheme scheme) { RScheme |= scheme; }
void LoggerAgentFile::setRotation(const TimeSpan& span) { RotationSpan = span; }
void LoggerAgentFile::setRotation(unsigned long megabytes) { RotationSize = megabytes; }
void LoggerAgentFile::allowFileMessages() { AllowFileMessages = true; }
void LoggerAgentFile::disallowFileMessages() { AllowFileMessages = false; }

void LoggerAgentFile::resetInitRotation() {
    // Makes the next line count as the first again, and clears the remembered settings so that
    // writeLine realigns if they differ from these values.
    FirstTime = true;
    RotationSpanCheck = TimeSpan();
    RotationSizeCheck = 0;
}

}  // namespace Quelto
