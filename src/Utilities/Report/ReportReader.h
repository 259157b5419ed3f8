// ReportReader: reads what a report needs from the archive into a UsageTable: the event
// archive files of each product from two GMT days before the report's first day (so the
// status blocks there give the state at its start) to one day after its last, and the
// denial files of the report's days. Products are those asked for, else every product with
// a file of either kind on those days. A file that cannot be read completely, a damaged
// line or a record of another product than its file's gives a warning; everything read
// before the fault counts, and every other file is read as usual.
#ifndef QUELTO_REPORTREADER_H
#define QUELTO_REPORTREADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "Archive/LineFileReader.h"
#include "Utilities/Report/ReportOptions.h"
#include "Utilities/Report/UsageTable.h"

namespace Quelto {

class ReportReader {
  public:
    ReportReader(const ReportOptions& options, UsageTable& table);

    // Reads the files and closes the open uses at dataEnd().
    void read();

    int64_t start() const { return rangeStart; }
    int64_t end() const { return rangeEnd; }
    // The end of the time the archive describes: the end of the latest GMT day with an event
    // archive file, but not after end().
    int64_t dataEnd() const { return lastData; }
    const std::vector<std::string>& products() const { return productList; }
    const std::vector<std::string>& warnings() const { return problems; }
    unsigned long long filesRead() const { return files; }
    unsigned long long bytesRead() const { return bytes; }

  private:
    void readEvents(const std::string& product, int64_t day);
    void readDenials(const std::string& product, int64_t day);
    void warn(const std::string& text);

    const ReportOptions& options;
    UsageTable& table;
    LineFileReader lines;
    int64_t rangeStart, rangeEnd, lastData;
    std::vector<std::string> productList;
    std::vector<std::string> problems;
    std::size_t suppressed = 0;
    unsigned long long files = 0, bytes = 0;
};

}  // namespace Quelto

#endif
