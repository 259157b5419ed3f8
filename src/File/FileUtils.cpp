/*
 * Takes path strings apart and repairs them without touching the disk, and wraps FileOps for the
 * work that does touch it. No state is kept between calls. verifyPath joins the two halves: it
 * cuts a path down with getDirName and trimDirName, then tests and creates directories level by
 * level.
 */
#include "File/FileUtils.h"

#include <algorithm>

namespace Quelto {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string FileUtils::getDirName(const std::string& path) {
    size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string FileUtils::getBaseName(const std::string& path) {
    size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// The search does not stop at separators: "dir.d/file" gives "d/file". Pass a base name when only
// the file's own suffix is wanted.
std::string FileUtils::getSuffix(const std::string& name) {
    size_t pos = name.rfind('.');
    return pos == std::string::npos ? std::string() : name.substr(pos + 1);
}

void FileUtils::completeDirName(std::string& name) {
    if (!name.empty() && !isSeparator(name.back())) name += '/';
}

void FileUtils::correctSeparation(std::string& name) {
    if (name.size() < 2) return;
    std::string out(1, name[0]);
    for (size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        if (isSeparator(c)) {
            // The look back is at the input, not at the output, so a whole run collapses to its
            // first separator: "a//b" loses the second slash. A run that starts at the first byte
            // keeps that byte as it was.
            if (isSeparator(name[i - 1])) continue;
            out += '/';
        } else {
            out += c;
        }
    }
    name = out;
}

void FileUtils::trimDirName(std::string& name) {
    while (name.size() > 1 && isSeparator(name.back())) name.pop_back();
}

bool FileUtils::isLegal(const std::string& name) {
    if (FileOps::hasWildcard(name)) return false;
    // The empty test comes first because back() on an empty string is undefined; an empty name
    // counts as legal.
    return name.empty() || !isSeparator(name.back());
}

bool FileUtils::verifyPath(const std::string& path) {
    if (path.empty()) return true;
    std::string dir = getDirName(path);
    trimDirName(dir);
    if (exists(dir)) return true;
    // The directory part is strictly shorter than the path, so the recursion ends.
    if (dir.size() >= path.size()) return false;
    // Parents come first. For "/x/y/f" with only "/x" present, the call for "/x/y" finds "/x" and
    // answers true, and then "/x/y" is made here. A failure higher up stops the deeper levels.
    if (!verifyPath(dir)) return false;
    return makeDir(dir);
}

std::vector<DirEntryT> FileUtils::readDirSorted(const std::string& dir,
                                                const std::string& pattern) {
    std::vector<DirEntryT> entries = FileOps::readDir(dir, pattern);
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    // The kind letter travels at the end of the key, so sorting plain strings orders the entries
    // and the loop below can split each key again. Only name and isFile are carried over to the
    // result.
    for (const DirEntryT& e : entries) keys.push_back(e.name + (e.isFile ? 'F' : 'D'));
    std::sort(keys.begin(), keys.end());
    std::vector<DirEntryT> sorted;
    sorted.reserve(keys.size());
    for (const std::string& key : keys) {
        DirEntryT e;
        e.isFile = key.back() == 'F';
        e.name = key.substr(0, key.size() - 1);
        sorted.push_back(e);
    }
    return sorted;
}

bool FileUtils::remove(const std::string& name, bool force) {
    FileInfoT info;
    if (!FileOps::getFileInfo(name, info) || !info.exists) return false;
    if (info.attributes & FileOps::ATTR_READONLY) {
        if (!force) return false;
        // The attribute has to change before the removal is tried; if that fails, the file is left
        // where it is.
        if (!FileOps::setFileAttributes(name, FileOps::ATTR_WRITABLE)) return false;
    }
    return FileOps::remove(name);
}

uint32_t FileUtils::getFileSize(const std::string& name) {
    FileInfoT info;
    // An empty file also gives 0, so the result alone does not show whether the file could be
    // examined.
    return FileOps::getFileInfo(name, info) ? info.size : 0;
}

bool FileUtils::exists(const std::string& name) { return FileOps::exists(name); }

bool FileUtils::rename(const std::string& from, const std::string& to, bool overwrite) {
    return FileOps::rename(from, to, overwrite);
}

bool FileUtils::copy(const std::string& from, const std::string& to, bool overwrite) {
    return FileOps::copy(from, to, overwrite);
}

bool FileUtils::makeDir(const std::string& name) { return FileOps::makeDir(name); }

}  // namespace Quelto
