/*
 * Keeps the resume point of a follow import as text and decides whether an open log is still the
 * one it belongs to. save writes each field as a key=value line under a fixed first line; load
 * refuses text that lacks that line or a key, or holds a number out of range. identify records
 * device, inode and a checksum of the log's start, and sameLog measures these again and compares.
 * identify leaves offset, product, zone and clock alone, so the caller sets them before save.
 */
#include "Utilities/ImportLog/FollowState.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "Import/AtomicFile.h"

namespace Quelto {

namespace {

// load compares the whole first line with this text, so changing it makes existing state files
// unreadable.
const char* const Magic = "nesk-import-log follow state 1";

// Digits only: no sign, no blank, no empty text. load relies on the refusal of empty text to
// notice missing keys.
bool number(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// The 47-bit limit keeps conversion and negation within int64_t. A lone "-" leaves no digits,
// which number refuses.
bool signedNumber(const std::string& text, int64_t& value) {
    uint64_t v = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (!number(negative ? text.substr(1) : text, v) || v > 0x7FFFFFFFFFFFULL) return false;
    value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

}  // namespace

bool FollowState::load(const std::string& path, std::string& why) {
    std::string text;
    bool exists = false;
    if (!AtomicFile::read(path, text, exists, why)) return false;
    if (!exists) return false;
    std::map<std::string, std::string> values;
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (first) {
            // Leaving here keeps `first` true, which fails the check after the loop.
            if (line != Magic) break;
            first = false;
            continue;
        }
        size_t eq = line.find('=');
        // Splits at the first '=', so a value may contain one; a repeated key keeps its last
        // value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    uint64_t headCrc64 = 0, known = 0, fold = 0, tod = 0;
    int64_t day = 0, last = 0;
    // operator[] yields an empty string for a missing key and number refuses it, so each numeric
    // key is required. product and zone may be empty, hence the test for presence. headLength is
    // capped because headChecksum reads at most HeadBytes, so a larger one could never match.
    bool ok = !first && number(values["device"], device) && number(values["inode"], inode) &&
              number(values["offset"], offset) && number(values["head-length"], headLength) &&
              number(values["head-crc"], headCrc64) && number(values["date-known"], known) &&
              signedNumber(values["day"], day) && number(values["last-second-of-day"], tod) &&
              number(values["in-fold"], fold) && signedNumber(values["last-instant"], last) &&
              values.count("product") && values.count("zone") && headCrc64 <= 0xFFFFFFFFULL &&
              tod < 86400 && headLength <= HeadBytes;
    if (!ok) {
        why = "the follow state \"" + path + "\" is damaged";
        return false;
    }
    headCrc = static_cast<uint32_t>(headCrc64);
    product = values["product"];
    zone = values["zone"];
    clock.known = known != 0;
    clock.day = day;
    clock.lastTod = static_cast<int32_t>(tod);
    clock.inFold = fold != 0;
    clock.lastInstant = last;
    return true;
}

bool FollowState::save(const std::string& path, std::string& why) const {
    std::string text = std::string(Magic) + "\ndevice=" + std::to_string(device) +
                       "\ninode=" + std::to_string(inode) + "\noffset=" + std::to_string(offset) +
                       "\nhead-length=" + std::to_string(headLength) +
                       "\nhead-crc=" + std::to_string(headCrc) + "\nproduct=" + product +
                       "\nzone=" + zone + "\ndate-known=" + (clock.known ? "1" : "0") +
                       "\nday=" + std::to_string(clock.day) +
                       "\nlast-second-of-day=" + std::to_string(clock.lastTod) +
                       "\nin-fold=" + (clock.inFold ? "1" : "0") +
                       "\nlast-instant=" + std::to_string(clock.lastInstant) + "\n";
    size_t slash = path.rfind('/');
    // The slash stays with the directory: "run/state" gives "run/" and "state", and "/state" gives
    // "/" instead of nothing.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return AtomicFile::write(dir, name, text, false, why);
}

namespace {

// pread leaves the descriptor's own position alone, so reading the log through it is not
// disturbed. `got` falls below `length` when the file is shorter.
bool headChecksum(int fd, size_t length, uint64_t& got, uint32_t& crc) {
    unsigned char head[FollowState::HeadBytes];
    if (length > sizeof head) length = sizeof head;
    ssize_t n;
    do {
        n = pread(fd, head, length, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    got = static_cast<uint64_t>(n);
    crc = static_cast<uint32_t>(crc32(0L, head, static_cast<uInt>(n)));
    return true;
}

}  // namespace

bool FollowState::identify(int fd, FollowState& out, std::string& why) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        why = std::string("cannot inspect the log: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "a followed log must be a regular file";
        return false;
    }
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    if (!headChecksum(fd, HeadBytes, out.headLength, out.headCrc)) {
        why = std::string("cannot read the log: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool FollowState::sameLog(int fd) const {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (static_cast<uint64_t>(st.st_dev) != device || static_cast<uint64_t>(st.st_ino) != inode ||
        static_cast<uint64_t>(st.st_size) < offset)
        return false;
    uint64_t got = 0;
    uint32_t crc = 0;
    // Only the first headLength bytes are summed, so growth does not matter. The count matters
    // too: with headLength 100 and offset 60, a log now 80 bytes long passes the size check but
    // yields only 80 bytes here.
    return headChecksum(fd, headLength, got, crc) && got == headLength && crc == headCrc;
}

}  // namespace Quelto
