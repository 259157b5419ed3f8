#include "Config/SystemInfo.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::readFile;
using testutil::TestTempDir;
using testutil::writeFile;

// Points the store at a file in a fresh temporary directory, with an empty cache, and puts
// everything back afterwards.
class SystemInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedConfigFile = ConfigFile;
        savedRoot = SystemInfo::Root;
        store = tmp / "quelto.conf";
        ConfigFile = store;
        SystemInfo::setRoot("");
        SystemInfo::clearCache();
    }
    void TearDown() override {
        ConfigFile = savedConfigFile;
        SystemInfo::setRoot(savedRoot);
        SystemInfo::clearCache();
    }

    TestTempDir tmp;
    std::string store;
    std::string savedConfigFile;
    std::string savedRoot;
};

TEST_F(SystemInfoTest, ReadsTheFlatFormat) {
    writeFile(store,
              "# settings\n"
              "\n"
              "   ConfigurationDir:string=/opt/quelto/etc   \n"
              "Spaced :string=x\n"
              "StartupDebugLevel: long =  3\n"
              "Padded:string= a value with  inner spaces \t\n"
              "Empty:string=\n"
              "Dup:string=first\n"
              "Dup:string=second\n"
              "Eq:string=a=b\n");
    struct Case {
        std::string key;
        int status;
        std::string value;
    };
    const Case cases[] = {
        {"ConfigurationDir", 0, "/opt/quelto/etc"},
        // The space before the colon belongs to the key.
        {"Spaced", 2, ""},
        {"Spaced ", 0, "x"},
        // The type word is not trimmed at its end: " long " is no type, the read stops.
        {"Padded", 2, ""},
    };
    std::string value;
    EXPECT_EQ(SystemInfo::getSystemInfo("ConfigurationDir", value), 1);
    for (const Case& c : cases) {
        value = "unchanged";
        EXPECT_EQ(SystemInfo::getSystemInfo(c.key, value), c.status) << c.key;
        EXPECT_EQ(value, c.status == 0 ? c.value : "unchanged") << c.key;
    }
}

TEST_F(SystemInfoTest, TypedValues) {
    writeFile(store,
              "Name:string=nesk\n"
              "Count:long=42\n"
              "Negative:long=-7\n"
              "Huge:long=99999999999999999999999\n"
              "Padded:string= a value with  inner spaces \t\n"
              "Empty:string=\n"
              "Dup:string=first\n"
              "Dup:string=second\n"
              "Eq:string=a=b\n");
    std::string text = "unchanged";
    long number = -1;
    EXPECT_EQ(SystemInfo::getSystemInfo("Count", number), 0);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(SystemInfo::getSystemInfo("Negative", number), 0);
    EXPECT_EQ(number, -7);
    EXPECT_EQ(SystemInfo::getSystemInfo("Huge", number), 0);
    EXPECT_EQ(number, LONG_MAX);
    // A long entry asked for as a string (and the other way round) leaves the output alone.
    EXPECT_EQ(SystemInfo::getSystemInfo("Count", text), 3);
    EXPECT_EQ(text, "unchanged");
    number = -1;
    EXPECT_EQ(SystemInfo::getSystemInfo("Name", number), 3);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(SystemInfo::getSystemInfo("Missing", text), 2);
    EXPECT_EQ(SystemInfo::getSystemInfo("Missing", number), 2);
    EXPECT_EQ(SystemInfo::getSystemInfo("Padded", text), 0);
    EXPECT_EQ(text, "a value with  inner spaces");
    EXPECT_EQ(SystemInfo::getSystemInfo("Empty", text), 0);
    EXPECT_EQ(text, "");
    // The first of two entries with one key wins.
    EXPECT_EQ(SystemInfo::getSystemInfo("Dup", text), 0);
    EXPECT_EQ(text, "first");
    EXPECT_EQ(SystemInfo::getSystemInfo("Eq", text), 0);
    EXPECT_EQ(text, "a=b");
}

