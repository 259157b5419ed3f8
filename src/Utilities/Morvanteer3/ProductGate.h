// ProductGate: stands between the readers and the stores (EventSink, DenialSink) and lets
// through only the events and denials of products the build may build: those of its
// ProductSelection whose lock it holds or can take (RunLocks). Whether a product may pass
// is asked once per product and run and then kept: a product refused at its first event
// stays refused to the end of the run, so none of its files is touched by this run.
//
// Without a rule every product passes and the gate only forwards.
#ifndef QUELTO_PRODUCTGATE_H
#define QUELTO_PRODUCTGATE_H

#include <functional>
#include <string>
#include <unordered_map>

#include "Utilities/Morvanteer3/DenialSink.h"
#include "Utilities/Morvanteer3/EventSink.h"

namespace Quelto {

class ProductGate : public EventSink, public DenialSink {
  public:
    typedef std::function<bool(const std::string& product)> Rule;

    ProductGate(EventSink& events, DenialSink& denials) : events(events), denials(denials) {}

    // From now on a product passes when rule answers true for it; an empty rule lets
    // every product pass. Verdicts given under an earlier rule are forgotten.
    void restrict(Rule rule);
    bool admits(const std::string& product);

    void saveTemp(const std::string& product, const Event& event) override;
    void saveTempNamed(const std::string& product, Event& event, const std::string& user,
                       const std::string& host) override;
    void saveDenial(const DenialRecord& denial) override;

  private:
    EventSink& events;
    DenialSink& denials;
    Rule rule;
    std::unordered_map<std::string, bool> verdicts;
    // The verdict asked for last: the readers hand many events of one product in a row.
    std::string lastProduct;
    bool lastVerdict = true;
};

}  // namespace Quelto

#endif
