// Process entry of nesk: builds the archive for the period given on the command line.
// Exit status 0 after a complete build; 1 after a usage error, a configuration failure, a
// failed or aborted build, or a build stopped by SIGINT/SIGTERM; 3 after a complete build
// of a period in which no input file was found at all. "nesk --help" and "nesk --version"
// (alone on the command line) print the usage text or the version on standard output;
// "nesk --check" configures, prints what it would use and exits 0 or 1 without building.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>

#include "Exception/Exception.h"
#include "Logger/LogMessenger.h"
#include "Utilities/Morvanteer3/NESK.h"
#include "Utilities/Morvanteer3/ProgressLine.h"

using Quelto::NESK;

namespace {

const char* const FatalText = "Fatal error while running Morvanteer.";

int build(NESK& nesk, bool checkOnly, bool verbose) {
    try {
        if (!nesk.configure()) {
            std::cerr << "Unable to configure." << std::endl;
            std::cerr << nesk.usage() << std::endl;
            return 1;
        }
        if (checkOnly) {
            std::cout << nesk.checkReport() << "configuration OK" << std::endl;
            return 0;
        }
        // Builds that share a product take turns; builds of different products of one
        // archive (its shards) run side by side (RunLocks).
        std::string refusal;
        if (!nesk.lockRun(refusal)) {
            std::cerr << refusal << std::endl;
            return 1;
        }
        // A walk of several days shows its progress on a terminal (never in a log or a file).
        const long days = (nesk.settings().periodEndGmt - nesk.settings().periodStartGmt)
                              .getSeconds() / 86400;
        std::unique_ptr<Quelto::ProgressLine> progress;
        if (isatty(2) && days > 1) {
            progress.reset(new Quelto::ProgressLine(std::cerr, static_cast<unsigned long>(days)));
            nesk.onDayBuilt([&progress](const Quelto::RunSummary::Day& day) { progress->day(day); });
            Quelto::LogMessenger::beforeEcho([&progress] { progress->clear(); });
        }
        const bool complete = nesk.run();
        Quelto::LogMessenger::beforeEcho(nullptr);
        if (progress) progress->finish();
        // The summary reaches an operator at a terminal, or anyone who asks with -v.
        if (verbose || isatty(2)) std::cerr << nesk.summary().text();
        if (!complete) {
            std::cerr << FatalText << std::endl;
            return 1;
        }
        if (nesk.interrupted()) {
            if (nesk.lastDayBuilt().empty())
                std::cerr << "Stopped by a signal before any day was built." << std::endl;
            else
                std::cerr << "Stopped by a signal; last day built: " << nesk.lastDayBuilt()
                          << std::endl;
            return 1;
        }
        if (nesk.noInput()) {
            std::cerr << "nesk: WARNING: No input file was found in the period; "
                         "is the collector running?" << std::endl;
            return 3;
        }
        return 0;
    } catch (const Quelto::Exception& e) {
        std::cerr << FatalText << std::endl << e.getDetailedMessage() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << FatalText << std::endl << e.what() << std::endl;
    } catch (...) {
        std::cerr << FatalText << std::endl << "Unknown error." << std::endl;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Quelto::CommandLine line(argc, argv);
    if (!line.ok()) {
        std::cerr << "nesk: ERROR: Usage: " << line.error() << "." << std::endl;
        std::cerr << NESK().usage() << std::endl;
        return 1;
    }
    if (line.mode() == Quelto::CommandLine::Mode::HELP) {
        std::cout << NESK().usage();
        return 0;
    }
    if (line.mode() == Quelto::CommandLine::Mode::VERSION) {
        std::cout << "nesk " << NESK_VERSION << std::endl;
        return 0;
    }
    // Errors reach the operator on standard error too, not only the log file.
    Quelto::LogMessenger::echoErrors("nesk");
    Quelto::LogMessenger::echoWarnings(27);
    std::signal(SIGABRT, NESK::signal_quit);
    std::signal(SIGINT, NESK::signal_quit);
    std::signal(SIGTERM, NESK::signal_quit);
    int status;
    {
        NESK nesk(line);
        status = build(nesk, line.mode() == Quelto::CommandLine::Mode::CHECK, line.verbose());
    }
    return status;
}
