/*
 * Exercises gzip access from end to end: testutil helpers build or damage files, FileGZ or
 * FileFactory opens them, and the tests compare text, error codes and what is left on disk.
 * Reading tests often drain a file with readAll, which separates a clean end (0) from an error
 * code, so damage cannot pass for a short file. Writing tests watch the real name and its ".tmp"
 * and ".lock" neighbours, because new content should appear on close and vanish on abort or
 * failure. Each test creates its own TestTempDir.
 */
#include "File/FileGZ.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "Exception/FileException.h"
#include "File/FileFactory.h"
#include "File/FilePlain.h"
#include "File/TestTempDir.h"

namespace Quelto {
namespace {

using testutil::fileExists;
using testutil::readFile;
using testutil::readGzip;
using testutil::TestTempDir;
using testutil::writeFile;
using testutil::writeGzip;

// Turns an outcome into a number: the code of a FileException, or -1 when the action returns
// normally, so tests compare with -1 to demand success. Other exception types pass through.
int fileErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileException& e) {
        return e.getCode();
    }
    return -1;
}

// Gives the message where fileErrorOf gives the code; the fixed text for a missing exception makes
// a failed comparison readable.
std::string describe(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileException& e) {
        return e.getDescription();
    }
    return "no exception";
}

// Reads lines through the FileBase interface the way the builder does: stop when atEOF
// says so or readLine throws FL_EOF; any other failure is returned as its code.
int readAll(FileBase& file, std::vector<std::string>& lines) {
    // Lines are appended as they arrive, so after a failure the caller still holds those read
    // before it.
    try {
        while (!file.atEOF()) lines.push_back(file.readLine());
    } catch (const FileException& e) {
        if (e.getCode() != FileException::FL_EOF) return e.getCode();
    }
    return 0;
}

// The bytes 1f 8b mark gzip data, so packed.txt and magic.txt are type 1 despite their names, and
// plain.gz is type 0. An empty file, a lone 1f or a missing file cannot settle it by content. The
// name's ending then counts: missing.gz gives 1, missing.gz.in gives 0.
TEST(FileFactoryTest, ContentDecidesForExistingFilesAndTheNameForNewOnes) {
    TestTempDir tmp;
    writeGzip(tmp / "packed.txt", "x\n");
    writeFile(tmp / "plain.gz", "x\n");
    writeFile(tmp / "one.gz", "\x1f");
    writeFile(tmp / "empty.gz", "");
    writeFile(tmp / "magic.txt", "\x1f\x8b");
    struct Case {
        std::string name;
        int type;
    };
    const Case cases[] = {
        {"packed.txt", 1}, {"plain.gz", 0}, {"missing.gz", 1}, {"missing.in", 0},
        {"one.gz", 1},     {"empty.gz", 1}, {"magic.txt", 1},  {"missing.gz.in", 0},
    };
    for (const Case& c : cases) {
        SmartPointer<FileBase> file = FileFactory::get(tmp / c.name);
        ASSERT_FALSE(file.isNull());
        EXPECT_EQ(file->getType(), c.type) << c.name;
        EXPECT_EQ(file->getFileName(), tmp / c.name);
    }
    EXPECT_NE(dynamic_cast<FileGZ*>(FileFactory::get(tmp / "packed.txt").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilePlain*>(FileFactory::get(tmp / "plain.gz").get()), nullptr);
}

TEST(FileGZTest, WriteThenReadLines) {
    TestTempDir tmp;
    const std::string name = tmp / "lines.in.gz";
    FileGZ out(name);
    out.open(ACCESS_WRITE);
    out.writeLine("first");
    out.writeLine("");
    out.writeLine("with\rreturn");
    // The position counts uncompressed bytes with their line ends: 6 for "first", 1 for the empty
    // line and 12 for the last line.
    EXPECT_EQ(out.getPos(), 19);
    out.close();
    bool ok = false;
    EXPECT_EQ(readGzip(name, &ok), "first\n\nwith\rreturn\n");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fileExists(name + ".tmp"));
    EXPECT_FALSE(fileExists(name + ".lock"));

    FileGZ in(name);
    in.open(ACCESS_READ);
    std::vector<std::string> lines;
    EXPECT_EQ(readAll(in, lines), 0);
    // Carriage returns stay in gzip lines.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "with\rreturn"}));
}

