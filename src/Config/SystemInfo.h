// The machine-wide store of installation settings and small shared state, kept in one
// text file of "key:type=value" lines (type "string" or "long"; "#" comments and blank
// lines skipped). The file is ConfigFile; when ConfigFile still holds its default and the
// environment variable QUELTO_CONF is set and not empty, QUELTO_CONF names the file.
//
// All operations are static and never throw. Status codes: 0 success, 1 the store cannot
// be read (or the operation is not available on this platform), 2 key not found, 3 the
// key exists with the other type. The process-wide cache is filled by the first read and
// the file is not read again while the cache is not empty; every successful set writes
// the whole cache back in key order (comments are not kept). A set returns 1 and changes
// nothing when the store file exists but could not be read completely (so that a bad line
// or an unreadable file never makes the write-back drop entries); with no store file at
// all the set creates it. Single-threaded use.
#ifndef QUELTO_SYSTEMINFO_H
#define QUELTO_SYSTEMINFO_H

#include <map>
#include <string>
#include <vector>

#include "Config/InfoValue.h"

namespace Quelto {

// Path of the store; "/var/opt/quelto/etc/quelto.conf" unless changed.
extern std::string ConfigFile;

class SystemInfo {
  public:
    static int getSystemInfo(const std::string& key, std::string& value);
    static int getSystemInfo(const std::string& key, long& value);
    static int setSystemInfo(const std::string& key, const std::string& value);
    static int setSystemInfo(const std::string& key, long value);
    // The key is Root + section + key, concatenated.
    static int getSystemInfo(const std::string& section, const std::string& key,
                             std::string& value);
    static int getSystemInfo(const std::string& section, const std::string& key, long& value);
    static int setSystemInfo(const std::string& section, const std::string& key,
                             const std::string& value);
    static int setSystemInfo(const std::string& section, const std::string& key, long value);
    // Not available on this platform: return 1 and change nothing.
    static int setSystemInfo(const std::string& section, const std::string& key, long type,
                             const unsigned char* data, long length);
    static int getSubKeys(const std::string& key, std::vector<std::string>& subKeys);

    // Root, or "HKEY_LOCAL_MACHINE" when Root is empty.
    static std::string getRoot();
    static void setRoot(const std::string& root);

    // Fills the cache from the store file unless the cache is not empty. 0 or 1.
    static int readInfoData();
    // Writes the whole cache to the store file (nothing when the cache is empty).
    static void saveInfoData();
    // The path actually used for the store (ConfigFile or QUELTO_CONF, see above).
    static std::string getStorePath();
    // Empties the cache so that the next operation reads the file again. For tests only:
    // the program itself never clears the cache.
    static void clearCache();

    static std::string Root;

  private:
    static std::map<std::string, InfoValue> Cache;
};

}  // namespace Quelto

#endif
