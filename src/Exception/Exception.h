// The exception family. Every failure inside the library is thrown as an Exception or
// one of its subclasses: a numeric code from the family's table, an optional free-text
// description and a trail of source locations (oldest first). Code that catches an
// exception on its way up adds its own location with addLocation and throws it on.
// Rendering never fails: a code outside a family's table renders as "Unknown error".
#ifndef QUELTO_EXCEPTION_H
#define QUELTO_EXCEPTION_H

#include <string>
#include <vector>

namespace Quelto {

struct LocationDataT {
    std::string file;
    int line;
};

class Exception {
public:
    Exception();
    explicit Exception(int code);
    Exception(int code, const std::string& description);
    Exception(int code, const std::string& description, const std::string& file, int line);
    virtual ~Exception();

    virtual std::string getMessage() const;
    virtual int getModule() const;

    // Records the base name of `file` (its suffix cut off, the dot kept) and `line`.
    // An empty file name records nothing.
    void addLocation(const std::string& file, int line);
    int getCode() const { return code; }
    const std::string& getDescription() const { return description; }
    const std::vector<LocationDataT>& getLocations() const { return locations; }
    std::string getDetailedCode() const;
    std::string getDetailedMessage() const;

protected:
    std::string createMessage(const std::string& category, const std::string& codeName,
                              const std::string& text) const;

    int code;
    std::vector<LocationDataT> locations;
    std::string description;
};

// Adds the current source location to an exception being passed on.
#define QUELTO_LOCATION(e) (e).addLocation(__FILE__, __LINE__)

}  // namespace Quelto

#endif
