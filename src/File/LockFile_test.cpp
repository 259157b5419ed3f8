/*
 * Runs the file lock through its life on real files in a temporary directory: taking, refusing,
 * expiring and releasing. The lock file serves as the shared state, so the tests look at it from
 * both ends, reading back what a holder wrote and writing by hand what another holder would have
 * left. A holder reads that file in its constructor and afterwards goes by its own fields, which
 * is why a test that changes the file on disk builds a new object to see the change. Times are set
 * relative to now, so an expired lock needs no waiting.
 */
#include "File/LockFile.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Exception/TimeException.h"
#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::fileExists;
using testutil::readFile;
using testutil::TestTempDir;
using testutil::writeFile;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Gives the current time moved by the offset, in the text form the lock file uses for its two time
// lines; a negative offset gives a moment in the past, so stamp(-3600) makes a time-out that ran
// out an hour ago.
std::string stamp(long offsetSeconds) {
    return (DateTime() + TimeSpan(offsetSeconds)).toString(true, true, false);
}

TEST(LockFileTest, TakesAndReleasesItsOwnLock) {
    TestTempDir tmp;
    for (bool hold : {true, false}) {
        SCOPED_TRACE(hold);
        const std::string name = tmp / (hold ? "held.txt" : "free.txt");
        LockFile lock(name);
        EXPECT_FALSE(lock.isLocked());
        EXPECT_FALSE(lock.existed());
        TimeSpan span(60);
        // Taken before the lock, so that the creation time read back from the file has a lower
        // bound.
        DateTime before;
        ASSERT_TRUE(lock.lock(span, hold));
        EXPECT_TRUE(lock.isLocked());
        std::vector<std::string> lines = linesOf(readFile(name + ".lock"));
        ASSERT_EQ(lines.size(), 4u);
        DateTime created(DateTime::toDateTime(lines[0]));
        DateTime until(DateTime::toDateTime(lines[1]));
        EXPECT_GE(created, before);
        EXPECT_EQ((until - created).getSeconds(), 60);
        EXPECT_EQ(lines[0], lock.getCreationTime().toString(true, true, false));
        EXPECT_EQ(lines[2], lock.getId());
        EXPECT_EQ(lines[2].size(), 7u + 10u);  // hhmmssZ and ten random characters
        EXPECT_EQ(lines[3], hold ? "original" : "missing");
        // Holding the file keeps it open, which creates it when missing.
        EXPECT_EQ(fileExists(name), hold);
        // Taking a lock twice fails; releasing it removes the lock file.
        EXPECT_FALSE(lock.lock(span, hold));
        EXPECT_TRUE(lock.unLock());
        EXPECT_FALSE(lock.isLocked());
        EXPECT_FALSE(fileExists(name + ".lock"));
        // Releasing when nothing is held answers true without touching the disk.
        EXPECT_TRUE(lock.unLock());
    }
}

TEST(LockFileTest, LockUntilAGivenTime) {
    TestTempDir tmp;
    LockFile lock(tmp / "f");
    DateTime until = DateTime() + TimeSpan(5);
    ASSERT_TRUE(lock.lock(until, false));
    EXPECT_EQ(lock.getTimeOut(), until);
    // A second object in the same process learns of the lock from the file alone, so owner and
    // time-out must survive being written as text and parsed again.
    LockFile other(tmp / "f");
    EXPECT_TRUE(other.isLocked());
    EXPECT_EQ(other.getOwnerId(), lock.getId());
    EXPECT_EQ(other.getTimeOut(), until);
    EXPECT_TRUE(lock.unLock());
}

