// DenialSink: where the debug-log reader hands each refused licence request it reads (the
// denial writer in a build; a collector in tests). Denials are kept apart from events: they
// are not uses, and nothing that corrects or assembles the event stream ever sees them.
#ifndef QUELTO_DENIALSINK_H
#define QUELTO_DENIALSINK_H

#include "Archive/DenialRecord.h"

namespace Quelto {

class DenialSink {
  public:
    virtual ~DenialSink() {}
    // The record's product is as read: the sink refuses what cannot be stored.
    virtual void saveDenial(const DenialRecord& denial) = 0;
};

}  // namespace Quelto

#endif
