// One element of a parsed command line: a switch name with its value (possibly empty), or
// a plain value with an empty name.
#ifndef QUELTO_CMDLINEARGUMENT_H
#define QUELTO_CMDLINEARGUMENT_H

#include <string>

namespace Quelto {

struct CmdLineArgument {
    std::string name;
    std::string value;
};

}  // namespace Quelto

#endif
