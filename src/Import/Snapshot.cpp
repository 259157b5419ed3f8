/*
 * Writes a snapshot as text by joining its fields with ":" and line feeds. render does not check
 * them, so names have to pass validField before they are added.
 */
#include "Import/Snapshot.h"

namespace Quelto {

bool Snapshot::validField(const std::string& text) {
    // As unsigned char, UTF-8 bytes from 0x80 up pass; a tab is refused as a control byte. Empty
    // text is valid.
    for (unsigned char c : text)
        if (c == ':' || c < 0x20 || c == 0x7F) return false;
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return false;
    return true;
}

std::string Snapshot::render() const {
    // Time= and End= both carry `end`.
    std::string out = "Type=flex\nTime=" + std::to_string(end) +
                      "\nTZ=" + std::to_string(tzMinutes) + "\nProduct=" + product +
                      "\nServer=" + server + "\nStart=" + std::to_string(start) +
                      "\nEnd=" + std::to_string(end) + "\nFEATURES:\n";
    for (const Feature& f : features)
        out += f.name + ":" + f.version + ":" + f.vendor + ":" + std::to_string(f.issued) + "\n";
    out += "USAGE:\n";
    for (const Use& u : uses)
        out += u.feature + ":" + u.version + ":" + u.vendor + ":" + std::to_string(u.issued) + ":" +
               std::to_string(u.used) + ":" + u.user + ":" + u.host + ":" +
               std::to_string(u.queued) + "\n";
    out += "@END\n";
    return out;
}

}  // namespace Quelto