TEST(FileGZTest, EndOfStreamIsEndOfFile) {
    TestTempDir tmp;
    // A missing final newline must neither lose the last line nor add an empty one, so the first
    // two contents give the same lines.
    for (const std::string content : {"a\nb\n", "a\nb", ""}) {
        SCOPED_TRACE(testing::PrintToString(content));
        writeGzip(tmp / "e.gz", content);
        FileGZ file(tmp / "e.gz");
        file.open(ACCESS_READ);
        std::vector<std::string> lines;
        try {
            // atEOF is not asked here, so readLine itself has to discover the end.
            for (;;) lines.push_back(file.readLine());
        } catch (const FileException& e) {
            // zlib finds the end only when a read hits it: that read is the end of file,
            // not a read error.
            EXPECT_EQ(e.getCode(), FileException::FL_EOF);
        }
        EXPECT_EQ(lines, content.empty() ? std::vector<std::string>{}
                                         : (std::vector<std::string>{"a", "b"}));
        // The end state lasts through another failing read. After close, atEOF throws instead of
        // answering.
        EXPECT_TRUE(file.atEOF());
        EXPECT_EQ(fileErrorOf([&] { file.readLine(); }), FileException::FL_EOF);
        EXPECT_TRUE(file.atEOF());
        file.close();
        EXPECT_EQ(fileErrorOf([&] { file.atEOF(); }), FileException::FL_IS_CLOSED);
    }
}

TEST(FileGZTest, CorruptDataIsAReadError) {
    TestTempDir tmp;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i * 7919) + "\n";
    writeGzip(tmp / "good.gz", text);
    std::string packed = readFile(tmp / "good.gz");
    ASSERT_GT(packed.size(), 100u);

    std::string flipped = packed;
    flipped[packed.size() / 2] ^= 0x55;
    std::string badCrc = packed;
    // A gzip member ends with four bytes of CRC and four of length, so the sixth byte from the end
    // belongs to the CRC. The data still decodes; only the checksum disagrees.
    badCrc[packed.size() - 6] ^= 0x01;
    for (const std::string& bytes : {flipped, badCrc}) {
        writeFile(tmp / "bad.gz", bytes);
        SmartPointer<FileBase> file = FileFactory::get(tmp / "bad.gz");
        ASSERT_EQ(file->getType(), 1);
        file->open(ACCESS_READ);
        std::vector<std::string> lines;
        EXPECT_EQ(readAll(*file, lines), FileException::FL_READ);
        // This holds even for the bad CRC, where the whole text decodes: the error must surface
        // before the last line is handed out.
        EXPECT_LT(lines.size(), 2000u);
        // Damage must not look like the end, or a loop guarded by atEOF would stop quietly with
        // part of the data.
        EXPECT_FALSE(file->atEOF());
        // Closing a reader after a read error reports nothing more.
        EXPECT_NO_THROW(file->close());

        // The raw read interface reports the damage as well.
        file->open(ACCESS_READ);
        // A result of -1 would mean that atEOF ended the loop and the damage went unnoticed.
        int code = fileErrorOf([&] {
            std::string piece;
            while (!file->atEOF()) file->read(piece, 1000);
        });
        EXPECT_EQ(code, FileException::FL_READ);
        file->close();
    }
}

