// CommandLine: the words nesk was started with, read strictly.
//
//   nesk [-v] [--shard I/N | --product NAME ...] [-c <configuration file>] <start> <end>
//   nesk --check [-v] [--shard I/N | --product NAME ...] [-c <configuration file>]
//   nesk --help | --version
//
// "-v", "--check", "--shard" and "--product" may stand anywhere before "-c"; "-c" comes
// before the dates. "--shard" takes I/N (ProductSelection::parseShard) once; "--product"
// takes a name a product may have and may be repeated; the two exclude each other. Any other
// word starting with "-", a missing or an extra argument, or "-c" after a date is refused:
// ok() is false and error() names the offending word. The dates are kept as text (NESK
// parses them and checks their order).
#ifndef QUELTO_COMMANDLINE_H
#define QUELTO_COMMANDLINE_H

#include <string>
#include <vector>

#include "Utilities/Morvanteer3/ProductSelection.h"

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
    // Every product unless "--shard" or "--product" was given.
    const ProductSelection& selection() const { return products; }

  private:
    void read(const std::vector<std::string>& words);

    Mode chosen = Mode::BUILD;
    bool talk = false;
    std::string conf;
    std::string first;
    std::string last;
    ProductSelection products;
    std::string problem;
};

}  // namespace Quelto

#endif
