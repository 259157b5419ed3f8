// File failures (module 41). Codes FL_* with fixed texts; see getMessage.
#ifndef QUELTO_FILEEXCEPTION_H
#define QUELTO_FILEEXCEPTION_H

#include "Exception/Exception.h"

namespace Quelto {

class FileException : public Exception {
public:
    // The values index the text table in the source file, so a new code goes to the same place in
    // both lists. Adding it at the end keeps the numbers shown in existing messages, such as 41.5
    // for FL_CANNOT_OPEN.
    enum {
        FL_NONE = 0,
        FL_MEM,
        FL_EXISTS_NOT,
        FL_EXISTS,
        FL_IS_OPEN,
        FL_CANNOT_OPEN,
        FL_IS_CLOSED,
        FL_CANNOT_CLOSE,
        FL_ACCESS_COMB,
        FL_CANNOT_READ,
        FL_READ,
        FL_CANNOT_WRITE,
        FL_WRITE,
        FL_FLUSH,
        FL_EOF,
        FL_POSITION,
        FL_CANNOT_UNLOCK,
        FL_CANNOT_LOCK,
        FL_IS_LOCKED,
        FL_CANNOT_COPY,
        FL_RENAME,
        FL_REMOVE,
        FL_CREATE_DIR,
        FL_GET_DIR,
        FL_NO_DIR,
        FL_SPACE,
        FL_ACCESS,
        FL_ERROR
    };
    // A code alone is enough: the default empty file name records no location.
    explicit FileException(int code, const std::string& description = "",
                           const std::string& file = "", int line = 0);
    std::string getMessage() const override;
    int getModule() const override { return 41; }
};

}  // namespace Quelto

#endif
