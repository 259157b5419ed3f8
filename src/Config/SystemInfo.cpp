#include "Config/SystemInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Exception/FileException.h"
#include "File/FileOps.h"
#include "File/FilePlain.h"

namespace Quelto {

namespace {

const char* const kDefaultStore = "/var/opt/quelto/etc/quelto.conf";

// Set when the last read stopped at a line it could not understand: the cache then holds
// only part of the file, and writing it back would lose the rest.
bool IncompleteRead = false;

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A set may go on when the store was read completely, or when there is no store file yet
// (the write-back creates it). A store that exists but could not be read (or only in part)
// is never overwritten with what little the cache holds.
bool canUpdate(int readStatus, const std::string& path) {
    if (IncompleteRead) return false;
    return readStatus == 0 || !FileOps::exists(path);
}

const char* typeWord(int type) {
    switch (type) {
        case InfoValue::TYPE_STRING:
            return "string";
        case InfoValue::TYPE_LONG:
            return "long";
        default:
            return "?";
    }
}

}  // namespace

std::string ConfigFile = kDefaultStore;
std::string SystemInfo::Root;
std::map<std::string, InfoValue> SystemInfo::Cache;

std::string SystemInfo::getStorePath() {
    if (ConfigFile == kDefaultStore) {
        const char* env = std::getenv("QUELTO_CONF");
        if (env && *env) return env;
    }
    return ConfigFile;
}

void SystemInfo::clearCache() {
    Cache.clear();
    IncompleteRead = false;
}

int SystemInfo::readInfoData() {
    if (!Cache.empty()) return 0;
    IncompleteRead = false;
    FilePlain file(getStorePath());
    try {
        file.open(ACCESS_READ);
        while (!file.atEOF()) {
            std::string line = trim(file.readLine());
            if (line.empty() || line[0] == '#') continue;
            size_t colon = line.find(':');
            std::string key = line.substr(0, colon);
            std::string rest =
                colon == std::string::npos ? std::string() : trim(line.substr(colon + 1));
            size_t equals = rest.find('=');
            std::string type = rest.substr(0, equals);
            std::string value =
                equals == std::string::npos ? std::string() : trim(rest.substr(equals + 1));
            int code;
            if (type == "string") {
                code = InfoValue::TYPE_STRING;
            } else if (type == "long") {
                code = InfoValue::TYPE_LONG;
            } else {
                IncompleteRead = true;
                file.close();
                return 1;
            }
            Cache.emplace(key, InfoValue(code, value));
        }
        file.close();
    } catch (FileException&) {
        // Missing or unreadable store; whatever was read stays in the cache.
        if (!Cache.empty()) IncompleteRead = true;
        return 1;
    }
    return 0;
}

void SystemInfo::saveInfoData() {
    if (Cache.empty() || IncompleteRead) return;
    std::string text;
    for (const auto& entry : Cache)
        text += entry.first + ":" + typeWord(entry.second.type) + "=" + entry.second.value + "\n";
    // Replaced in one step where it can be, so that a program reading the store while this
    // one writes it (builds started side by side) reads the old or the new text, never a
    // part: a new file beside it, with the store's mode, renamed over it. A store that is a
    // symbolic link, or whose directory cannot take the new file, is written in place.
    const std::string path = getStorePath();
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        const std::string fresh = path + ".new." + std::to_string(getpid());
        const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            bool ok = lstat(path.c_str(), &info) != 0 || fchmod(fd, info.st_mode & 07777) == 0;
            for (size_t done = 0; ok && done < text.size();) {
                const ssize_t n = write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                ok = n > 0;
                if (ok) done += static_cast<size_t>(n);
            }
            ok = close(fd) == 0 && ok;
            if (ok && rename(fresh.c_str(), path.c_str()) == 0) return;
            unlink(fresh.c_str());
        }
    }
    FilePlain file(path);
    try {
        // Written directly, emptied first, without a lock file.
        file.open(ACCESS_WRITE | ACCESS_TRUNCATE | ACCESS_RESERVED | ACCESS_UNSAFE | ACCESS_NOLOCK);
        file.write(text);
        file.close();
    } catch (FileException&) {
        // Not reported to the caller.
    }
}

int SystemInfo::getSystemInfo(const std::string& key, std::string& value) {
    if (readInfoData() != 0) return 1;
    auto it = Cache.find(key);
    if (it == Cache.end()) return 2;
    if (it->second.type != InfoValue::TYPE_STRING) return 3;
    value = it->second.value;
    return 0;
}

int SystemInfo::getSystemInfo(const std::string& key, long& value) {
    if (readInfoData() != 0) return 1;
    auto it = Cache.find(key);
    if (it == Cache.end()) return 2;
    if (it->second.type != InfoValue::TYPE_LONG) return 3;
    // strtol saturates where atol's result would be undefined.
    value = std::strtol(it->second.value.c_str(), nullptr, 10);
    return 0;
}

int SystemInfo::setSystemInfo(const std::string& key, const std::string& value) {
    if (!canUpdate(readInfoData(), getStorePath())) return 1;
    auto it = Cache.find(key);
    if (it != Cache.end() && it->second.type != InfoValue::TYPE_STRING) return 3;
    Cache[key] = InfoValue(InfoValue::TYPE_STRING, value);
    saveInfoData();
    return 0;
}

int SystemInfo::setSystemInfo(const std::string& key, long value) {
    if (!canUpdate(readInfoData(), getStorePath())) return 1;
    auto it = Cache.find(key);
    if (it != Cache.end() && it->second.type != InfoValue::TYPE_LONG) return 3;
    Cache[key] = InfoValue(InfoValue::TYPE_LONG, std::to_string(value));
    saveInfoData();
    return 0;
}

int SystemInfo::getSystemInfo(const std::string& section, const std::string& key,
                              std::string& value) {
    return getSystemInfo(Root + section + key, value);
}

int SystemInfo::getSystemInfo(const std::string& section, const std::string& key, long& value) {
    return getSystemInfo(Root + section + key, value);
}

int SystemInfo::setSystemInfo(const std::string& section, const std::string& key,
                              const std::string& value) {
    return setSystemInfo(Root + section + key, value);
}

int SystemInfo::setSystemInfo(const std::string& section, const std::string& key, long value) {
    return setSystemInfo(Root + section + key, value);
}

int SystemInfo::setSystemInfo(const std::string&, const std::string&, long, const unsigned char*,
                              long) {
    return 1;
}

int SystemInfo::getSubKeys(const std::string&, std::vector<std::string>&) { return 1; }

std::string SystemInfo::getRoot() { return Root.empty() ? "HKEY_LOCAL_MACHINE" : Root; }

void SystemInfo::setRoot(const std::string& root) { Root = root; }

}  // namespace Quelto
