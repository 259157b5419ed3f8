// Reads configuration files in the object syntax
//     name ( type ) = value { children }
// into a tree of DOMNodes below a node named "Root", and answers typed look-ups by dotted
// path ("nesk.archive-dir"). "#", "//" and "/* */" comments count as white space.
//
// Contract: nothing here throws to the caller. buildDOM reports file and syntax errors
// through the reader's ConfLog (Configuration errors 1, 2, 15) and keeps every object completed before a syntax error;
// reading another file replaces the whole tree. Every look-up returns a result code and
// leaves its output argument untouched unless the code is 0:
//   0 success, 1 object (or a referenced object) declares no type, 2 object (or a referenced
//   object) not found, 3 declared type differs from the one asked for, 4 not a bool,
//   5 date, time or duration cannot be read, 6 a "${" without "}", or more than
//   MaxSubstitutions references resolved in one look-up (a reference cycle).
// A value may embed another object's value as "${path}"; the embedded value is taken raw,
// with a trailing separator ensured when that object is a DirName, and is itself searched
// for further references. Only the first object of a name is ever reached.
// buildDOM holds a process-wide mutex while it reads and parses; look-ups take no lock.
#ifndef QUELTO_CONFREADER_H
#define QUELTO_CONFREADER_H

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Config/ConfLog.h"
#include "Config/DOMNode.h"

namespace Quelto {

class Tokenizer;
struct DateTimeT;
struct DateT;
struct TimeT;
struct SpanT;

class ConfReader {
  public:
    // References resolved in one look-up before it gives up with code 6.
    static const int MaxSubstitutions = 64;

    // Reports through log (nothing is reported without one).
    explicit ConfReader(std::shared_ptr<const ConfLog> log = nullptr);
    virtual ~ConfReader();

    ConfReader(const ConfReader&) = delete;
    ConfReader& operator=(const ConfReader&) = delete;

    // Replaces the tree with the content of `file`. True when the whole file was read and
    // parsed without error; the tree is replaced (possibly partly filled) whenever the file
    // could be read.
    bool buildDOM(const std::string& file);
    // Strict reading (off by default): a file must parse to its end. An unclosed block, an
    // object cut off by the end of the text or a stray "}" is a syntax error, and buildDOM
    // leaves reporting to the caller through problem() instead of logging error 2.
    void setStrict(bool on) { strict = on; }
    // Why the last buildDOM(file) failed: "line N: expected ..." for a syntax error, the
    // file error code when the file could not be read; empty after a success.
    const std::string& problem() const { return lastProblem; }
    // Parses `text` as a sequence of objects and appends them as children of the object at
    // path `object` (the root itself when `object` is empty). False, with nothing added,
    // when the object does not exist or the text has a syntax error.
    bool add2DOM(const std::string& object, const std::string& text);

    // The first node along `path`, or null (also for an empty path or an empty tree).
    DOMNode* findObject(const std::string& path) const;
    // Appends the names of the object's children to `names`; false when it does not exist.
    bool getSubObjects(const std::string& path, std::list<std::string>& names) const;
    bool verify(const std::string& path) const;

    // The common look-up: checks the declared type and resolves references.
    int getType(const std::string& path, const std::string& type, std::string& value) const;

    int getString(const std::string& path, std::string& value, bool trim = false,
                  bool lower = false) const;
    int getBool(const std::string& path, bool& value) const;
    int getInteger(const std::string& path, long& value) const;
    int getReal(const std::string& path, double& value) const;
    int getDirName(const std::string& path, std::string& value) const;
    int getFileName(const std::string& path, std::string& value) const;
    int getDateTime(const std::string& path, DateTimeT& value) const;
    int getDate(const std::string& path, DateT& value) const;
    int getTime(const std::string& path, TimeT& value) const;
    int getTimeSpan(const std::string& path, SpanT& value) const;
    int getNetworkAddress(const std::string& path, std::string& value) const;
    int getNetworkIP(const std::string& path, long& value) const;
    int getNetworkPort(const std::string& path, unsigned short& value) const;

  private:
    // Parses objects from `tokenizer` into `parent` until the text ends (true) or the
    // closing brace of the block is met (false). Throws ConfigException on syntax errors.
    bool buildDOM(Tokenizer& tokenizer, DOMNode* parent);

    void debug(int level, const std::string& text) const;
    bool wants(int level) const;
    void error(unsigned int number, const std::vector<std::string>& parameters) const;

    std::unique_ptr<DOMNode> root;
    std::shared_ptr<const ConfLog> log;
    bool strict = false;
    std::string lastProblem;
};

}  // namespace Quelto

#endif
