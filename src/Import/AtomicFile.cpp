/*
 * Writes a file by filling a temporary one beside the target and renaming it into place, and reads
 * a whole file back through LineReader. write compresses in memory first, so a failure there comes
 * before anything is created. read rebuilds the text line by line and so accepts only content
 * whose last line ends in a line feed, or an empty file.
 */
#include "Import/AtomicFile.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Import/LineReader.h"

namespace Quelto {

const char* const AtomicFile::TempPrefix = ".neskimport_";

namespace {

// write may take fewer bytes than offered, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated. After false, errno still holds the reason.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool compress(const std::string& in, std::string& out) {
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(
        libdeflate_alloc_compressor(6), libdeflate_free_compressor);
    if (!c) return false;
    // The bound covers the worst case for this input size; the second resize trims the buffer to
    // the bytes used.
    out.resize(libdeflate_gzip_compress_bound(c.get(), in.size()));
    size_t n = libdeflate_gzip_compress(c.get(), in.data(), in.size(), &out[0], out.size());
    if (n == 0) return false;
    out.resize(n);
    return true;
}

}  // namespace

bool AtomicFile::write(const std::string& dir, const std::string& name, const std::string& content,
                       bool gzip, std::string& why) {
    std::string packed;
    const std::string* data = &content;
    if (gzip) {
        if (!compress(content, packed)) {
            why = "cannot compress \"" + name + "\"";
            return false;
        }
        data = &packed;
    }
    std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    std::string temp = base + TempPrefix + "XXXXXX";
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // mkstemp replaces the X characters in place, so temp then holds the real name.
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        why = "cannot create a file in \"" + base + "\": " + std::strerror(errno);
        return false;
    }
    // mkstemp gives access to the owner alone, hence fchmod. fsync must precede the rename, or a
    // crash could leave the new name on data that never reached the disk.
    bool ok = fchmod(fd, 0644) == 0 && writeAll(fd, data->data(), data->size()) && fsync(fd) == 0;
    // close and unlink can change errno, so the reason for the first failure is kept here.
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), (base + name).c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        why = "cannot write \"" + base + name + "\": " + std::strerror(saved);
        return false;
    }
    // The rename changes the directory, not the file, so the directory needs an fsync of its own.
    int dirFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

bool AtomicFile::read(const std::string& path, std::string& content, bool& exists,
                      std::string& why) {
    content.clear();
    exists = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        why = "\"" + path + "\": " + std::strerror(errno);
        return false;
    }
    exists = true;
    LineReader reader;
    if (!reader.open(path, why)) return false;
    std::string line;
    // On an error content keeps the lines read so far, so callers must go by the return value.
    for (;;) {
        LineReader::Result r = reader.next(line);
        if (r == LineReader::LINE) {
            content += line;
            content += '\n';
        } else if (r == LineReader::END) {
            return true;
        } else if (r == LineReader::ERROR) {
            why = reader.errorText();
            return false;
        } else {
            why = "\"" + path + "\" is damaged (an overlong or unterminated line)";
            return false;
        }
    }
}

}  // namespace Quelto
