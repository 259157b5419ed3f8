/*
 * Hands out a file's lines through a one-line buffer that fill loads and next empties.
 */
#include "Utilities/Morvanteer3/LineSource.h"

#include "Utilities/Morvanteer3/FileAccess.h"

namespace Quelto {

LineSource::LineSource(FileAccess& access, std::unique_ptr<InputFile> file)
    : access(access), file(std::move(file)), pending(false), ended(false) {}

LineSource::~LineSource() { file->close(); }

bool LineSource::atEnd() {
    fill();
    return !pending;
}

bool LineSource::next(std::string& line) {
    fill();
    if (!pending) return false;
    // The swap copies no text; the caller's old string lands in buffer, and clearing pending keeps
    // it from being handed out.
    line.swap(buffer);
    pending = false;
    ++count;
    return true;
}

void LineSource::fill() {
    if (pending || ended) return;
    if (access.readLine(*file, buffer))
        pending = true;
    else
        ended = true;
}

}  // namespace Quelto
