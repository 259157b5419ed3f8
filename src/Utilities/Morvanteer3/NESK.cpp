// Construction, destruction and the usage text of the builder.
#include "Utilities/Morvanteer3/NESK.h"

#include "Config/ConfReader.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerUnit.h"

namespace Quelto {

volatile std::sig_atomic_t NESK::quit = 0;

void NESK::signal_quit(int /*signalNumber*/) { quit = 1; }

NESK::NESK()
    : compress(true),
      logProcessing(false),
      missingOutMode(1),
      countZeroMode(0),
      maxPollTime(600),
      forceLowerUser(false),
      forceLowerHost(false),
      dayStart(0),
      dayEnd(0),
      localDayStart(0),
      localDayEnd(0),
      recordCounter(0),
      interrupted(false) {}

NESK::NESK(int argc, char** argv) : NESK() {
    CmdLineParser::parse(argc, argv, arguments);
    if (!arguments.empty()) arguments.pop_front();
}

NESK::~NESK() {
    processingLog.close();
    // The catalogue was made the process-wide one by configure; it dies with the builder.
    if (LogMessenger::Messages == &logMessages) LogMessenger::Messages = nullptr;
    loggerParams.conf.kill();
    loggerParams.unit.kill();
    loggerParams.messenger.kill();
    loggerParams.centre.kill();
}

std::string NESK::usage() const {
    std::string text =
        "NESK usage\n"
        "\n"
        "nesk [-c <configuration file>] <start> <end>\n"
        "  <start> is start date of build\n"
        "  <end>   is end date of build\n"
        "\n";
    if (!loggerParams.unit.isNull()) loggerParams.unit->debug(1, "Wrote USAGE to stdout.");
    return text;
}

}  // namespace Quelto