// A gzip file cut short reads as a plain file holding the whole lines its data decodes to:
// the same lines (not the one that breaks off), then a read error where the plain file ends. The
// snapshots are those of a poller file whose copy broke off; one cut falls just after an
// "@END" line, where a reader that dropped the bytes decoded last would lose whole snapshots.
TEST(FileGZTest, CutFileGivesTheLinesOfItsReadableText) {
    TestTempDir tmp;
    std::string text;
    // Each snapshot has 22 lines: nine up to "USAGE:", twelve users and "@END". Times and user
    // numbers change from poll to poll, so the snapshots are not mere repeats.
    for (int poll = 0; poll < 60; ++poll) {
        text +=
            "Type=flex\nTZ=60\nProduct=alfcad\nStart=" + std::to_string(1041940800 + 300 * poll) +
            "\nEnd=" + std::to_string(1041940802 + 300 * poll) +
            "\nFEATURES:\nalf_export:3.2:alfd:5\nalf_solver:2024.1:alfd:15\nUSAGE:\n";
        for (int user = 0; user < 12; ++user)
            text += "alf_solver:2024.1:alfd:15:1:user" + std::to_string((poll * 7 + user) % 40) +
                    ":hpc" + std::to_string(user) + ":0\n";
        text += "@END\n";
    }
    writeGzip(tmp / "complete.in.gz", text);
    const std::string packed = readFile(tmp / "complete.in.gz");
    // Where the data decodes to a text ending in "@END\n" (about 60% of the way).
    size_t afterEnd = packed.size() * 6 / 10;
    // Lengthens the prefix byte by byte and decodes it anew until the text ends with "@END\n". If
    // no prefix qualifies, afterEnd reaches the full size and the assertion below stops the test.
    while (afterEnd < packed.size()) {
        std::string readable = testutil::inflatePrefix(packed.substr(0, afterEnd));
        if (readable.size() >= 5 && readable.compare(readable.size() - 5, 5, "@END\n") == 0) break;
        ++afterEnd;
    }
    ASSERT_LT(afterEnd, packed.size());
    // Dropping four bytes removes just the length field of the trailer: the text is complete, the
    // file is not. Twelve bytes leave at most two behind gzip's ten-byte fixed header.
    for (size_t cut : {afterEnd, packed.size() / 3, packed.size() - 4, size_t(12)}) {
        SCOPED_TRACE(cut);
        writeFile(tmp / "cut.in.gz", packed.substr(0, cut));
        std::string readable = testutil::inflatePrefix(packed.substr(0, cut));
        // Keeps the text up to its last newline: "ab\ncd" becomes "ab\n". Without a newline, npos
        // + 1 wraps to 0 and the plain file is empty.
        writeFile(tmp / "cut.in", readable.substr(0, readable.rfind('\n') + 1));
        SmartPointer<FileBase> gz = FileFactory::get(tmp / "cut.in.gz");
        SmartPointer<FileBase> plain = FileFactory::get(tmp / "cut.in");
        ASSERT_EQ(gz->getType(), 1);
        gz->open(ACCESS_READ);
        plain->open(ACCESS_READ);
        std::vector<std::string> gzLines, plainLines;
        EXPECT_EQ(readAll(*gz, gzLines), FileException::FL_READ);
        EXPECT_EQ(readAll(*plain, plainLines), 0);
        EXPECT_EQ(gzLines, plainLines);
        // The failure lasts: a caller that tries again gets FL_READ once more, not FL_EOF, and
        // cannot mistake the break for the end.
        EXPECT_FALSE(gz->atEOF());
        EXPECT_EQ(fileErrorOf([&] { gz->readLine(); }), FileException::FL_READ);
        gz->close();
    }
    // A run of one byte cut in half, which zlib's own line reader took for a clean end.
    writeGzip(tmp / "runs.gz", std::string(50000, 'q'));
    const std::string runs = readFile(tmp / "runs.gz");
    writeFile(tmp / "runs.gz", runs.substr(0, runs.size() / 2));
    FileGZ cutRuns(tmp / "runs.gz");
    cutRuns.open(ACCESS_READ);
    std::vector<std::string> pieces;
    EXPECT_EQ(readAll(cutRuns, pieces), FileException::FL_READ);
    std::string joined;
    for (const std::string& piece : pieces) {
        // Without a newline the run comes in full pieces of 8191 bytes. The shorter rest before
        // the break is an unfinished line and is withheld.
        EXPECT_EQ(piece.size(), 8191u);
        joined += piece;
    }
    const std::string readable = testutil::inflatePrefix(runs.substr(0, runs.size() / 2));
    // Integer division rounds down to whole pieces: 20000 readable bytes would give 20000 / 8191 =
    // 2 pieces, or 16382 bytes.
    EXPECT_EQ(joined, readable.substr(0, readable.size() / 8191 * 8191));

    // The complete file reads to its end.
    FileGZ complete(tmp / "complete.in.gz");
    complete.open(ACCESS_READ);
    std::vector<std::string> lines;
    EXPECT_EQ(readAll(complete, lines), 0);
    EXPECT_EQ(lines.size(), 60u * 22);
}

