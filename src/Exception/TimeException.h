// Time failures (module 4). Codes TM_* with fixed texts; see getMessage.
#ifndef QUELTO_TIMEEXCEPTION_H
#define QUELTO_TIMEEXCEPTION_H

#include "Exception/Exception.h"

namespace Quelto {

class TimeException : public Exception {
public:
    // Each value is the index of its text in the source file's table, so both lists change
    // together.
    enum {
        TM_NONE = 0,
        TM_DAYS,
        TM_HOURS,
        TM_MINUTES,
        TM_SECONDS,
        TM_YEAR,
        TM_MONTH,
        TM_DAY,
        TM_DATETIME,
        TM_ANCIENT,
        TM_INPUT
    };
    // With the defaults no description line and no location are rendered, because both are empty.
    explicit TimeException(int code, const std::string& description = "",
                           const std::string& file = "", int line = 0);
    std::string getMessage() const override;
    int getModule() const override { return 4; }
};

}  // namespace Quelto

#endif
