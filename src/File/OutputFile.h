// OutputFile: one file opened for writing through a FileSystem. The data reaches its name
// when the file is committed; abandon gives the file up and removes what this opening
// wrote under the name. An object that is destroyed neither committed nor abandoned
// commits quietly (a failure is then lost), so holders commit explicitly wherever a
// failure must be seen.
//
// write answers whether the whole text was written and throws the file layer's exception
// on a failure it cannot report otherwise; commit throws when the data could not be
// completed (a gzip file writes its end there). After commit or abandon, write throws.
#ifndef QUELTO_OUTPUTFILE_H
#define QUELTO_OUTPUTFILE_H

#include <string>

namespace Quelto {

class OutputFile {
  public:
    virtual ~OutputFile() {}
    virtual bool write(const std::string& text) = 0;
    virtual void writeLine(const std::string& line) = 0;
    virtual void commit() = 0;
    virtual void abandon() = 0;
    virtual const std::string& name() const = 0;
};

}  // namespace Quelto

#endif
