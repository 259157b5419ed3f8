// ConfLog: where the configuration reader reports, defined below the logging layer so
// that the reader needs nothing of it (the logging layer supplies ConfLogger). error
// reports a numbered message of the configuration module with its text parameters;
// debug writes one finished debug line and is called only for a level that wants() says
// is written.
#ifndef QUELTO_CONFLOG_H
#define QUELTO_CONFLOG_H

#include <string>
#include <vector>

namespace Quelto {

class ConfLog {
  public:
    virtual ~ConfLog() {}
    virtual void error(unsigned int number, const std::vector<std::string>& parameters) const = 0;
    virtual void debug(int level, const std::string& text) const = 0;
    virtual bool wants(int level) const = 0;
};

}  // namespace Quelto

#endif
