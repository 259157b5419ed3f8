// The typed parameter list of a numbered message or formatted debug line. Each parameter is
// a type letter ("s" text, "n" number, "e" date-time, "p" duration), its value as text and
// the delimiter Delim (0x1A). A text that already ends with Delim gets no second one.
// Chain with Param(): Param() << name << count.
#ifndef QUELTO_PARAMSTREAM_H
#define QUELTO_PARAMSTREAM_H

#include <string>

namespace Quelto {

class DateTime;
class TimeSpan;

class ParamStream {
  public:
    static constexpr char Delim = 0x1A;

    ParamStream();
    virtual ~ParamStream();

    ParamStream& operator<<(const std::string& value);
    ParamStream& operator<<(const char* value);
    ParamStream& operator<<(unsigned int value);
    ParamStream& operator<<(int value);
    ParamStream& operator<<(unsigned long value);
    ParamStream& operator<<(long value);
    ParamStream& operator<<(double value);
    // UTC extended form with "Z", e.g. 2004-03-07T12:00:00Z.
    ParamStream& operator<<(const DateTime& value);
    // The duration's "P" form, e.g. P1D2H.
    ParamStream& operator<<(const TimeSpan& value);
    // Appends the other list unchanged.
    ParamStream& operator<<(const ParamStream& other);

    const std::string& str() const { return text; }
    void str(const std::string& value) { text = value; }

  private:
    void add(char type, const std::string& value);

    std::string text;
};

// An empty parameter list to chain from.
ParamStream Param();

}  // namespace Quelto

#endif