// Complete files end cleanly whatever their shape: one member (its trailer matches what was
// read), several members, trailing bytes that are no gzip member, and a read after a seek.
TEST(FileGZTest, CompleteFilesEndCleanly) {
    TestTempDir tmp;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i * 104729) + "\n";
    // Byte 20000 lies inside the row for i = 1504: a.gz ends with "row 157512" and b.gz starts
    // with "416". A reader that ended a line at the member boundary would count 3001 lines.
    writeGzip(tmp / "a.gz", text.substr(0, 20000));
    writeGzip(tmp / "b.gz", text.substr(20000));
    writeGzip(tmp / "c.gz", text);
    const std::string first = readFile(tmp / "a.gz"), second = readFile(tmp / "b.gz");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"one member", readFile(tmp / "c.gz")},
        {"two members", first + second},
        {"trailing junk", first + second + "not gzip at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(tmp / "in.gz", c.bytes);
        FileGZ file(tmp / "in.gz");
        file.open(ACCESS_READ);
        std::vector<std::string> lines;
        EXPECT_EQ(readAll(file, lines), 0);
        EXPECT_EQ(lines.size(), 3000u);
        EXPECT_TRUE(file.atEOF());
        // After a seek the bytes read no longer cover the stream: the full check decides.
        file.seek(10, OFFSET_BEGIN);
        std::string all, piece;
        // The seek starts from the end reached above, so it has to clear the end state. Offset 10
        // counts uncompressed bytes, and -1 means that the loop ended without an exception.
        EXPECT_EQ(fileErrorOf([&] {
                      while (!file.atEOF()) {
                          file.read(piece, 4096);
                          all += piece;
                      }
                  }),
                  -1);
        EXPECT_EQ(all, text.substr(10));
        file.close();
    }
}

TEST(FileGZTest, LongLinesComeInPieces) {
    TestTempDir tmp;
    std::string longLine(20000, 'y');
    // The zero byte must travel like other characters; treated as a C string, the line would end
    // after five.
    longLine[5] = '\0';
    writeGzip(tmp / "long.gz", longLine + "\nshort\n");
    FileGZ file(tmp / "long.gz");
    file.open(ACCESS_READ);
    std::vector<std::string> lines;
    EXPECT_EQ(readAll(file, lines), 0);
    // 20000 bytes split into 8191, 8191 and 3618. The newline closes the third piece, so no empty
    // line comes before "short".
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], longLine.substr(0, 8191));
    EXPECT_EQ(lines[1], longLine.substr(8191, 8191));
    EXPECT_EQ(lines[2], longLine.substr(16382));
    EXPECT_EQ(lines[3], "short");
}

TEST(FileGZTest, TenMegabyteSingleLine) {
    TestTempDir tmp;
    // 10485760 bytes are 1280 full pieces of 8191 and a rest of 1280. Because the file is
    // complete, the unfinished last line is delivered, unlike in a cut file.
    std::string line(10 * 1024 * 1024, 'z');
    writeGzip(tmp / "big.gz", line);
    FileGZ file(tmp / "big.gz");
    file.open(ACCESS_READ);
    std::vector<std::string> lines;
    EXPECT_EQ(readAll(file, lines), 0);
    size_t total = 0;
    for (const std::string& piece : lines) {
        EXPECT_LE(piece.size(), 8191u);
        total += piece.size();
    }
    EXPECT_EQ(total, line.size());
}

