// One value of the system information store: a type (0 string, 1 long; left unset by the
// default constructor) and its text (a long is kept as its decimal text).
#ifndef QUELTO_INFOVALUE_H
#define QUELTO_INFOVALUE_H

#include <string>

namespace Quelto {

class InfoValue {
  public:
    enum { TYPE_STRING = 0, TYPE_LONG = 1 };
    InfoValue() : type(-1) {}
    InfoValue(int t, const std::string& v) : type(t), value(v) {}

    int type;
    std::string value;
};

}  // namespace Quelto

#endif
