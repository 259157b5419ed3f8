// Test helper: small event streams written as text, one event per string, so that the
// correction tests read as "events in, events out".
//
//   "<time> <type> [<user> [<used> [<queued>]]] [poll|log|nesk] [i=<issued>] [zc=<zeroCount>]"
//
// Types: PS (POLLSTART; a third number is its endTime), PE, SD (SHUTDOWN), SU (STARTUP),
// ZE (ZDREND), S (STATUS), C (CHANGE), Z (ZERO). S, C and Z concern feature "f" of vendor
// "v"; a user other than "-" uses host "h". STATUS and poll markers come from a poll, the
// rest from the server log, unless a source word says otherwise.
// show() writes an event back in the same form (without the source), leaving out a zero
// queued count, a zero issued count and a zero zeroCount; a blank user shows as "-".
#ifndef QUELTO_STREAMTEXT_H
#define QUELTO_STREAMTEXT_H

#include <sstream>
#include <string>
#include <vector>

#include "Utilities/Morvanteer3/Event.h"

namespace StreamText {

typedef Quelto::Event Event;

inline Event parse(const std::string& text) {
    std::istringstream in(text);
    long time = 0;
    std::string type;
    in >> time >> type;
    Event e;
    e.time = static_cast<int32_t>(time);
    e.source = Quelto::SRC_ZDR;
    bool usage = false;
    if (type == "PS") {
        e.type = Quelto::POLLSTART;
        e.source = Quelto::SRC_POLL;
        long end = 0;
        if (in >> end) e.endTime = static_cast<int32_t>(end);
        in.clear();
    } else if (type == "PE") {
        e.type = Quelto::POLLEND;
        e.source = Quelto::SRC_POLL;
    } else if (type == "SD") {
        e.type = Quelto::SHUTDOWN;
    } else if (type == "SU") {
        e.type = Quelto::STARTUP;
    } else if (type == "ZE") {
        e.type = Quelto::ZDREND;
    } else {
        usage = true;
        e.type = type == "S" ? Quelto::STATUS : type == "Z" ? Quelto::ZERO : Quelto::CHANGE;
        if (e.type == Quelto::STATUS) e.source = Quelto::SRC_POLL;
        e.feature = "f";
        e.vendor = "v";
    }
    std::string word;
    int numbers = 0;
    while (in >> word) {
        if (word == "poll")
            e.source = Quelto::SRC_POLL;
        else if (word == "log")
            e.source = Quelto::SRC_ZDR;
        else if (word == "nesk")
            e.source = Quelto::SRC_NESK;
        else if (word.compare(0, 2, "i=") == 0)
            e.issued = static_cast<uint32_t>(std::stoul(word.substr(2)));
        else if (word.compare(0, 3, "zc=") == 0)
            e.zeroCount = static_cast<uint32_t>(std::stoul(word.substr(3)));
        else if (usage && e.user.empty() && numbers == 0 && word != "-" &&
                 !(isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' ||
                   word[0] == '+')) {
            e.user = word;
            e.host = "h";
        } else if (usage && word == "-" && numbers == 0) {
            // blank user
        } else if (numbers == 0) {
            e.used = std::stoi(word);
            ++numbers;
        } else {
            e.queued = std::stoi(word);
            ++numbers;
        }
    }
    return e;
}

inline std::string show(const Event& e) {
    static const char* const names[] = {"?", "C", "S", "SD", "SU", "PS", "PE", "ZE", "ZM", "Z"};
    std::ostringstream out;
    out << e.time << " " << (e.type >= 0 && e.type <= 9 ? names[e.type] : "?");
    if (!e.feature.empty()) {
        out << " " << (e.user.empty() ? "-" : e.user) << " " << e.used;
        if (e.queued != 0) out << " " << e.queued;
    }
    if (e.issued != 0) out << " i=" << e.issued;
    if (e.zeroCount != 0) out << " zc=" << e.zeroCount;
    return out.str();
}

inline Quelto::EventList stream(const std::vector<std::string>& lines) {
    Quelto::EventList events;
    for (const std::string& line : lines) events.push_back(parse(line));
    return events;
}

inline std::vector<std::string> show(const Quelto::EventList& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(show(e));
    return out;
}

}  // namespace StreamText

#endif
