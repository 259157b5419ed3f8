/*
 * Passes the configuration reader's log calls to a logger unit, packing error parameters in their
 * given order into one parameter list.
 */
#include "Logger/ConfLogger.h"

#include "Logger/LoggerCentre.h"
#include "Logger/ParamStream.h"

namespace Quelto {

namespace {

const ModuleIDT ConfModule = 1;

}  // namespace

ConfLogger::ConfLogger(SmartPointer<LoggerCentre> centre) : unit(centre, ConfModule) {}

void ConfLogger::error(unsigned int number, const std::vector<std::string>& parameters) const {
    ParamStream params;
    for (const std::string& p : parameters) params << p;
    unit.error(number, params);
}

void ConfLogger::debug(int level, const std::string& text) const { unit.debug(level, text); }

// The limit is inclusive: at a global debug level of 3, level 3 is wanted and 4 is not.
bool ConfLogger::wants(int level) const { return level <= LoggerUnit::getGlobalDebugLevel(); }

}  // namespace Quelto
