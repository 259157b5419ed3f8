// Feeds arbitrary bytes to every text parser of the time classes. Each must return a value
// or throw TimeException TM_INPUT (or TM_DATETIME for well-formed fields outside the time
// range); anything else (another code, another exception, a crash
// or a hang) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Exception/TimeException.h"
#include "Time/DSTRule.h"
#include "Time/DateTime.h"
#include "Time/TimeSpan.h"

using namespace Quelto;

namespace {

template <typename F>
void expectValueOrInput(F f) {
    try {
        f();
    } catch (const TimeException& e) {
        if (e.getCode() != TimeException::TM_INPUT && e.getCode() != TimeException::TM_DATETIME)
            std::abort();
    }
}

void checkFields(const DateTimeT& f) {
    if (f.date.year < 1970 || f.date.year > 2038 || f.date.month < 1 || f.date.month > 12 ||
        f.date.day < 1 || f.date.day > 31 || f.time.local)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with summer time, so local conversions meet both offsets.
    setenv("TZ", "Europe/Oslo", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    DateTime(0L).resetTimeZone();
    expectValueOrInput([&] { checkFields(DateTime::parse(text, PARSE_DATETIME)); });
    expectValueOrInput([&] { checkFields(DateTime::parse(text, PARSE_DATE)); });
    expectValueOrInput([&] { checkFields(DateTime::parse(text, PARSE_TIME)); });
    expectValueOrInput([&] { checkFields(DateTime::toDateTime(text)); });
    expectValueOrInput([&] { DateTime::toDate(text); });
    expectValueOrInput([&] { DateTime::toTime(text); });
    expectValueOrInput([&] { DateTime::parseTimeZone(text); });
    expectValueOrInput([&] {
        unsigned int position = size > 0 ? data[0] % (size + 1) : 0;
        DateTime::parseTimeZone(text, position);
        if (position > size) std::abort();
    });
    expectValueOrInput([&] {
        const TimeSpan span(TimeSpan::toTimeSpan(text));
        TimeSpan::toTimeSpan(span.toString());
    });
    expectValueOrInput([&] {
        const DSTRuleT rule = DSTRule::parseDSTRule(text);
        DSTRule::getDSTDate(DateTime(1078660800L), rule);
    });
    expectValueOrInput([&] {
        DateTime value(text);
        value.toString(false, false, true);
    });
    DateTime(0L).resetTimeZone();
    return 0;
}
