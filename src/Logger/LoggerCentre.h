// The hub shared by the logger units of one program: stamps the program's application id on
// each record, prefixes debug lines with the process-wide ID and thread number when asked,
// encodes the record and hands it to the LogMessenger. send returns false when there is no
// messenger or it could not deliver.
#ifndef QUELTO_LOGGERCENTRE_H
#define QUELTO_LOGGERCENTRE_H

#include <string>

#include "Logger/LogCommons.h"
#include "Logger/LogMessenger.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

class LoggerCentre {
  public:
    LoggerCentre(ApplicationIDT application, SmartPointer<LogMessenger> messenger);
    virtual ~LoggerCentre();
    LoggerCentre(const LoggerCentre&) = delete;
    LoggerCentre& operator=(const LoggerCentre&) = delete;

    bool send(MessageT& message) const;
    bool sendMessage(const std::string& encoded) const;
    SmartPointer<LogMessenger> getLogMessenger() const { return messenger; }
    ApplicationIDT getApplication() const { return application; }

    static void setID(const std::string& id);
    static void logThreadID(bool on);

    // Prefix of debug lines ("<ID>." when not empty); empty at start.
    static std::string ID;
    // Adds the thread number (always 0: the program has one thread) to the prefix.
    static bool ThreadID;

  private:
    ApplicationIDT application;
    SmartPointer<LogMessenger> messenger;
};

}  // namespace Quelto

#endif