TEST(FileGZTest, BinaryContentRoundTrips) {
    TestTempDir tmp;
    std::string bytes;
    // 31 and 256 share no factor, so the bytes run through all 256 values before repeating, zero
    // and newline among them.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 31) % 256);
    FileGZ out(tmp / "bin.gz");
    out.open(ACCESS_WRITE);
    EXPECT_EQ(out.write(bytes.data(), bytes.size()), bytes.size());
    out.close();
    EXPECT_EQ(readGzip(tmp / "bin.gz"), bytes);
    FileGZ in(tmp / "bin.gz");
    in.open(ACCESS_READ);
    std::string got;
    EXPECT_TRUE(in.read(got, 4000));
    char rest[2000];
    // Asking for 2000 with 1000 left gives a short count, not an exception; the exception comes
    // with the next read.
    EXPECT_EQ(in.read(rest, sizeof rest), 1000u);
    EXPECT_EQ(got + std::string(rest, 1000), bytes);
    EXPECT_TRUE(in.atEOF());
    EXPECT_EQ(fileErrorOf([&] { in.read(got, 1); }), FileException::FL_EOF);
}

TEST(FileGZTest, AccessCombinations) {
    TestTempDir tmp;
    writeGzip(tmp / "c.gz", "x\n");
    FileGZ file(tmp / "c.gz");
    // A refused open leaves the object closed, so the same object can try further modes and
    // finally open for reading.
    EXPECT_EQ(describe([&] { file.open(ACCESS_READ | ACCESS_WRITE); }),
              "Cannot open gzip file: " + (tmp / "c.gz") + "\tfor both reading and writing.");
    EXPECT_EQ(fileErrorOf([&] { file.open(ACCESS_READ | ACCESS_WRITE); }),
              FileException::FL_ACCESS_COMB);
    EXPECT_EQ(describe([&] { file.open(ACCESS_UNSAFE); }),
              "Only ACCESS_READ or ACCESS_WRITE or ACCESS_WRITE + ACCESS_UNSAFE allowed for "
              "gzip file: " +
                  (tmp / "c.gz"));
    FileGZ missing(tmp / "missing.gz");
    EXPECT_EQ(fileErrorOf([&] { missing.open(ACCESS_READ); }), FileException::FL_EXISTS_NOT);
    file.open(ACCESS_READ);
    EXPECT_EQ(fileErrorOf([&] { file.open(ACCESS_READ); }), FileException::FL_IS_OPEN);
    EXPECT_EQ(fileErrorOf([&] { file.writeLine("x"); }), FileException::FL_CANNOT_WRITE);
    EXPECT_EQ(fileErrorOf([&] { file.flush(); }), FileException::FL_CANNOT_WRITE);
    file.close();
    file.open(ACCESS_WRITE | ACCESS_UNSAFE);
    EXPECT_EQ(fileErrorOf([&] { file.readLine(); }), FileException::FL_CANNOT_READ);
    EXPECT_NO_THROW(file.flush());
    file.close();
    // The closed state is reported ahead of the access mode: the same call gave FL_CANNOT_READ
    // while the file was open for writing.
    EXPECT_EQ(fileErrorOf([&] { file.readLine(); }), FileException::FL_IS_CLOSED);
    EXPECT_EQ(fileErrorOf([&] { file.flush(); }), FileException::FL_IS_CLOSED);
}

