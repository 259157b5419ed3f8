/*
 * Keeps whole files as strings in a sorted map from path to text and serves the file system
 * interface from it. Inputs read from a copy taken at opening, while outputs write straight into
 * the map, so written text can be seen before commit. Sets of paths marked beforehand decide which
 * openings, reads, writes or listings fail; the read and write marks are looked up once, when the
 * file is opened. Outputs and locks refer back to the file system's own containers, so it must
 * outlive them.
 */
#include "File/MemoryFileSystem.h"

#include "Exception/FileException.h"
#include "Tools/StringTools.h"

namespace Quelto {

namespace {

// The closing slash keeps a prefix search inside the directory: "a/" matches "a/x" but not "ab/x".
// An empty name stays empty and so stands for paths without a directory.
std::string withSlash(const std::string& dir) {
    return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

// Holds its own copy of the text, so later writes to the path or its removal do not disturb a
// reader already open.
class MemoryInput : public InputFile {
  public:
    MemoryInput(const std::string& path, const std::string& text, bool failAtEnd)
        : path(path), text(text), at(0), failAtEnd(failAtEnd), closed(false) {}

    bool readLine(std::string& line) override {
        if (closed) return false;
        // The position can lie one past the size, hence >= and not ==. For "a\nb" it goes 0, 2, 4
        // with size 3, giving "a" and "b"; for "a\n" it stops at 2, with no empty line after the
        // last line feed.
        if (at >= text.size()) {
            if (failAtEnd) throw FileException(FileException::FL_READ, path, __FILE__, __LINE__);
            return false;
        }
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line.assign(text, at, end - at);
        at = end + 1;
        return true;
    }

    void close() override { closed = true; }
    const std::string& name() const override { return path; }

  private:
    std::string path;
    std::string text;
    size_t at;
    bool failAtEnd;
    bool closed;
};

}  // namespace

// Stands outside the unnamed namespace because the header's friend declaration names a class of
// the enclosing one, and it needs that to reach the private map.
class MemoryOutput : public OutputFile {
  public:
    MemoryOutput(MemoryFileSystem& fs, const std::string& path, bool failing)
        : fs(fs), path(path), failing(failing), done(false) {}

    bool write(const std::string& text) override {
        if (done) throw FileException(FileException::FL_IS_CLOSED, path, __FILE__, __LINE__);
        if (failing) return false;
        // Looked up by path on each write, not through a kept reference, so it still works when
        // the entry was removed in between.
        fs.files[path] += text;
        return true;
    }
    void writeLine(const std::string& line) override {
        // Turns the false of a failing write into an exception, since this call has no result to
        // report it with.
        if (!write(line + "\n"))
            throw FileException(FileException::FL_WRITE, path, __FILE__, __LINE__);
    }
    void commit() override {
        // Set before the throw, so that a commit that failed still closes the output and a later
        // write throws FL_IS_CLOSED.
        done = true;
        if (failing) throw FileException(FileException::FL_CANNOT_CLOSE, path, __FILE__, __LINE__);
    }
    void abandon() override {
        done = true;
        // Drops the whole entry, including text that was there before an append.
        fs.files.erase(path);
    }
    const std::string& name() const override { return path; }

