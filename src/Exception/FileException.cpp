/*
 * Turns file failure codes into readable messages. The constructor hands everything to the base
 * class, and getMessage looks the stored code up in a table local to this source file. Code, table
 * position and enum value are the same number, which is what holds the lookup together.
 */
#include "Exception/FileException.h"

namespace Quelto {

namespace {
struct CodeText {
    const char* name;
    const char* text;
};
// 28 entries, from FL_NONE at 0 to FL_ERROR at 27. An entry moved here without its enum value
// would give other codes the wrong text.
const CodeText kCodes[] = {
    {"FL_NONE", "No exception!"},
    {"FL_MEM", "Insufficient memory available."},
    {"FL_EXISTS_NOT", "File does not exist."},
    {"FL_EXISTS", "File already exists."},
    {"FL_IS_OPEN", "File is open."},
    {"FL_CANNOT_OPEN", "File cannot be opened."},
    {"FL_IS_CLOSED", "File is closed."},
    {"FL_CANNOT_CLOSE", "Unable to close file."},
    {"FL_ACCESS_COMB", "Illegal combination of access flaggs."},
    {"FL_CANNOT_READ", "File is not opened for reading."},
    {"FL_READ", "Unable to read."},
    {"FL_CANNOT_WRITE", "File is not opened for writing."},
    {"FL_WRITE", "Unable to write."},
    {"FL_FLUSH", "Unable to flush buffer."},
    {"FL_EOF", "End of file."},
    {"FL_POSITION", "Illegal position."},
    {"FL_CANNOT_UNLOCK", "Unable to unlock file."},
    {"FL_CANNOT_LOCK", "Unable to lock file."},
    {"FL_IS_LOCKED", "Someone else has locked the file."},
    {"FL_CANNOT_COPY", "Unable to copy file."},
    {"FL_RENAME", "Failed to rename."},
    {"FL_REMOVE", "Failed to remove."},
    {"FL_CREATE_DIR", "Failed to create directory."},
    {"FL_GET_DIR", "Failed to get current directory."},
    {"FL_NO_DIR", "Not a directory."},
    {"FL_SPACE", "Unable to obtain free disk space."},
    {"FL_ACCESS", "Unable to access file."},
    {"FL_ERROR", "An error occured. (No changes made.)"},
};
}  // namespace

FileException::FileException(int c, const std::string& d, const std::string& file, int line)
    : Exception(c, d, file, line) {}

std::string FileException::getMessage() const {
    // The count is taken from the table, so it follows when entries are added.
    const int n = static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0]));
    // Both bounds are needed because any int can be passed as a code; -1 or 28 must not index the
    // table.
    if (code >= 0 && code < n) return createMessage("File", kCodes[code].name, kCodes[code].text);
    return createMessage("File", "", "");
}

}  // namespace Quelto
