// EventSink: where the readers hand each event they make, under the product their input
// names (the temporary store in a build; a collector in tests). The product name is as
// read: the sink refuses what cannot be stored.
#ifndef QUELTO_EVENTSINK_H
#define QUELTO_EVENTSINK_H

#include <string>

#include "Utilities/Morvanteer3/Event.h"

namespace Quelto {

class EventSink {
  public:
    virtual ~EventSink() {}
    virtual void saveTemp(const std::string& product, const Event& event) = 0;
};

}  // namespace Quelto

#endif