TEST(FileGZTest, SeekLimits) {
    TestTempDir tmp;
    const std::string name = tmp / "s.gz";
    FileGZ file(name);
    EXPECT_EQ(fileErrorOf([&] { file.seek(0, OFFSET_BEGIN); }), FileException::FL_IS_CLOSED);
    file.open(ACCESS_WRITE);
    file.write(std::string("0123456789"));
    EXPECT_EQ(describe([&] { file.seek(0, OFFSET_END); }), "FileGZ does not support OFFSET_END.");
    // The position is 10 after ten bytes, so both 5 and a step of -1 lie behind it. The refused
    // seeks move nothing, and the next one still starts at 10.
    EXPECT_EQ(describe([&] { file.seek(5, OFFSET_BEGIN); }),
              "FileGZ does not support negative seek for FILE_WRITE.");
    EXPECT_EQ(fileErrorOf([&] { file.seek(-1, OFFSET_CURRENT); }), FileException::FL_ERROR);
    // Forward while writing fills with zero bytes.
    EXPECT_EQ(file.seek(2, OFFSET_CURRENT), 12);
    file.write(std::string("ab"));
    file.close();
    // The length is passed because the literal holds zero bytes: 10 digits, 2 fill bytes and "ab"
    // make 14.
    EXPECT_EQ(readGzip(name), std::string("0123456789\0\0ab", 14));

    file.open(ACCESS_READ);
    EXPECT_EQ(file.seek(3, OFFSET_BEGIN), 3);
    std::string got;
    file.read(got, 3);
    EXPECT_EQ(got, "345");
    EXPECT_EQ(file.seek(1, OFFSET_BEGIN), 1);  // backwards while reading is allowed
    file.read(got, 2);
    EXPECT_EQ(got, "12");
    EXPECT_EQ(fileErrorOf([&] { file.seek(0, OFFSET_END); }), FileException::FL_ERROR);
    // From position 3 this leads to -7. An impossible target gives FL_POSITION, an unsupported
    // kind of seek FL_ERROR.
    EXPECT_EQ(fileErrorOf([&] { file.seek(-10, OFFSET_CURRENT); }), FileException::FL_POSITION);
}

TEST(FileGZTest, AppendAddsMembersAfterTheOldBytes) {
    TestTempDir tmp;
    const std::string name = tmp / "a.in.gz";
    std::string old;
    for (int i = 0; i < 500; ++i) old += "old line " + std::to_string(i) + "\n";
    writeGzip(name, old);
    // The file is not reset between rounds, so later rounds append to one that already has several
    // members.
    for (short extra : {short(0), short(ACCESS_UNSAFE), short(ACCESS_NOLOCK)}) {
        SCOPED_TRACE(extra);
        const std::string packed = readFile(name);
        FileGZ file(name);
        file.open(ACCESS_WRITE | ACCESS_APPEND | extra);
        file.writeLine("appended " + std::to_string(extra));
        file.close();
        // The old compressed bytes stay unchanged in front, and the new line goes behind them.
        // Concatenated members decode as one text.
        EXPECT_EQ(readFile(name).compare(0, packed.size(), packed), 0);
        old += "appended " + std::to_string(extra) + "\n";
        bool ok = false;
        EXPECT_EQ(readGzip(name, &ok), old);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(fileExists(name + ".orig.copy"));
        EXPECT_FALSE(fileExists(name + ".tmp.orig.copy"));
        EXPECT_FALSE(fileExists(name + ".tmp"));
        EXPECT_FALSE(fileExists(name + ".lock"));
    }
    // Appending to a file that is not there yet creates it.
    FileGZ fresh(tmp / "fresh.gz");
    fresh.open(ACCESS_WRITE | ACCESS_APPEND);
    fresh.writeLine("only");
    fresh.close();
    EXPECT_EQ(readGzip(tmp / "fresh.gz"), "only\n");
}

TEST(FileGZTest, AppendToDamagedFileKeepsIt) {
    TestTempDir tmp;
    const std::string name = tmp / "d.gz";
    std::string text(50000, 'q');
    writeGzip(name, text);
    std::string packed = readFile(name);
    std::string truncated = packed.substr(0, packed.size() / 2);
    // Half a stream has no member boundary to append at, so text added behind it could not be
    // decoded. The open must refuse and leave the damaged bytes as they are.
    for (short extra : {short(0), short(ACCESS_UNSAFE)}) {
        writeFile(name, truncated);
        FileGZ file(name);
        EXPECT_EQ(fileErrorOf([&] { file.open(ACCESS_WRITE | ACCESS_APPEND | extra); }),
                  FileException::FL_CANNOT_OPEN);
        EXPECT_EQ(readFile(name), truncated);
        EXPECT_FALSE(fileExists(name + ".orig.copy"));
        EXPECT_FALSE(fileExists(name + ".tmp.orig.copy"));
        EXPECT_FALSE(fileExists(name + ".tmp"));
        EXPECT_FALSE(fileExists(name + ".lock"));
    }
}

