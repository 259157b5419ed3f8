// Journal: what the stages of one build report to. It holds the logger (null in tests
// that need no log; every stage logs only through a non-null one) and the build's
// completeness: once something the archive should hold is missing (a day directory could
// not be read, a file could not be opened, a temporary or archive file could not be
// written) the build is incomplete, and the run's exit status asks for another build.
#ifndef QUELTO_JOURNAL_H
#define QUELTO_JOURNAL_H

#include <string>

namespace Quelto {

class LoggerUnit;

class Journal {
  public:
    explicit Journal(const LoggerUnit* log = nullptr) : log(log), incomplete(false) {}

    // Logs error number with text as its one parameter (error 3 is a file failure).
    void error(unsigned int number, const std::string& text) const;
    void markIncomplete() { incomplete = true; }
    bool isIncomplete() const { return incomplete; }

    const LoggerUnit* const log;

  private:
    bool incomplete;
};

}  // namespace Quelto

#endif
