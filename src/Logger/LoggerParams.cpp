#include "Logger/LoggerParams.h"

#include "Config/ConfReader.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerUnit.h"

namespace Quelto {

LoggerParams::LoggerParams() : application(APP_CORE), module(MOD_CORE) {}

LoggerParams::~LoggerParams() {
    // The unit logs its destruction through the centre, so it goes first; the reader's
    // unit likewise.
    conf.setNull();
    unit.setNull();
    centre.setNull();
    messenger.setNull();
}

LoggerParams::LoggerParams(const LoggerParams& other) = default;

LoggerParams& LoggerParams::operator=(const LoggerParams& other) {
    // Units keep a plain pointer to their centre: the objects that log through the centre
    // are let go before the centre itself.
    logDir = other.logDir;
    logFile = other.logFile;
    application = other.application;
    module = other.module;
    conf = other.conf;
    unit = other.unit;
    centre = other.centre;
    messenger = other.messenger;
    return *this;
}

}  // namespace Quelto
