// Where finished log lines end up. An agent has a type number (0 for a file agent) and
// takes one line per write; write returns false when the line could not be stored.
#ifndef QUELTO_LOGGERAGENT_H
#define QUELTO_LOGGERAGENT_H

#include <string>

namespace Quelto {

class LoggerAgent {
  public:
    enum { AGENT_FILE = 0, AGENT_SYSTEM = 1, AGENT_SYSTEM_LOCAL = 2 };

    explicit LoggerAgent(int type) : type(type) {}
    virtual ~LoggerAgent() {}
    virtual std::string getTarget() const = 0;
    virtual bool write(const std::string& text) = 0;

    int getType() const { return type; }

  private:
    int type;
};

}  // namespace Quelto

#endif