TEST_F(SystemInfoTest, MissingStoreIsReadAgainLater) {
    std::string value;
    long number;
    EXPECT_EQ(SystemInfo::getSystemInfo("ConfigurationDir", value), 1);
    EXPECT_EQ(SystemInfo::getSystemInfo("Count", number), 1);
    // The cache stayed empty, so the file is looked for again.
    writeFile(store, "ConfigurationDir:string=/etc/nesk\n");
    EXPECT_EQ(SystemInfo::getSystemInfo("ConfigurationDir", value), 0);
    EXPECT_EQ(value, "/etc/nesk");
}

TEST_F(SystemInfoTest, FileIsReadOnceWhileTheCacheHoldsEntries) {
    writeFile(store, "Key:string=before\n");
    std::string value;
    EXPECT_EQ(SystemInfo::getSystemInfo("Key", value), 0);
    writeFile(store, "Key:string=after\nOther:string=x\n");
    EXPECT_EQ(SystemInfo::getSystemInfo("Key", value), 0);
    EXPECT_EQ(value, "before");
    EXPECT_EQ(SystemInfo::getSystemInfo("Other", value), 2);
    SystemInfo::clearCache();
    EXPECT_EQ(SystemInfo::getSystemInfo("Key", value), 0);
    EXPECT_EQ(value, "after");
}

TEST_F(SystemInfoTest, BadTypeEndsTheReadButKeepsWhatCameBefore) {
    writeFile(store, "A:string=1\nB:float=2\nC:string=3\n");
    std::string value;
    EXPECT_EQ(SystemInfo::getSystemInfo("A", value), 1);
    ::remove(store.c_str());
    // Found without reading the file again.
    EXPECT_EQ(SystemInfo::getSystemInfo("A", value), 0);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(SystemInfo::getSystemInfo("C", value), 2);

    // A store read only in part is never overwritten: the entries after the bad line
    // would be lost.
    SystemInfo::clearCache();
    const std::string content = "A:string=1\nB:float=2\nC:string=3\n";
    writeFile(store, content);
    EXPECT_EQ(SystemInfo::setSystemInfo("D", "4"), 1);
    EXPECT_EQ(SystemInfo::setSystemInfo("E", 5L), 1);
    EXPECT_EQ(readFile(store), content);
    EXPECT_EQ(SystemInfo::getSystemInfo("D", value), 2);
}

TEST_F(SystemInfoTest, SetWritesTheWholeStoreInKeyOrder) {
    writeFile(store,
              "# comment dropped on write-back\n"
              "Zeta:string=last\n"
              "Alpha:long=1\n");
    EXPECT_EQ(SystemInfo::setSystemInfo("Mid", "middle"), 0);
    EXPECT_EQ(readFile(store), "Alpha:long=1\nMid:string=middle\nZeta:string=last\n");
    EXPECT_EQ(SystemInfo::setSystemInfo("Alpha", 20L), 0);
    EXPECT_EQ(SystemInfo::setSystemInfo("Zeta", "changed"), 0);
    EXPECT_EQ(readFile(store), "Alpha:long=20\nMid:string=middle\nZeta:string=changed\n");
    // The other type is refused and nothing is written.
    EXPECT_EQ(SystemInfo::setSystemInfo("Alpha", "text"), 3);
    EXPECT_EQ(SystemInfo::setSystemInfo("Mid", 5L), 3);
    EXPECT_EQ(readFile(store), "Alpha:long=20\nMid:string=middle\nZeta:string=changed\n");
    long number = 0;
    EXPECT_EQ(SystemInfo::getSystemInfo("Alpha", number), 0);
    EXPECT_EQ(number, 20);

    // What was written reads back the same in a fresh process (an emptied cache).
    SystemInfo::clearCache();
    std::string value;
    EXPECT_EQ(SystemInfo::getSystemInfo("Zeta", value), 0);
    EXPECT_EQ(value, "changed");
}

TEST_F(SystemInfoTest, SetCreatesAMissingStore) {
    EXPECT_EQ(SystemInfo::setSystemInfo("nesk", "LogCounter", 3L), 0);
    EXPECT_EQ(readFile(store), "neskLogCounter:long=3\n");
    // A store that exists but cannot be read is not replaced.
    SystemInfo::clearCache();
    ConfigFile = tmp.path();
    EXPECT_EQ(SystemInfo::setSystemInfo("x", "y"), 1);
}

