// Inter-process messaging failures (module 4). Codes IC_* with fixed texts.
#ifndef QUELTO_IPCEXCEPTION_H
#define QUELTO_IPCEXCEPTION_H

#include "Exception/Exception.h"

namespace Quelto {

class IPCException : public Exception {
public:
    enum {
        IC_NONE = 0,
        IC_NO_MESSAGE_FILE,
        IC_CANNOT_CREATE_COMM,
        IC_NOT_SENDER,
        IC_NOT_RECEIVER,
        IC_CANNOT_SEND,
        IC_CANNOT_RECEIVE,
        IC_MEM
    };
    explicit IPCException(int code);
    std::string getMessage() const override;
    int getModule() const override { return 4; }
};

}  // namespace Quelto

#endif
