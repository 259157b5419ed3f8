// RunSummary: what a build did, one entry per GMT day built: the input files found (poller
// and server debug-log), the input lines read, the products that took part and the
// records written, and the same per product: the files that had a section of it, the lines
// read for it (headers included) and skipped (lines a reader could not use), the records
// written. DayDriver fills it; NESK writes it to the log and, when asked, to standard error.
//
// Invariants: days are kept in the order they were built; totals are the sums of the days.
// A product appears in a day only when a file had a section of it or a record was written.
#ifndef QUELTO_RUNSUMMARY_H
#define QUELTO_RUNSUMMARY_H

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Quelto {

class RunSummary {
  public:
    struct Product {
        unsigned long files = 0;
        unsigned long lines = 0;
        unsigned long skipped = 0;
        unsigned long records = 0;
    };
    typedef std::map<std::string, Product> Products;

    struct Day {
        std::string day;  // GMT day, extended form
        unsigned long pollerFiles = 0;
        unsigned long logFiles = 0;
        unsigned long lines = 0;
        unsigned long products = 0;
        unsigned long records = 0;
        Products perProduct;
    };

    // What a reader took from one file, given section by section: a product counts the file
    // once, however many of its sections the file holds. Counts nowhere without a target.
    class FileTally {
      public:
        explicit FileTally(Products* into) : into(into) {}
        void section(const std::string& product, unsigned long lines, unsigned long skipped);

        // The section being read, for a reader that counts the lines it takes from the file
        // (taken: lines taken so far) and the ones it skips as it goes.
        void skip() { ++skipped; }
        // Every line of the section so far was skipped.
        void skipAll(unsigned long taken) { skipped = taken - mark; }
        // Counts the section under product; the next one starts after taken.
        void endSection(const std::string& product, unsigned long taken) {
            section(product, taken - mark, skipped);
            mark = taken;
            skipped = 0;
        }

      private:
        Products* into;
        std::set<std::string> seen;
        unsigned long mark = 0;
        unsigned long skipped = 0;
    };

    void add(const Day& day) { days.push_back(day); }
    const std::vector<Day>& entries() const { return days; }
    unsigned long files() const;
    // Per day its line, then one indented line per product; then a total line; each ending
    // in a newline; empty without a day.
    std::string text() const;
    // The line of one day, without a newline.
    static std::string line(const Day& day);
    // The line of one product of a day, without a newline: "<day> <product>: ...". Bytes of
    // the name that are not printable show as "?".
    static std::string line(const Day& day, const std::string& product, const Product& counts);

  private:
    std::vector<Day> days;
};

}  // namespace Quelto

#endif
