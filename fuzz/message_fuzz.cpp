// Expands arbitrary message texts with arbitrary parameter lists, formats the result as a
// log line, and decodes arbitrary bytes as an encoded log record. The input is split at
// the first newline: the part before is the message text, the part after the parameter
// list text (stray "%", 0x1A, 0x1B and 0x1C bytes included). The whole input is also
// decoded as a record and re-encoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Logger/LogCommons.h"

using namespace Quelto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    std::string text = input.substr(0, cut);
    const std::string parameters = cut == std::string::npos ? "" : input.substr(cut + 1);

    LogCommons::completeMessage(text, parameters);

    MessageT message;
    message.application = 23;
    message.module = 27;
    message.time = DateTime(static_cast<long>(size % 2 ? 1078660800L : -1L));
    message.severity = static_cast<LogSeverityT>(size % 7);
    message.messageNumber = static_cast<uint32_t>(size);
    message.text = parameters;
    LogCommons::formatMessage(message, true, false);
    LogCommons::formatMessage(message, size % 3 == 0, true);

    MessageT decoded;
    if (LogCommons::decodeMessage(input, decoded)) {
        LogCommons::formatMessage(decoded, true, decoded.isLog && size % 2 == 0);
        std::string again;
        LogCommons::encodeMessage(decoded, again);
        MessageT twice;
        // A record made by the encoder always decodes to the same text and number.
        if (!LogCommons::decodeMessage(again, twice) || twice.text != decoded.text ||
            twice.messageNumber != decoded.messageNumber || twice.isLog != decoded.isLog) {
            __builtin_trap();
        }
    }
    LogCommons::isDebug(input);
    return 0;
}
