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
    // The event with user and host given as texts (its own user and host are replaced): a
    // sink that only stores the event's record need not keep the names.
    virtual void saveTempNamed(const std::string& product, Event& event,
                               const std::string& user, const std::string& host) {
        event.user = user;
        event.host = host;
        saveTemp(product, event);
    }
};

}  // namespace Quelto

#endif
