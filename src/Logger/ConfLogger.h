// ConfLogger: the configuration reader's ConfLog over a logger unit of the configuration
// module (module 1) of a logger centre.
#ifndef QUELTO_CONFLOGGER_H
#define QUELTO_CONFLOGGER_H

#include "Config/ConfLog.h"
#include "Logger/LoggerUnit.h"
#include "Tools/SmartPointer.h"

namespace Quelto {

class LoggerCentre;

class ConfLogger : public ConfLog {
  public:
    explicit ConfLogger(SmartPointer<LoggerCentre> centre);

    void error(unsigned int number, const std::vector<std::string>& parameters) const override;
    void debug(int level, const std::string& text) const override;
    bool wants(int level) const override;

  private:
    LoggerUnit unit;
};

}  // namespace Quelto

#endif