TEST(FileGZTest, AbortAndFailedOpenKeepThePreviousContent) {
    TestTempDir tmp;
    const std::string name = tmp / "k.gz";
    writeGzip(name, "precious\n");
    std::string packed = readFile(name);
    FileGZ file(name);
    file.open(ACCESS_WRITE);
    file.writeLine("garbage");
    // The line just written must not show under the real name before close.
    EXPECT_EQ(readFile(name), packed);
    file.abort();
    EXPECT_EQ(readFile(name), packed);
    EXPECT_FALSE(fileExists(name + ".tmp"));
    EXPECT_FALSE(fileExists(name + ".lock"));

    FileGZ fresh(tmp / "fresh.gz");
    fresh.open(ACCESS_WRITE);
    fresh.writeLine("x");
    fresh.abort();
    EXPECT_FALSE(fileExists(tmp / "fresh.gz"));

    // Failed opening: the temporary name is a directory that cannot be replaced.
    ASSERT_EQ(::mkdir((name + ".tmp").c_str(), 0755), 0);
    // The file inside makes the directory non-empty, so it cannot be removed to make room for the
    // temporary file.
    writeFile(name + ".tmp/inside", "");
    EXPECT_EQ(fileErrorOf([&] { file.open(ACCESS_WRITE); }), FileException::FL_CANNOT_COPY);
    EXPECT_EQ(readFile(name), packed);
    EXPECT_FALSE(fileExists(name + ".lock"));
}

TEST(FileGZTest, FailedWriteLeavesThePreviousContent) {
    TestTempDir tmp;
    const std::string name = tmp / "w.gz";
    writeGzip(name, "old content\n");
    std::string packed = readFile(name);
    std::string noise;
    unsigned state = 12345;
    // Several blocks of the compressor: the write fails when the failed block is known by
    // then (blocks wait in a queue), the close always.
    for (int i = 0; i < 4000000; ++i) {
        // The fixed seed repeats the same noise in each run. The top byte is used because the low
        // bits of such a generator cycle quickly, and repeating data could compress below the
        // limit.
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    // The size limit goes into a child process, as an ordinary process cannot raise a lowered hard
    // limit again. The verdict travels in the exit status, and _exit skips destructors, so the
    // child's copy of tmp is not destroyed.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Four million noise bytes compress to far more than 8192. With SIGXFSZ ignored, writing
        // past the limit returns an error instead of killing the child.
        struct rlimit rl = {8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        FileGZ file(name);
        file.open(ACCESS_WRITE);
        int writeCode = fileErrorOf([&] { file.write(noise); });
        int closeCode = fileErrorOf([&] { file.close(); });
        const bool writeOk = writeCode == -1 || writeCode == FileException::FL_WRITE;
        ::_exit(writeOk && closeCode == FileException::FL_CANNOT_CLOSE ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(name), packed);
    EXPECT_FALSE(fileExists(name + ".tmp"));
    EXPECT_FALSE(fileExists(name + ".lock"));
}

}  // namespace
}  // namespace Quelto

namespace Quelto {
namespace {

TEST(FileGZTest, PipesAndDirectoriesAreRefusedWithoutWaiting) {
    testutil::TestTempDir tmp;
    ASSERT_EQ(::mkfifo((tmp / "pipe.gz").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((tmp / "pipe.in").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((tmp / "dir.gz").c_str(), 0755), 0);
    struct Case {
        std::string name;
        int type;
    };
    for (const Case& c : {Case{"pipe.gz", 1}, Case{"pipe.in", 0}, Case{"dir.gz", 1}}) {
        // Opening a pipe for reading normally waits for a writer, and none comes here. If choosing
        // the type or opening waited, the test would hang rather than fail.
        SmartPointer<FileBase> file = FileFactory::get(tmp / c.name);
        EXPECT_EQ(file->getType(), c.type) << c.name;
        EXPECT_EQ(fileErrorOf([&] { file->open(ACCESS_READ); }), FileException::FL_CANNOT_OPEN)
            << c.name;
    }
}

}  // namespace
}  // namespace Quelto