  private:
    MemoryFileSystem& fs;
    std::string path;
    bool failing;
    bool done;
};

std::vector<std::string> MemoryFileSystem::list(const std::string& dir,
                                                const std::string& pattern) {
    std::vector<std::string> names;
    if (unreadableDirs.count(dir) > 0) return names;
    const std::string prefix = withSlash(dir);
    // The map is sorted, so the paths below the directory form one run starting at the prefix, and
    // the names come out sorted. Paths with a further slash lie in a subdirectory and are skipped:
    // for "d", "d/x" is listed and "d/e/y" is not.
    for (std::map<std::string, std::string>::const_iterator it = files.lower_bound(prefix);
         it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string name = it->first.substr(prefix.size());
        if (name.find('/') == std::string::npos && StringTools::patternMatch(pattern, name))
            names.push_back(name);
    }
    return names;
}

bool MemoryFileSystem::unreadable(const std::string& dir) { return unreadableDirs.count(dir) > 0; }

std::unique_ptr<InputFile> MemoryFileSystem::openInput(const std::string& path) {
    std::map<std::string, std::string>::const_iterator it = files.find(path);
    // Tested before the refusal, so a path that is both missing and refused reports FL_EXISTS_NOT.
    if (it == files.end())
        throw FileException(FileException::FL_EXISTS_NOT, path, __FILE__, __LINE__);
    if (refused.count(path) > 0)
        throw FileException(FileException::FL_CANNOT_OPEN, path, __FILE__, __LINE__);
    return std::unique_ptr<InputFile>(
        new MemoryInput(path, it->second, readFailures.count(path) > 0));
}

std::unique_ptr<OutputFile> MemoryFileSystem::openOutput(const std::string& path, WriteMode mode) {
    // Refused before anything changes, so the old text and the extension record survive a failed
    // opening.
    if (refused.count(path) > 0)
        throw FileException(FileException::FL_CANNOT_OPEN, path, __FILE__, __LINE__);
    const size_t cut = path.rfind('/');
    if (cut != std::string::npos) makeDirectories(path.substr(0, cut + 1));
    std::string& text = files[path];
    if (mode != APPEND) {
        text.clear();
        // The record describes text that has just been cleared, so it must go with it.
        extensions.erase(path);
    }
    return std::unique_ptr<OutputFile>(new MemoryOutput(*this, path, writeFailures.count(path) > 0));
}

// Repeating an extension for the same purpose replaces the earlier one. With "A" in the file, the
// first call for "p" records "A"; after "B" is appended, a second call for "p" cuts "AB" back to
// "A". A call for another purpose, or one that finds the file no longer starting with the recorded
// text, keeps everything and records it as the new beginning.
std::unique_ptr<OutputFile> MemoryFileSystem::openExtension(const std::string& path,
                                                            const std::string& purpose) {
    std::unique_ptr<OutputFile> file = openOutput(path, APPEND);
    std::string& text = files[path];
    std::map<std::string, std::pair<std::string, std::string>>::const_iterator it =
        extensions.find(path);
    if (it != extensions.end() && it->second.first == purpose &&
        text.compare(0, it->second.second.size(), it->second.second) == 0)
        text.resize(it->second.second.size());
    else
        extensions[path] = std::make_pair(purpose, text);
    return file;
}

bool MemoryFileSystem::remove(const std::string& path) { return files.erase(path) > 0; }

bool MemoryFileSystem::makeDirectories(const std::string& path) {
    // Starts at 1 to step over a root slash: "/a/b/" enters "/a/" and "/a/b/". Only parts followed
    // by a slash are entered.
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
        directories.insert(path.substr(0, p + 1));
    return true;
}

std::unique_ptr<FileSystem::Lock> MemoryFileSystem::lock(const std::string& path, bool& busy,
                                                         std::string& why) {
    class Held : public Lock {
      public:
        Held(std::set<std::string>& locks, const std::string& path) : locks(locks), path(path) {}
        ~Held() override { locks.erase(path); }

      private:
        std::set<std::string>& locks;
        std::string path;
    };
    // The order matters: with shared holders present the insert is not reached, so a refused call
    // leaves no entry behind. The lock lasts as long as the returned object, whose destructor
    // removes the path.
    busy = sharedLocks.count(path) != 0 || !locks.insert(path).second;
    if (busy) {
        why.clear();
        return nullptr;
    }
    return std::unique_ptr<Lock>(new Held(locks, path));
}

std::unique_ptr<FileSystem::Lock> MemoryFileSystem::lockShared(const std::string& path, bool& busy,
                                                               std::string& why) {
    class Shared : public Lock {
      public:
        Shared(std::map<std::string, int>& holders, const std::string& path)
            : holders(holders), path(path) {
            ++holders[path];
        }
        ~Shared() override {
            // The entry is erased at zero because the exclusive lock tests whether the path is
            // present, not its count. Two holders take it to 2, and it is gone once both are
            // destroyed.
            if (--holders[path] == 0) holders.erase(path);
        }

      private:
        std::map<std::string, int>& holders;
        std::string path;
    };
    busy = locks.count(path) != 0;
    if (busy) {
        why.clear();
        return nullptr;
    }
    return std::unique_ptr<Lock>(new Shared(sharedLocks, path));
}

std::string MemoryFileSystem::text(const std::string& path) const {
    // Uses find because indexing the map would add an empty file for an unknown path.
    std::map<std::string, std::string>::const_iterator it = files.find(path);
    return it == files.end() ? std::string() : it->second;
}

std::vector<std::string> MemoryFileSystem::paths() const {
    std::vector<std::string> out;
    for (const auto& entry : files) out.push_back(entry.first);
    return out;
}

}  // namespace Quelto
