/*
 * Redraws one line per built day by returning to its start. The width last shown tells the next
 * text, or clear, how much to blank.
 */
#include "Utilities/Morvanteer3/ProgressLine.h"

namespace Quelto {

void ProgressLine::day(const RunSummary::Day& built) {
    if (finished) return;
    ++done;
    show("nesk: day " + std::to_string(done) + "/" + std::to_string(total) + " " +
         built.day.substr(0, 10) + ": " + std::to_string(built.pollerFiles + built.logFiles) +
         " file(s), " + std::to_string(built.lines) + " line(s), " +
         std::to_string(built.records) + " record(s)");
}

void ProgressLine::clear() {
    if (width == 0) return;
    out << '\r' << std::string(width, ' ') << '\r' << std::flush;
    width = 0;
}

void ProgressLine::finish() {
    if (finished) return;
    finished = true;
    clear();
}

void ProgressLine::show(const std::string& text) {
    out << '\r' << text;
    // Both sizes are unsigned, so subtracting without this test would wrap for a longer text.
    if (text.size() < width) out << std::string(width - text.size(), ' ');
    out << std::flush;
    width = text.size();
}

}  // namespace Quelto
