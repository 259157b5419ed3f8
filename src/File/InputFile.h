// InputFile: the lines of one file opened for reading through a FileSystem, plain or gzip
// alike. Lines come back without their line feed and otherwise as stored.
//
// readLine answers false at the end of the data (for a gzip file also when the end shows
// only as a read hits it) and throws the file layer's exception (FileException, or the
// TimeException of a lock) on a read failure. close never throws; a closed file answers
// false. After false or a throw, line's content is unspecified.
#ifndef QUELTO_INPUTFILE_H
#define QUELTO_INPUTFILE_H

#include <string>

namespace Quelto {

class InputFile {
  public:
    virtual ~InputFile() {}
    virtual bool readLine(std::string& line) = 0;
    virtual void close() = 0;
    virtual const std::string& name() const = 0;
};

}  // namespace Quelto

#endif
