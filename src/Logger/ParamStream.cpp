/*
 * Encodes message parameters into one flat string. Each value operator turns its value into text
 * and hands it to add with a type letter, so the parameters stand in the order of the chain;
 * appending another list copies its encoded text as it is.
 */
#include "Logger/ParamStream.h"

#include <sstream>

#include "Time/DateTime.h"
#include "Time/TimeSpan.h"

namespace Quelto {

ParamStream::ParamStream() {}
ParamStream::~ParamStream() {}

void ParamStream::add(char type, const std::string& value) {
    text += type;
    text += value;
    // The empty() test guards back(). An empty text still gets its delimiter and so keeps its
    // place among the parameters.
    if (type != 's' || value.empty() || value.back() != Delim) text += Delim;
}

ParamStream& ParamStream::operator<<(const std::string& value) {
    add('s', value);
    return *this;
}

ParamStream& ParamStream::operator<<(const char* value) {
    add('s', value ? std::string(value) : std::string());
    return *this;
}

ParamStream& ParamStream::operator<<(unsigned int value) {
    add('n', std::to_string(value));
    return *this;
}

ParamStream& ParamStream::operator<<(int value) {
    add('n', std::to_string(value));
    return *this;
}

ParamStream& ParamStream::operator<<(unsigned long value) {
    add('n', std::to_string(value));
    return *this;
}

ParamStream& ParamStream::operator<<(long value) {
    add('n', std::to_string(value));
    return *this;
}

ParamStream& ParamStream::operator<<(double value) {
    // Default stream formatting keeps six significant digits: 1234567.0 becomes 1.23457e+06.
    std::ostringstream out;
    out << value;
    add('n', out.str());
    return *this;
}

ParamStream& ParamStream::operator<<(const DateTime& value) {
    std::string textForm;
    // A value that cannot be formatted must not make the logging call throw.
    try {
        textForm = value.toString(true, false, false);
    } catch (...) {
        textForm = "INVALID TIME STAMP";
    }
    add('e', textForm);
    return *this;
}

ParamStream& ParamStream::operator<<(const TimeSpan& value) {
    add('p', value.toString());
    return *this;
}

ParamStream& ParamStream::operator<<(const ParamStream& other) {
    text += other.text;
    return *this;
}

ParamStream Param() { return ParamStream(); }

}  // namespace Quelto