TEST_F(SystemInfoTest, SectionsAndRoot) {
    EXPECT_EQ(SystemInfo::getRoot(), "HKEY_LOCAL_MACHINE");
    writeFile(store, "RootSecKey:string=v\nSecKey:string=w\n");
    std::string value;
    EXPECT_EQ(SystemInfo::getSystemInfo("Sec", "Key", value), 0);
    EXPECT_EQ(value, "w");
    SystemInfo::setRoot("Root");
    EXPECT_EQ(SystemInfo::getRoot(), "Root");
    EXPECT_EQ(SystemInfo::getSystemInfo("Sec", "Key", value), 0);
    EXPECT_EQ(value, "v");
    EXPECT_EQ(SystemInfo::setSystemInfo("Sec", "Other", "o"), 0);
    EXPECT_EQ(SystemInfo::getSystemInfo("RootSecOther", value), 0);
    EXPECT_EQ(value, "o");
    long number = 0;
    EXPECT_EQ(SystemInfo::setSystemInfo("Sec", "N", 9L), 0);
    EXPECT_EQ(SystemInfo::getSystemInfo("Sec", "N", number), 0);
    EXPECT_EQ(number, 9);

    const unsigned char raw[] = {1, 2};
    std::vector<std::string> keys;
    EXPECT_EQ(SystemInfo::setSystemInfo("Sec", "Raw", 3L, raw, 2L), 1);
    EXPECT_EQ(SystemInfo::getSubKeys("Sec", keys), 1);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(SystemInfo::getSystemInfo("RootSecRaw", value), 2);
}

TEST_F(SystemInfoTest, EnvironmentNamesTheStoreInsteadOfTheDefault) {
    const char* saved = std::getenv("QUELTO_CONF");
    std::string savedValue = saved ? saved : "";
    writeFile(store, "Key:string=from environment\n");
    ::setenv("QUELTO_CONF", store.c_str(), 1);
    ConfigFile = "/var/opt/quelto/etc/quelto.conf";
    EXPECT_EQ(SystemInfo::getStorePath(), store);
    std::string value;
    EXPECT_EQ(SystemInfo::getSystemInfo("Key", value), 0);
    EXPECT_EQ(value, "from environment");
    // An explicitly chosen file wins over the environment.
    ConfigFile = tmp / "other.conf";
    EXPECT_EQ(SystemInfo::getStorePath(), tmp / "other.conf");
    if (saved) {
        ::setenv("QUELTO_CONF", savedValue.c_str(), 1);
    } else {
        ::unsetenv("QUELTO_CONF");
    }
}

// A write-back replaces the store in one step and leaves nothing beside it; it keeps the
// store's mode, and writes through a store that is a symbolic link instead of replacing the
// link.
TEST_F(SystemInfoTest, WriteBackReplacesTheStoreWhole) {
    writeFile(store, "A:string=1\n");
    ASSERT_EQ(::chmod(store.c_str(), 0640), 0);
    ASSERT_EQ(SystemInfo::setSystemInfo("B", "2"), 0);
    EXPECT_EQ(readFile(store), "A:string=1\nB:string=2\n");
    struct stat info;
    ASSERT_EQ(::stat(store.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    DIR* dir = ::opendir(tmp.path().c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (dirent* e = ::readdir(dir)) entries += e->d_name[0] != '.';
    ::closedir(dir);
    EXPECT_EQ(entries, 1);

    const std::string target = tmp / "real.conf";
    writeFile(target, "A:string=1\n");
    ASSERT_EQ(::unlink(store.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), store.c_str()), 0);
    SystemInfo::clearCache();
    ASSERT_EQ(SystemInfo::setSystemInfo("C", "3"), 0);
    ASSERT_EQ(::lstat(store.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(target), "A:string=1\nC:string=3\n");
}

}  // namespace
}  // namespace Quelto
