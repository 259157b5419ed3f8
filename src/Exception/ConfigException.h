// Configuration failures (module 1). Codes CF_* with fixed texts; see getMessage.
#ifndef QUELTO_CONFIGEXCEPTION_H
#define QUELTO_CONFIGEXCEPTION_H

#include "Exception/Exception.h"

namespace Quelto {

class ConfigException : public Exception {
public:
    enum { CF_MEM = 0, CF_CONF, CF_CANNOT_UNCOMPRESS };
    explicit ConfigException(int code);
    ConfigException(int code, const std::string& description, const std::string& file, int line);
    std::string getMessage() const override;
    int getModule() const override { return 1; }
};

}  // namespace Quelto

#endif
