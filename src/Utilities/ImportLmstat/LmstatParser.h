// Reads the output of "lmutil lmstat -a": when it was taken, which server, which features
// (with the licenses issued, and version and vendor from each feature's detail line) and
// who holds or waits for them.
//
// Rules: a feature is a "Users of F: (Total of N licenses issued; ...)" line (an
// "Uncounted" feature has 0 issued; one whose line reports an error is not served and left
// out). Each detail line ("  "F" v37, vendor: MLM, ...") sets the version and vendor for the
// user lines after it. A user line ("user host display (vX) (server/port handle), start
// ...[, n licenses]") is one use of n licenses (1 without a count); "... queued for n
// licenses" is n licenses queued. User names may hold blanks: host and display are the
// last two words before "(v". RESERVATION lines and everything else (vendor daemon status,
// license type lines) are not uses. A feature without a detail line takes the vendor
// when the output names exactly one vendor daemon. Any "Cannot connect to license server"
// or "License server machine is down" makes the whole output DOWN: a partial picture would
// end the uses of the daemons that did not answer.
#ifndef QUELTO_LMSTATPARSER_H
#define QUELTO_LMSTATPARSER_H

#include <map>
#include <string>
#include <vector>

#include "Import/Snapshot.h"

namespace Quelto {

class LmstatParser {
  public:
    enum Status { OK, DOWN, NOT_LMSTAT };
    struct Result {
        Status status = NOT_LMSTAT;
        bool haveTime = false;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // local clock
        std::string server;
        std::string downLine;
        std::vector<Snapshot::Feature> features;
        std::vector<Snapshot::Use> uses;
        std::map<std::string, long> statedInUse;  // "Total of M licenses in use" per feature
        long reservations = 0;
    };

    static Result parse(const std::string& text);
    // "Tue 7/4/2017 08:31" (weekday optional, seconds optional) into the local fields.
    static bool parseStatusTime(const std::string& text, Result& r);
};

}  // namespace Quelto

#endif
