/*
 * Checks FilePlain against real files, each test working in its own temporary directory. Most
 * tests prepare a file with writeFile, open it through FilePlain, act on it, and then look at the
 * disk from outside with readFile and fileExists. The same name with .tmp or .lock appended is
 * inspected too, because those companions show whether a replacement is pending, committed or
 * dropped and whether the lock is held. fileErrorOf turns an expected exception into a code that
 * fits one expectation. withFileSizeLimit runs a body in a child process so that a write can
 * really fail without disturbing the other tests.
 */
#include "File/FilePlain.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "Exception/FileException.h"
#include "File/FileFactory.h"
#include "File/FileUtils.h"
#include "File/LockFile.h"
#include "File/TestTempDir.h"
#include "Time/DateTime.h"

namespace Quelto {
namespace {

using testutil::fileExists;
using testutil::readFile;
using testutil::TestTempDir;
using testutil::writeFile;

// Runs `action` and returns the code of the FileException it throws (-1: none).
int fileErrorOf(const std::function<void()>& action) {
    // Other exception types are not caught, so they leave the helper and fail the test instead of
    // passing for an error code.
    try {
        action();
    } catch (const FileException& e) {
        return e.getCode();
    }
    return -1;
}

TEST(FilePlainTest, SafeReplacementCommittedOnClose) {
    TestTempDir tmp;
    const std::string name = tmp / "data.txt";
    writeFile(name, "old\n");
    FilePlain file(name);
    file.open(ACCESS_WRITE);
    file.writeLine("new");
    // The .tmp file is read below through a separate handle while this one is still open, so the
    // line has to leave the output buffer first.
    file.flush();
    // Until close, readers of the real name see the old content.
    EXPECT_EQ(readFile(name), "old\n");
    EXPECT_EQ(readFile(name + ".tmp"), "new\n");
    EXPECT_TRUE(fileExists(name + ".lock"));
    file.close();
    EXPECT_EQ(readFile(name), "new\n");
    EXPECT_FALSE(fileExists(name + ".tmp"));
    EXPECT_FALSE(fileExists(name + ".lock"));
    // A closed file can be opened again; close on a closed file does nothing.
    file.close();
    // Opening for reading goes to the real name, which shows that the committed content is what a
    // later opening meets.
    file.open(ACCESS_READ);
    EXPECT_EQ(file.readLine(), "new");
    file.close();
}

TEST(FilePlainTest, ReadWriteStartsFromACopyOfTheOldContent) {
    TestTempDir tmp;
    const std::string name = tmp / "rw.txt";
    writeFile(name, "first\nsecond\n");
    FilePlain file(name);
    file.open(ACCESS_READ | ACCESS_WRITE | ACCESS_APPEND);
    // "first" and "second" with their line feeds take 6 + 7 = 13 bytes, so the append position
    // lies right after the copied content.
    EXPECT_EQ(file.getPos(), 13);
    file.writeLine("third");
    // The write has just ended at byte 19, yet the first line read is the first line of the file:
    // reading does not carry on from the append position.
    EXPECT_EQ(file.readLine(), "first");
    file.close();
    EXPECT_EQ(readFile(name), "first\nsecond\nthird\n");
}

TEST(FilePlainTest, AbortKeepsThePreviousContent) {
    TestTempDir tmp;
    const std::string name = tmp / "keep.txt";
    writeFile(name, "precious\n");
    FilePlain file(name);
    file.open(ACCESS_WRITE);
    file.writeLine("garbage");
    file.abort();
    EXPECT_EQ(readFile(name), "precious\n");
    EXPECT_FALSE(fileExists(name + ".tmp"));
    EXPECT_FALSE(fileExists(name + ".lock"));
    // abort ends the opening, and a file that is not open answers true here.
    EXPECT_TRUE(file.atEOF());

    // A file that this opening created disappears again.
    const std::string fresh = tmp / "fresh.txt";
    FilePlain created(fresh);
    created.open(ACCESS_WRITE);
    created.writeLine("x");
    created.abort();
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_FALSE(fileExists(fresh + ".tmp"));
    EXPECT_FALSE(fileExists(fresh + ".lock"));
}

TEST(FilePlainTest, DestructorCommits) {
    TestTempDir tmp;
    const std::string name = tmp / "d.txt";
    {
        // The inner block ends the object's life before the checks, so the commit seen below can
        // only come from the destructor.
        FilePlain file(name);
        file.open(ACCESS_WRITE);
        file.writeLine("kept");
    }
    EXPECT_EQ(readFile(name), "kept\n");
    EXPECT_FALSE(fileExists(name + ".tmp"));
}

TEST(FilePlainTest, UnsafeAndNoLockFlags) {
    TestTempDir tmp;
    const std::string name = tmp / "u.txt";
    writeFile(name, "old\n");
    FilePlain file(name);
    file.open(ACCESS_WRITE | ACCESS_UNSAFE | ACCESS_NOLOCK);
    file.writeLine("direct");
    file.flush();
    // With ACCESS_UNSAFE there is no temporary file, so flushed bytes show under the real name
    // before close. Compare the second opening below, where the old content stays visible until
    // close.
    EXPECT_EQ(readFile(name), "direct\n");
    EXPECT_FALSE(fileExists(name + ".tmp"));
    EXPECT_FALSE(fileExists(name + ".lock"));
    file.close();

    // Without a lock the replacement is still safe unless ACCESS_UNSAFE is given.
    file.open(ACCESS_WRITE | ACCESS_NOLOCK);
    file.writeLine("safe");
    file.flush();
    EXPECT_EQ(readFile(name), "direct\n");
    EXPECT_FALSE(fileExists(name + ".lock"));
    file.close();
    EXPECT_EQ(readFile(name), "safe\n");

    // The builder's output mode 110: emptied, direct, no lock.
    file.open(110);
    file.writeLine("builder");
    file.close();
    EXPECT_EQ(readFile(name), "builder\n");
}

TEST(FilePlainTest, IllegalAccessCombinations) {
    TestTempDir tmp;
    const std::string name = tmp / "a.txt";
    writeFile(name, "x\n");
    // The first three modes ask for neither reading nor writing. The next two ask for append or
    // truncate without write access, and a reserved bit is refused even beside a valid read. The
    // last two ask to empty the file and to extend it at once.
    const short refused[] = {
        0,
        ACCESS_APPEND,
        ACCESS_UNSAFE | ACCESS_NOLOCK,
        ACCESS_READ | ACCESS_APPEND,
        ACCESS_READ | ACCESS_TRUNCATE,
        ACCESS_READ | ACCESS_RESERVED,
        ACCESS_WRITE | ACCESS_TRUNCATE | ACCESS_APPEND,
        ACCESS_READ | ACCESS_WRITE | ACCESS_TRUNCATE | ACCESS_APPEND,
    };
    // A new object for each mode keeps the cases independent; the readLine after the refused open
    // shows that the object stayed closed.
    for (short mode : refused) {
        FilePlain file(name);
        EXPECT_EQ(fileErrorOf([&] { file.open(mode); }), FileException::FL_ACCESS_COMB) << mode;
        EXPECT_EQ(fileErrorOf([&] { file.readLine(); }), FileException::FL_IS_CLOSED);
    }
    // Several of the refused modes include write or truncate access, so the unchanged content
    // shows that the check comes before the file is touched.
    EXPECT_EQ(readFile(name), "x\n");
    EXPECT_FALSE(fileExists(name + ".lock"));
    EXPECT_FALSE(fileExists(name + ".tmp"));
}

TEST(FilePlainTest, MissingFileForReading) {
    TestTempDir tmp;
    FilePlain file(tmp / "missing.txt");
    try {
        file.open(ACCESS_READ);
        FAIL() << "opened a missing file";
    } catch (const FileException& e) {
        EXPECT_EQ(e.getCode(), FileException::FL_EXISTS_NOT);
        // The description is the full name as given, an arrow and the reason. Joining the whole
        // text to the directory gives the same string, because the arrow simply follows the file
        // name.
        EXPECT_EQ(e.getDescription(), tmp / "missing.txt-->File does not exist.");
    }
    // A wildcard name is never looked up, even when such a file exists.
    writeFile(tmp / "star*", "x\n");
    // The star file exists on disk, so FL_EXISTS_NOT here comes from the wildcard in the name and
    // not from a failed lookup.
    FilePlain star(tmp / "star*");
    EXPECT_EQ(fileErrorOf([&] { star.open(ACCESS_READ); }), FileException::FL_EXISTS_NOT);
}

TEST(FilePlainTest, OperationsCheckStateAndAccess) {
    TestTempDir tmp;
    const std::string name = tmp / "s.txt";
    writeFile(name, "line\n");
    FilePlain file(name);
    std::string out;
    char buffer[4];
    EXPECT_EQ(fileErrorOf([&] { file.readLine(); }), FileException::FL_IS_CLOSED);
    EXPECT_EQ(fileErrorOf([&] { file.writeLine("x"); }), FileException::FL_IS_CLOSED);
    EXPECT_EQ(fileErrorOf([&] { file.read(out, 1); }), FileException::FL_IS_CLOSED);
    EXPECT_EQ(fileErrorOf([&] { file.write(buffer, 1); }), FileException::FL_IS_CLOSED);
    EXPECT_EQ(fileErrorOf([&] { file.flush(); }), FileException::FL_IS_CLOSED);
    EXPECT_EQ(fileErrorOf([&] { file.seek(0, OFFSET_BEGIN); }), FileException::FL_IS_CLOSED);
    EXPECT_TRUE(file.atEOF());

    file.open(ACCESS_READ);
    // The refused second open leaves the first one in force: the calls below report
    // FL_CANNOT_WRITE, not FL_IS_CLOSED.
    EXPECT_EQ(fileErrorOf([&] { file.open(ACCESS_READ); }), FileException::FL_IS_OPEN);
    EXPECT_EQ(fileErrorOf([&] { file.writeLine("x"); }), FileException::FL_CANNOT_WRITE);
    EXPECT_EQ(fileErrorOf([&] { file.flush(); }), FileException::FL_CANNOT_WRITE);
    EXPECT_TRUE(file.hasAccess(ACCESS_READ));
    // hasAccess wants every requested bit, so a file opened for reading alone fails the combined
    // question.
    EXPECT_FALSE(file.hasAccess(ACCESS_READ | ACCESS_WRITE));
    file.close();
    EXPECT_FALSE(file.hasAccess(ACCESS_READ));

    file.open(ACCESS_WRITE);
    EXPECT_EQ(fileErrorOf([&] { file.readLine(); }), FileException::FL_CANNOT_READ);
    EXPECT_EQ(fileErrorOf([&] { file.read(buffer, 1); }), FileException::FL_CANNOT_READ);
    // Closing here would commit an empty replacement, since plain write access starts from
    // nothing. abort keeps the "line" that is checked next.
    file.abort();
    EXPECT_EQ(readFile(name), "line\n");
}

TEST(FilePlainTest, ReadLineDropsCarriageReturnsAndReportsTheEnd) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    // Only a line feed ends a line. In the third case the three carriage returns vanish from
    // "xyz", and the second line feed ends an empty line that still counts. A last line without a
    // line feed is returned as well. The final case gives its length, 5, because a string built
    // from the bare literal would stop at the zero byte.
    const Case cases[] = {
        {"a\r\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"x\r\ry\rz\n\n", {"xyz", ""}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"only", {"only"}},
        {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
    };
    TestTempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content));
        writeFile(tmp / "lines", c.content);
        FilePlain file(tmp / "lines");
        file.open(ACCESS_READ);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // This must hold before an empty last line too: one line feed left in the file is
            // still a line to read.
            EXPECT_FALSE(file.atEOF());
            EXPECT_EQ(file.readLine(), c.lines[i]);
        }
        // End of file is known right after the last line.
        EXPECT_TRUE(file.atEOF());
        EXPECT_EQ(fileErrorOf([&] { file.readLine(); }), FileException::FL_EOF);
        file.close();
    }
    writeFile(tmp / "empty", "");
    FilePlain empty(tmp / "empty");
    empty.open(ACCESS_READ);
    EXPECT_TRUE(empty.atEOF());
    EXPECT_EQ(fileErrorOf([&] { empty.readLine(); }), FileException::FL_EOF);
}