TEST(LockFileTest, ForeignLockHoldsUntilItsTimeOut) {
    TestTempDir tmp;
    const std::string name = tmp / "f";
    const std::string foreign = stamp(0) + "\n" + stamp(3600) + "\nother holder\noriginal\n";
    writeFile(name + ".lock", foreign);
    LockFile lock(name);
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(lock.getOwnerId(), "other holder");
    TimeSpan span(60);
    EXPECT_FALSE(lock.lock(span, false));
    EXPECT_FALSE(lock.unLock());
    // Neither refused call may alter the other holder's file.
    EXPECT_EQ(readFile(name + ".lock"), foreign);

    // The object above still carries the one-hour time-out it read, so a fresh one is built below
    // to pick up the new content.
    writeFile(name + ".lock", stamp(-7200) + "\n" + stamp(-3600) + "\nother holder\nmissing\n");
    LockFile expired(name);
    EXPECT_TRUE(expired.isLocked());
    // Expiry alone does not free the lock: it has to be broken by unLock before lock can succeed.
    EXPECT_FALSE(expired.lock(span, false));
    EXPECT_TRUE(expired.unLock());
    EXPECT_FALSE(fileExists(name + ".lock"));
    EXPECT_FALSE(LockFile(name).isLocked());
    // After breaking the old lock the object can take its own.
    EXPECT_TRUE(expired.lock(span, false));
    EXPECT_EQ(linesOf(readFile(name + ".lock"))[2], expired.getId());
    EXPECT_TRUE(expired.unLock());
}

TEST(LockFileTest, DamagedLockFiles) {
    TestTempDir tmp;
    const std::string name = tmp / "f";
    struct Case {
        std::string content;
        std::string owner;
    };
    // Truncated or empty lock files count as locked.
    const Case truncated[] = {
        {stamp(0) + "\n" + stamp(3600) + "\n", ""},
        {stamp(0) + "\n" + stamp(3600), ""},
        {"", ""},
        {stamp(0) + "\n" + stamp(3600) + "\nowner\n", "owner"},
    };
    // Reading stops at the first line that is missing, with the lock already marked as held. The
    // owner is stored before the fourth line is read, so three lines still yield "owner", while
    // two leave it empty.
    for (const Case& c : truncated) {
        writeFile(name + ".lock", c.content);
        LockFile lock(name);
        EXPECT_TRUE(lock.isLocked()) << c.content;
        EXPECT_EQ(lock.getOwnerId(), c.owner);
    }
    // The first text fails on the creation time, the second gets past it and fails on the
    // time-out.
    for (const std::string& garbled :
         {"garbage\n" + stamp(3600) + "\nx\nmissing\n", stamp(0) + "\nnot a time\nx\nmissing\n"}) {
        writeFile(name + ".lock", garbled);
        try {
            LockFile lock(name);
            ADD_FAILURE() << "no exception for " << garbled;
        } catch (const TimeException& e) {
            // The trail names the query and the constructor.
            ASSERT_GE(e.getLocations().size(), 2u);
            EXPECT_EQ(e.getLocations()[e.getLocations().size() - 1].file, "LockFile.");
            EXPECT_EQ(e.getLocations()[e.getLocations().size() - 2].file, "LockFile.");
        }
    }
}

TEST(LockFileTest, OnlyOneOfTwoHoldersGetsTheLock) {
    TestTempDir tmp;
    const std::string name = tmp / "f";
    LockFile first(name);
    LockFile second(name);
    EXPECT_NE(first.getId(), second.getId());
    TimeSpan span(60);
    // Both found no lock; the lock file is created exclusively, so only one wins.
    ASSERT_TRUE(first.lock(span, false));
    // The second object still believes the file is free, so this refusal comes from the exclusive
    // creation and not from its own flag.
    EXPECT_FALSE(second.lock(span, false));
    EXPECT_EQ(linesOf(readFile(name + ".lock"))[2], first.getId());
    EXPECT_TRUE(first.unLock());
    // The failed attempt left the second object unlocked, so it can simply try again without being
    // rebuilt.
    EXPECT_TRUE(second.lock(span, false));
    EXPECT_TRUE(second.unLock());
}

TEST(LockFileTest, LockFailsWhereNoLockFileCanBeWritten) {
    TestTempDir tmp;
    LockFile lock(tmp / "missing/dir/f");
    TimeSpan span(60);
    // Creating the lock file fails first because its directory is missing, so the protected file
    // is not opened either.
    EXPECT_FALSE(lock.lock(span, true));
    EXPECT_FALSE(lock.isLocked());
}

}  // namespace
}  // namespace Quelto
