// A log agent that appends lines to a plain text file.
//
// The file is opened lazily by the first line (appending, directly, without a lock file),
// kept open and closed on destruction. Unless AllowFileMessages is off, the agent announces
// in the file itself when it opens, closes, moves or rotates it. The opening time of the
// current file is kept in the system information store under AppName + "LogOpened" (UTC
// basic form), so a log that survives a restart keeps its first opening time; the rotation
// counter is kept under AppName + "LogCounter".
//
// Rotation (RScheme bits ROTATE_INIT, ROTATE_TIME, ROTATE_SIZE) is checked before each line:
// init rotates a log found at start-up (FirstTime), time at the next multiple of
// RotationSpan in local time, size when the file holds at least RotationSize megabytes
// times the size factor. The file is renamed to "<stem>_<local open time, basic>_<counter>
// .<suffix>" in its own directory; a failed rename raises the size factor by 0.25 and the
// log goes on in the same file.
//
// write returns false when the line could not be written (open, write or flush failure);
// the agent then tries to open the file again with the next line. A line handed in while
// this thread is itself inside a write of this agent (a logger called from the file layer
// during a rotation) is dropped with false instead of waiting for a rotation that cannot
// end. Class-wide settings are shared by all agents and not guarded.
#ifndef QUELTO_LOGGERAGENTFILE_H
#define QUELTO_LOGGERAGENTFILE_H

#include <atomic>
#include <string>
#include <thread>

#include "File/FileBase.h"
#include "Logger/LoggerAgent.h"
#include "Time/DateTime.h"
#include "Time/TimeSpan.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

typedef unsigned int LogFileRotationScheme;
enum : LogFileRotationScheme { ROTATE_NONE = 0, ROTATE_INIT = 1, ROTATE_TIME = 2, ROTATE_SIZE = 4 };

class LoggerAgentFile : public LoggerAgent {
  public:
    LoggerAgentFile();
    // Closes the file with the reason "Quitting Logger Agent".
    ~LoggerAgentFile() override;
    LoggerAgentFile(const LoggerAgentFile&) = delete;
    LoggerAgentFile& operator=(const LoggerAgentFile&) = delete;

    // Makes `name` the log file. An open log is closed with a "moved" announcement and the
    // new file is opened with a "continued" one. False (old file kept) when the file object
    // cannot be made.
    bool setFile(const std::string& name);
    // "file:///" followed by the file name.
    std::string getTarget() const override;
    bool write(const std::string& text) override;
    // `internal` is true for the agent's own announcements.
    bool write(const std::string& text, bool internal);

    void rotateLogFile();
    void rotateLogFileNow(bool announce);
    void closingFile(const std::string& reason);
    void alignRotation();

    std::string getFileName() const;
    bool isOpen() const;
    DateTime getOpenTime() const { return openTime; }
    DateTime getNextRotation() const { return nextRotation; }
    float getSizeFactor() const { return sizeFactor; }

    static void setAppName(const std::string& name);
    static void setFlushRate(unsigned int rate);
    static void stdErrLogging(bool allow = true);
    static void setRotationScheme(LogFileRotationScheme scheme);
    static void addRotationScheme(LogFileRotationScheme scheme);
    static LogFileRotationScheme getRotationScheme() { return RScheme; }
    static void setRotation(const TimeSpan& span);
    static void setRotation(unsigned long megabytes);
    static void allowFileMessages();
    static void disallowFileMessages();
    // The next line realigns the rotation and may trigger an init rotation.
    static void resetInitRotation();

    static std::string AppName;
    static unsigned int FlushRate;
    static unsigned int Buffered;
    static LogFileRotationScheme RScheme;
    static TimeSpan RotationSpan;
    static unsigned long RotationSize;  // megabytes
    static TimeSpan RotationSpanCheck;
    static unsigned long RotationSizeCheck;
    static bool AllowFileMessages;
    static bool FirstTime;
    static bool AllowStdErrLogging;

  protected:
    // The clock of the agent; tests replace it.
    virtual DateTime currentTime() const;

  private:
    bool writeLine(const std::string& text, bool internal);
    void openLogFile();
    void announce(const std::string& text);
    std::string rotatedName(const std::string& counter) const;
    unsigned long long fileSizeBytes() const;

    SmartPointer<FileBase> file;
    std::string shortName;
    DateTime openTime;
    DateTime nextRotation;
    bool rotationAligned;
    std::atomic<int> rotating;
    float sizeFactor;
    int32_t rotationBase;
    // Nesting of write calls on this agent and the thread making them.
    int depth;
    bool openAnnouncing;
    std::thread::id writer;

    // Last counter text read from the store (kept when the key is missing).
    static std::string CounterText;
};

}  // namespace Quelto

#endif
