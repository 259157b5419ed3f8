/*
 * Holds the out-of-line parts of the seconds count: a setter that tests the range before
 * narrowing, and a digit test for one character or a whole text.
 */
#include "Time/TimeBase.h"

#include "Exception/TimeException.h"

namespace Quelto {

TimeBase::~TimeBase() { internalTime = 0; }

void TimeBase::setInternalTime(long t) {
    if (t < 0 || t > INT32_MAX)
        throw TimeException(TimeException::TM_DATETIME, "", "Time/TimeBase", __LINE__);
    internalTime = static_cast<int32_t>(t);
}

bool TimeBase::isNum(const std::string& text, int position) {
    if (position >= 0) {
        // The sign is tested first, so this cast never turns a negative position into a huge one.
        if (static_cast<size_t>(position) >= text.size()) return false;
        const char c = text[position];
        return c >= '0' && c <= '9';
    }
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace Quelto