// Reading goes as far as the size the file had when it was opened: what is appended later
// is not read, and a file cut short while read is a read error.
TEST(FilePlainTest, ReadLineStopsAtTheSizeFoundAtOpening) {
    TestTempDir tmp;
    const std::string name = tmp / "moving";
    writeFile(name, "one\ntwo\nthr");
    FilePlain grown(name);
    grown.open(ACCESS_READ);
    // The file held 4 + 4 + 3 = 11 bytes when it was opened. The third line therefore ends as
    // "thr" at position 11, although the disk now has "three" and a fourth line.
    writeFile(name, "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(grown.readLine(), "one");
    EXPECT_EQ(grown.readLine(), "two");
    EXPECT_EQ(grown.readLine(), "thr");
    EXPECT_TRUE(grown.atEOF());
    EXPECT_EQ(grown.getPos(), 11);
    EXPECT_EQ(fileErrorOf([&] { grown.readLine(); }), FileException::FL_EOF);
    // Seeking back leaves the end-of-file state; byte 4 is where "two" begins.
    EXPECT_EQ(grown.seek(4, OFFSET_BEGIN), 4);
    EXPECT_EQ(grown.readLine(), "two");
    grown.close();

    // The lines are long so that the second one is unlikely to have been fetched along with the
    // first. After the cut the file has 100003 bytes instead of 200002, so the second line runs
    // out after "bb", short of the size known from opening.
    const std::string first(100000, 'a');
    writeFile(name, first + "\n" + std::string(100000, 'b') + "\n");
    FilePlain shrunk(name);
    shrunk.open(ACCESS_READ);
    EXPECT_EQ(shrunk.readLine(), first);
    writeFile(name, first + "\nbb");
    EXPECT_EQ(fileErrorOf([&] { shrunk.readLine(); }), FileException::FL_READ);
}

TEST(FilePlainTest, BinaryContentRoundTrips) {
    TestTempDir tmp;
    std::string bytes;
    // 768 bytes hold each byte value three times, including zero, carriage return and line feed,
    // which read and write must pass through unchanged, unlike readLine.
    for (int i = 0; i < 3 * 256; ++i) bytes += static_cast<char>(i % 256);
    FilePlain out(tmp / "bin");
    out.open(ACCESS_WRITE);
    EXPECT_TRUE(out.write(bytes));
    out.close();
    EXPECT_EQ(readFile(tmp / "bin"), bytes);

    FilePlain in(tmp / "bin");
    in.open(ACCESS_READ);
    std::string part;
    EXPECT_TRUE(in.read(part, 700));
    EXPECT_EQ(part, bytes.substr(0, 700));
    char rest[200];
    // 768 - 700 leaves 68 bytes, fewer than the buffer takes; the count form returns what it got,
    // and only a read that starts at the end throws.
    EXPECT_EQ(in.read(rest, sizeof rest), 68u);
    EXPECT_EQ(std::string(rest, 68), bytes.substr(700));
    EXPECT_TRUE(in.atEOF());
    EXPECT_EQ(fileErrorOf([&] { in.read(part, 1); }), FileException::FL_EOF);
    EXPECT_EQ(in.seek(10, OFFSET_BEGIN), 10);
    EXPECT_FALSE(in.atEOF());
    // The string form answers false when fewer bytes arrive than were asked for, but still hands
    // over the 758 that remain after offset 10.
    EXPECT_FALSE(in.read(part, 1000));
    EXPECT_EQ(part, bytes.substr(10));
    // Four bytes back from the end at 768 is 764, and two forward from there is 766. A target
    // before the first byte is refused.
    EXPECT_EQ(in.seek(-4, OFFSET_END), 764);
    EXPECT_EQ(in.seek(2, OFFSET_CURRENT), 766);
    EXPECT_EQ(fileErrorOf([&] { in.seek(-1, OFFSET_BEGIN); }), FileException::FL_POSITION);
}

TEST(FilePlainTest, TenMegabyteSingleLine) {
    TestTempDir tmp;
    std::string line(10 * 1024 * 1024, 'x');
    // One carriage return deep inside the line makes the expected result exactly one byte shorter
    // than the line written.
    line[12345] = '\r';
    writeFile(tmp / "big", line + "\n");
    FilePlain file(tmp / "big");
    file.open(ACCESS_READ);
    std::string got = file.readLine();
    EXPECT_EQ(got.size(), line.size() - 1);
    EXPECT_EQ(got.find('\r'), std::string::npos);
    EXPECT_TRUE(file.atEOF());
}

TEST(FilePlainTest, AppendStartsAtTheEnd) {
    TestTempDir tmp;
    const std::string name = tmp / "app.txt";
    writeFile(name, "12345\n");
    FilePlain file(name);
    file.open(ACCESS_WRITE | ACCESS_APPEND);
    // "12345" and its line feed are 6 bytes; "678" with its own adds 4, which gives the 10 checked
    // after the write.
    EXPECT_EQ(file.getPos(), 6);
    file.writeLine("678");
    EXPECT_EQ(file.getPos(), 10);
    file.close();
    EXPECT_EQ(readFile(name), "12345\n678\n");
}

TEST(FilePlainTest, FailedOpenLeavesTheFileAlone) {
    TestTempDir tmp;
    const std::string name = tmp / "f.txt";
    writeFile(name, "old\n");
    // The temporary name is taken by a directory that cannot be removed.
    ASSERT_TRUE(FileUtils::makeDir(name + ".tmp"));
    // The file inside keeps the directory from being removed as an empty one would be.
    writeFile(name + ".tmp/inside", "");
    FilePlain file(name);
    EXPECT_EQ(fileErrorOf([&] { file.open(ACCESS_WRITE); }), FileException::FL_CANNOT_COPY);
    EXPECT_EQ(readFile(name), "old\n");
    EXPECT_FALSE(fileExists(name + ".lock"));
    EXPECT_EQ(fileErrorOf([&] { file.writeLine("x"); }), FileException::FL_IS_CLOSED);

    // A directory that does not exist: no lock can be taken, nothing is created.
    FilePlain nowhere(tmp / "nodir/f.txt");
    EXPECT_EQ(fileErrorOf([&] { nowhere.open(ACCESS_WRITE); }), FileException::FL_CANNOT_LOCK);
    FilePlain nowhereUnlocked(tmp / "nodir/f.txt");
    // The directory is missing in both cases, but without a lock to take, the failure surfaces one
    // step later, at the opening itself.
    EXPECT_EQ(fileErrorOf([&] { nowhereUnlocked.open(ACCESS_WRITE | ACCESS_NOLOCK); }),
              FileException::FL_CANNOT_OPEN);
    EXPECT_FALSE(fileExists(tmp / "nodir"));

    // A directory in place of the file cannot be read as one.
    ASSERT_TRUE(FileUtils::makeDir(tmp / "dir"));
    FilePlain dir(tmp / "dir");
    EXPECT_EQ(fileErrorOf([&] { dir.open(ACCESS_READ); }), FileException::FL_CANNOT_OPEN);
}

// Runs `body` in a child process whose files may not grow beyond `limit` bytes; returns
// the child's exit status (the body's result).
int withFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
    pid_t pid = ::fork();
    // With SIGXFSZ ignored, a write beyond the limit returns an error instead of killing the
    // process. The signal setting and the limit belong to the child alone, so later tests are not
    // affected. _exit leaves without running the exit handlers inherited from the test program.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 100 stands for a child that did not exit normally; a body should not use it as a result of
    // its own.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(FilePlainTest, FailedWriteLeavesThePreviousContent) {
    TestTempDir tmp;
    const std::string name = tmp / "w.txt";
    writeFile(name, "old content\n");
    // 100000 bytes cannot fit under a limit of 4096. The child reports by exit status, because an
    // expectation failing there would not be counted in the parent: 1 means the write gave the
    // wrong code, 2 the close.
    int result = withFileSizeLimit(4096, [&] {
        FilePlain file(name);
        file.open(ACCESS_WRITE);
        int writeCode = fileErrorOf([&] { file.write(std::string(100000, 'x')); });
        int closeCode = fileErrorOf([&] { file.close(); });
        if (writeCode != FileException::FL_WRITE) return 1;
        if (closeCode != FileException::FL_CANNOT_CLOSE) return 2;
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(name), "old content\n");
    EXPECT_FALSE(fileExists(name + ".tmp"));
    EXPECT_FALSE(fileExists(name + ".lock"));
}

TEST(FilePlainTest, ForeignLockIsRespectedUntilItExpires) {
    TestTempDir tmp;
    const std::string name = tmp / "l.txt";
    writeFile(name, "old\n");
    DateTime now;
    std::string future = (now + TimeSpan(3600)).toString(true, true, false);
    std::string past = (now - TimeSpan(3600)).toString(true, true, false);
    std::string taken = now.toString(true, true, false);
    // The two lock files written in this test differ only in their second line, so that time
    // decides: an hour ahead, the lock holds and open is refused; an hour back, it is taken over.
    writeFile(name + ".lock", taken + "\n" + future + "\nsomeone else\nmissing\n");
    FilePlain file(name);
    EXPECT_EQ(fileErrorOf([&] { file.open(ACCESS_WRITE); }), FileException::FL_IS_LOCKED);
    // A refused open must leave the other holder's lock in place and must not start a temporary
    // file.
    EXPECT_TRUE(fileExists(name + ".lock"));
    EXPECT_FALSE(fileExists(name + ".tmp"));
    // Reading needs no lock.
    file.open(ACCESS_READ);
    EXPECT_EQ(file.readLine(), "old");
    file.close();

    writeFile(name + ".lock", taken + "\n" + past + "\nsomeone else\nmissing\n");
    file.open(ACCESS_WRITE);
    file.writeLine("new");
    file.close();
    EXPECT_EQ(readFile(name), "new\n");
    EXPECT_FALSE(fileExists(name + ".lock"));
}

TEST(FilePlainTest, TwoWritersOfOneFile) {
    TestTempDir tmp;
    const std::string name = tmp / "two.txt";
    writeFile(name, "old\n");
    FilePlain first(name);
    FilePlain second(name);
    first.open(ACCESS_WRITE);
    first.writeLine("first");
    EXPECT_EQ(fileErrorOf([&] { second.open(ACCESS_WRITE); }), FileException::FL_IS_LOCKED);
    first.close();
    EXPECT_EQ(readFile(name), "first\n");
    // The append starts from "first", not "old": the content is picked up at open, not when the
    // object was constructed.
    second.open(ACCESS_WRITE | ACCESS_APPEND);
    second.writeLine("second");
    second.close();
    EXPECT_EQ(readFile(name), "first\nsecond\n");
}

TEST(FilePlainTest, FileDisappearingBetweenListingAndOpening) {
    TestTempDir tmp;
    writeFile(tmp / "LMSTAT-x.in", "data\n");
    std::vector<DirEntryT> listed = FileUtils::readDirSorted(tmp.path(), "LMSTAT-*.in*");
    // ASSERT rather than EXPECT, because the next lines index the first entry.
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(FileUtils::remove(tmp / listed[0].name));
    // The factory still gives an object for the vanished name; the loss is reported by open, where
    // a caller working through a listing has to handle it.
    SmartPointer<FileBase> file = FileFactory::get(tmp / listed[0].name);
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(fileErrorOf([&] { file->open(ACCESS_READ); }), FileException::FL_EXISTS_NOT);
}

}  // namespace
}  // namespace Quelto
