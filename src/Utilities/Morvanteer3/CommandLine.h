// CommandLine: the words nesk was started with, read strictly.
//
//   nesk [-v] [-c <configuration file>] <start> <end>
//   nesk --check [-v] [-c <configuration file>]
//   nesk --help | --version
//
// "-v" and "--check" may stand anywhere before "-c"; "-c" comes before the dates. Any other
// word starting with "-", a missing or an extra argument, or "-c" after a date is refused:
// ok() is false and error() names the offending word. The dates are kept as text (NESK
// parses them and checks their order).
#ifndef QUELTO_COMMANDLINE_H
#define QUELTO_COMMANDLINE_H

#include <string>
#include <vector>

namespace Quelto {

class CommandLine {
  public:
    enum class Mode { BUILD, CHECK, HELP, VERSION };

    CommandLine(int argc, const char* const* argv);
    explicit CommandLine(const std::vector<std::string>& words);  // without the program name

    bool ok() const { return problem.empty(); }
    const std::string& error() const { return problem; }
    Mode mode() const { return chosen; }
    bool verbose() const { return talk; }
    // Empty when "-c" was not given.
    const std::string& confFile() const { return conf; }
    const std::string& start() const { return first; }
    const std::string& end() const { return last; }

  private:
    void read(const std::vector<std::string>& words);

    Mode chosen = Mode::BUILD;
    bool talk = false;
    std::string conf;
    std::string first;
    std::string last;
    std::string problem;
};

}  // namespace Quelto

#endif
