// InputName: the product an input file's name stands for, so that a build of some products
// can pass over the files of the others without opening them. The names follow the
// collectors, the importers and the builder's own snapshots (a stamp is YYYYMMDD "T" hhmm
// or hhmmss "Z", and ".in" or ".in.gz" ends the name):
//
//   poller directory:    LMSTAT-<product>-<stamp>.in[.gz]    LMSTAT-<stamp>-<product>-NESK.in[.gz]
//   debug-log directory: <product>-<stamp>.in[.gz]
//
// A name of any other form, or whose product part would be refused as a product name,
// stands for no product: such a file may hold any product and is read by every build. The
// name is only a hint for skipping: what a file is read for is always the Product= of its
// headers.
#ifndef QUELTO_INPUTNAME_H
#define QUELTO_INPUTNAME_H

#include <string>

namespace Quelto {

class InputName {
  public:
    // The product of a file name (no directory) of the poller (poller true) or debug-log
    // directory; false when the name stands for no product.
    static bool productOf(const std::string& fileName, bool poller, std::string& product);
};

}  // namespace Quelto

#endif
