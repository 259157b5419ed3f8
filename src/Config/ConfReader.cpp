/*
 * Reads configuration text into a tree of DOMNode objects and answers typed lookups by dotted
 * path. The public buildDOM() and add2DOM() take the process-wide lock and hand a Tokenizer to the
 * private buildDOM(), which is a state machine over the tokens. The getters go through getType(),
 * which finds the node, compares its type, expands ${...} references and returns a code; they then
 * convert the text. Lookups take no lock, so a tree must not be rebuilt or extended while another
 * thread reads it.
 */
#include "Config/ConfReader.h"

#include <pthread.h>

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "Config/ConfSearcher.h"
#include "Config/Tokenizer.h"
#include "Exception/ConfigException.h"
#include "Exception/FileException.h"
#include "Exception/TimeException.h"
#include "File/FilePlain.h"
#include "File/FileUtils.h"
#include "Time/DateTime.h"
#include "Time/TimeSpan.h"
#include "Tools/StringTools.h"

namespace Quelto {

namespace {

// The process-wide exclusive-access guard held while a file is read and parsed.
pthread_mutex_t Monopoly = PTHREAD_MUTEX_INITIALIZER;

// Locking can fail, so callers must test isLocked() before doing any work; the destructor unlocks
// only what was locked. The mutex is not recursive, so code holding it must not call the public
// buildDOM() or add2DOM().
class MonopolyLock {
  public:
    MonopolyLock() : locked(pthread_mutex_lock(&Monopoly) == 0) {}
    ~MonopolyLock() {
        if (locked) pthread_mutex_unlock(&Monopoly);
    }
    MonopolyLock(const MonopolyLock&) = delete;
    MonopolyLock& operator=(const MonopolyLock&) = delete;
    bool isLocked() const { return locked; }

  private:
    bool locked;
};

// Turns a failed allocation into a ConfigException, so that buildDOM() handles it in the same
// place as a syntax error.
DOMNode* newNode(const std::string& name) {
    DOMNode* node = new (std::nothrow) DOMNode(name);
    if (!node) throw ConfigException(ConfigException::CF_MEM, "", __FILE__, __LINE__);
    return node;
}

// Decimal conversions as atol/atoi/atof read them, but defined for every input: values
// beyond the range of long saturate instead of being undefined.
long toLong(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }
// Reads the longest numeric start of the text: "2.5x" gives 2.5, and text without a number gives
// 0.
double toDouble(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

void ConfReader::debug(int level, const std::string& text) const {
    if (log && log->wants(level)) log->debug(level, text);
}

// Lets a caller skip building a message. Arguments of debug() are put together before it can test
// the level, which would cost time on every lookup.
bool ConfReader::wants(int level) const { return log && log->wants(level); }

void ConfReader::error(unsigned int number, const std::vector<std::string>& parameters) const {
    if (log) log->error(number, parameters);
}

ConfReader::ConfReader(std::shared_ptr<const ConfLog> log)
    : log(std::move(log)) {
    debug(1, "ConfReader: Created.");
}

ConfReader::~ConfReader() {
    root.reset();
    debug(1, "ConfReader: Destroyed.");
}

// Replaces the tree with the contents of `file`. A file that cannot be read leaves the old tree in
// place, whereas after a syntax error the new tree remains with the top-level objects completed
// before the error.
bool ConfReader::buildDOM(const std::string& file) {
    debug(2, "ConfReader: Building DOM tree from file \"" + file + "\"...");
    MonopolyLock guard;
    if (!guard.isLocked()) {
        error(15, {file});
        return false;
    }

    lastProblem.clear();
    std::string text;
    try {
        FilePlain input(file);
        input.open(ACCESS_READ);
        const unsigned long size = input.getFileSize();
        // An empty file is not an error: it is parsed as empty text and gives a root without
        // children.
        if (size > 0) input.read(text, size);
        input.close();
    } catch (FileException& e) {
        QUELTO_LOCATION(e);
        // lastProblem is filled in both modes; in strict mode the numbered error is left out.
        lastProblem = "cannot be read (error " + e.getDetailedCode() + ")";
        if (!strict) error(1, {file, e.getDetailedCode()});
        debug(1, "ConfReader: " + e.getDetailedMessage());
        return false;
    } catch (...) {
        lastProblem = "cannot be read";
        if (!strict) error(1, {file, "Unknown"});
        debug(1, "ConfReader: Unknown error while building DOM tree from file \"" + file + "\".");
        return false;
    }

    // Only now, with the text in memory, is the old tree given up. Node pointers from earlier
    // findObject() calls are invalid from here on.
    root.reset();
    ConfSearcher searcher;
    // Declared outside the try block so that the handlers can still ask it for the line number.
    Tokenizer tokenizer(text, searcher);
    try {
        root.reset(newNode("Root"));
        buildDOM(tokenizer, root.get());
    } catch (ConfigException& e) {
        QUELTO_LOCATION(e);
        lastProblem = "line " + std::to_string(tokenizer.getLine()) + ": " +
                      (e.getDescription().empty() ? std::string("syntax error") : e.getDescription());
        if (!strict) error(2, {file, e.getDetailedCode()});
        debug(1, "ConfReader: " + e.getDetailedMessage() + ", line " +
                     std::to_string(tokenizer.getLine()) + ".");
        return false;
    } catch (...) {
        lastProblem = "line " + std::to_string(tokenizer.getLine()) + ": syntax error";
        if (!strict) error(2, {file, "Unknown"});
        debug(1, "ConfReader: Unknown, line " + std::to_string(tokenizer.getLine()) + ".");
        return false;
    }
    debug(2, "ConfReader: DOM tree built.");
    return true;
}

// Parses `text` and puts its objects under `object`, or under the root when `object` is empty. A
// missing tree is created first, so this also works before any buildDOM(). Failures show only as
// false and in the debug log, except a failed lock, which is reported as an error; lastProblem is
// not touched.
bool ConfReader::add2DOM(const std::string& object, const std::string& text) {
    MonopolyLock guard;
    if (!guard.isLocked()) {
        error(15, {object});
        return false;
    }
    try {
        if (!root) root.reset(newNode("Root"));
        DOMNode* target = object.empty() ? root.get() : findObject(object);
        if (!target) {
            debug(1, "ConfReader: Object \"" + object + "\" not found.");
            return false;
        }
        // Parse into a scratch node first so that a syntax error adds nothing.
        DOMNode scratch("Root");
        ConfSearcher searcher;
        Tokenizer tokenizer(text, searcher);
        // The inner handler exists for the line number, as the tokenizer is gone by the time the
        // outer one runs.
        try {
            buildDOM(tokenizer, &scratch);
        } catch (ConfigException& e) {
            QUELTO_LOCATION(e);
            debug(1, "ConfReader: " + e.getDetailedMessage() + ", line " +
                         std::to_string(tokenizer.getLine()) + ".");
            return false;
        }
        // The children must leave `scratch` before it is destroyed at the end of this block.
        target->addChild(scratch.releaseChildren());
    } catch (...) {
        debug(1, "ConfReader: Unknown error while adding to object \"" + object + "\".");
        return false;
    }
    debug(2, "ConfReader: Added \"" + text + "\" to object \"" + object + "\".");
    return true;
}

// Each object reads as name ( type ) = value { children }, where the type may be left out. For the
// tokens a ( Integer ) = 5 { } the state runs from 0 to 6, "{" pushes a frame for the children,
// and "}" pops it and attaches a to its parent. Until then the frame owns the node, so an
// exception frees all unfinished objects.
bool ConfReader::buildDOM(Tokenizer& tokenizer, DOMNode* parent) {
    // One frame per open block: the block's parent node, the object being read in it and
    // the state of that object. An explicit stack keeps deeply nested input off the call
    // stack. A frame whose object reached "{" waits below the frame of its children.
    struct Frame {
        DOMNode* parent;
        std::unique_ptr<DOMNode> node;
        int state;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{parent, nullptr, 0});

    // `said` goes to the debug log, `expected` into the exception (problem() shows it).
    auto syntaxError = [this](const char* said, const std::string& expected) {
        if (said) debug(1, said);
        return ConfigException(ConfigException::CF_CONF, expected, __FILE__, __LINE__);
    };
    // A finished block: its object joins the parent of the frame below, which reads on.
    auto closeBlock = [&stack]() {
        // The popped frame may hold a half-read object, which is freed with it. Needs at least two
        // frames, as the one below receives the finished block.
        stack.pop_back();
        Frame& outer = stack.back();
        outer.parent->addChild(outer.node.release());
        outer.state = 0;
    };

    Token token;
    for (;;) {
        // Separators and line feeds are passed over between all tokens, so an object may be spread
        // over several lines.
        bool more = tokenizer.nextToken(token);
        while (more && (!token.isToken || token.text == "\n")) more = tokenizer.nextToken(token);
        if (!more) {
            // Only the top frame is tested, because the frames below wait in state 6 while their
            // blocks are open.
            if (strict && stack.back().state != 0)
                throw syntaxError(nullptr, "object \"" + stack.back().node->getName() +
                                  "\" is incomplete at the end of the file");
            // The top frame belongs to the children, so the name of the unclosed block is in the
            // frame below it.
            if (strict && stack.size() > 1)
                throw syntaxError(nullptr, "expected '}' closing block \"" +
                                  stack[stack.size() - 2].node->getName() +
                                  "\" before the end of the file");
            // End of text: the object being read is dropped, every open block is accepted.
            while (stack.size() > 1) closeBlock();
            return true;
        }
        Frame& frame = stack.back();
        switch (frame.state) {
            case 0:
                // "}" closes a block only here, between objects; any other token in this state is
                // taken as a name. Without strict, a "}" at the top level ends the parse, and both
                // callers keep what was read so far.
                if (token.text == "}") {
                    if (stack.size() == 1) {
                        if (strict) throw syntaxError(nullptr, "'}' without an open block");
                        return false;
                    }
                    closeBlock();
                    break;
                }
                frame.node.reset(newNode(token.text));
                frame.state = 1;
                break;
            case 1:
                if (token.text != "(") throw syntaxError("ConfReader: Missing '('.", "expected '(' after \"" + frame.node->getName() + "\"");
                frame.state = 2;
                break;
            case 2:
                // With "()" the type stays empty and getType() later answers 1, but "=" and a
                // value must still follow.
                if (token.text == ")") {
                    frame.state = 4;
                } else {
                    frame.node->setValueType(token.text);
                    frame.state = 3;
                }
                break;
            case 3:
                if (token.text != ")") throw syntaxError("ConfReader: Missing ')'.", "expected ')'");
                frame.state = 4;
                break;
            case 4:
                if (token.text != "=") throw syntaxError("ConfReader: Missing '='.", "expected '='");
                frame.state = 5;
                break;
            case 5: {
                std::string value = token.text;
                StringTools::unQuote(value);
                // An empty value is not stored, so the node keeps the one it was created with.
                if (!value.empty()) frame.node->setValue(value);
                frame.state = 6;
                break;
            }
            // State 6: even an object without children needs its "{" and "}", because closing the
            // block is what attaches it.
            default:
                if (token.text != "{") throw syntaxError("ConfReader: Missing '{'.", "expected '{' or the next object, found \"" + token.text + "\"");
                {
                    // push_back() may move the frames, so `frame` must not be used after it. The
                    // node itself does not move, as the frame only holds a pointer to it.
                    DOMNode* node = frame.node.get();
                    stack.push_back(Frame{node, nullptr, 0});
                }
                break;
        }
    }
}

// Walks down one name per level, starting below the root, and takes the first child with a
// matching name. It does not go back: if two siblings are called a, "a.b" is searched in the first
// one only. An empty path gives null, and the tree keeps ownership of the node.
DOMNode* ConfReader::findObject(const std::string& path) const {
    if (path.empty() || !root) return nullptr;
    std::string rest = path;
    DOMNode* level = root.get();
    for (;;) {
        const std::string name = StringTools::split(rest, '.');
        DOMNode* node = level->getFirstChild();
        while (node && node->getName() != name) node = node->getNextSibling();
        if (!node || rest.empty()) return node;
        level = node;
    }
}

// Appends to `names` without clearing it. An object without children gives true and adds nothing.
bool ConfReader::getSubObjects(const std::string& path, std::list<std::string>& names) const {
    const DOMNode* node = findObject(path);
    if (!node) return false;
    for (const DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling())
        names.push_back(child->getName());
    return true;
}

bool ConfReader::verify(const std::string& path) const { return findObject(path) != nullptr; }

// Returns 0 on success, 1 when the object or a referenced one has no type, 2 when either is not
// found, 3 for another type, and 6 for an unclosed reference or too many of them. `value` is
// written only on success. Codes 4 and 5 are added by getBool() and convertTime().
int ConfReader::getType(const std::string& path, const std::string& type,
                        std::string& value) const {
    if (wants(5)) debug(5, "ConfReader: Getting " + type + " " + path + "...");
    const DOMNode* node = findObject(path);
    if (!node) {
        debug(5, "ConfReader: Not found.");
        return 2;
    }
    if (node->getValueType().empty()) {
        debug(5, "ConfReader: Found, but has no value.");
        return 1;
    }
    if (node->getValueType() != type) {
        debug(1, "ConfReader: Found, but type is \"" + node->getValueType() + "\", not \"" + type +
                     "\".");
        return 3;
    }
    std::string result = node->getValue();
    if (wants(5)) debug(5, "ConfReader: Got raw value \"" + result + "\".");

    int substitutions = 0;
    // The search starts from the beginning after each replacement, so references inside inserted
    // text are expanded too. With r holding "ab", "${r}/c" has start 0 and end 3, and replacing
    // those four characters gives "ab/c".
    for (std::string::size_type start; (start = result.find("${")) != std::string::npos;) {
        const std::string::size_type end = result.find('}', start + 2);
        if (end == std::string::npos) {
            error(3, {path});
            return 6;
        }
        // Tested only when a further reference is found, so a value with exactly MaxSubstitutions
        // of them still succeeds.
        if (substitutions == MaxSubstitutions) {
            // A value that keeps producing references refers to itself.
            error(3, {path});
            debug(1, "ConfReader: More than " + std::to_string(MaxSubstitutions) +
                         " references inside value.");
            return 6;
        }
        // The referenced object may be of any type; only the object asked for has to match `type`.
        const std::string reference = result.substr(start + 2, end - start - 2);
        const DOMNode* target = findObject(reference);
        if (!target) {
            debug(1, "ConfReader: Found, but reference inside value was not.");
            return 2;
        }
        if (target->getValueType().empty()) {
            debug(1, "ConfReader: Found, but reference inside value didn't have a value.");
            return 1;
        }
        std::string replacement = target->getValue();
        // A referenced directory does not pass through the final DirName step below, so it is
        // completed here before it is inserted.
        if (target->getValueType() == "DirName") FileUtils::completeDirName(replacement);
        if (wants(5))
            debug(5, "ConfReader: Reference \"" + reference + "\" = \"" + replacement + "\".");
        result.replace(start, end - start + 1, replacement);
        ++substitutions;
    }

    // An empty directory stays empty, so that callers such as ArchiveConfig can recognise it.
    if (type == "DirName" && !result.empty()) {
        FileUtils::correctSeparation(result);
        FileUtils::completeDirName(result);
    } else if (type == "FileName") {
        FileUtils::correctSeparation(result);
    }
    if (wants(5)) debug(5, "ConfReader: Got final value \"" + result + "\".");
    value = result;
    return 0;
}

// Trimming and lower-casing come after the references are expanded and so apply to inserted text
// as well.
int ConfReader::getString(const std::string& path, std::string& value, bool trim,
                          bool lower) const {
    std::string text;
    const int rc = getType(path, "String", text);
    if (rc != 0) return rc;
    if (trim) StringTools::trim(text);
    if (lower) StringTools::makeLower(text);
    value = text;
    return 0;
}

// The comparison is exact: "True" or "1" gives code 4 and leaves `value` as it was.
int ConfReader::getBool(const std::string& path, bool& value) const {
    std::string text;
    const int rc = getType(path, "Bool", text);
    if (rc != 0) return rc;
    if (text == "true") {
        value = true;
    } else if (text == "false") {
        value = false;
    } else {
        return 4;
    }
    return 0;
}

// Code 0 says that the object was found with the right type, not that its text is a clean number:
// "12x" gives 12 and "x" gives 0.
int ConfReader::getInteger(const std::string& path, long& value) const {
    std::string text;
    const int rc = getType(path, "Integer", text);
    if (rc == 0) value = toLong(text);
    return rc;
}

int ConfReader::getReal(const std::string& path, double& value) const {
    std::string text;
    const int rc = getType(path, "Real", text);
    if (rc == 0) value = toDouble(text);
    return rc;
}

int ConfReader::getDirName(const std::string& path, std::string& value) const {
    return getType(path, "DirName", value);
}

int ConfReader::getFileName(const std::string& path, std::string& value) const {
    return getType(path, "FileName", value);
}

namespace {

// Runs a text-to-time conversion; a failure of any kind gives code 5.
template <class T, class Convert>
int convertTime(int rc, const std::string& text, T& value, Convert convert) {
    // A failed lookup keeps its own code and the empty text is never converted.
    if (rc != 0) return rc;
    try {
        // Assigned only after the conversion has returned, so an exception leaves the caller's
        // value alone.
        value = convert(text);
    } catch (...) {
        return 5;
    }
    return 0;
}

}  // namespace

// The lookup is a statement of its own because `text` must be filled before convertTime() reads
// it; the other time getters do the same.
int ConfReader::getDateTime(const std::string& path, DateTimeT& value) const {
    std::string text;
    const int rc = getType(path, "DateTime", text);
    return convertTime(rc, text, value,
                       [](const std::string& s) { return DateTime::toDateTime(s); });
}

int ConfReader::getDate(const std::string& path, DateT& value) const {
    std::string text;
    const int rc = getType(path, "Date", text);
    return convertTime(rc, text, value, [](const std::string& s) { return DateTime::toDate(s); });
}

int ConfReader::getTime(const std::string& path, TimeT& value) const {
    std::string text;
    const int rc = getType(path, "Time", text);
    return convertTime(rc, text, value, [](const std::string& s) { return DateTime::toTime(s); });
}

int ConfReader::getTimeSpan(const std::string& path, SpanT& value) const {
    std::string text;
    const int rc = getType(path, "TimeSpan", text);
    return convertTime(rc, text, value,
                       [](const std::string& s) { return TimeSpan::toTimeSpan(s); });
}

int ConfReader::getNetworkAddress(const std::string& path, std::string& value) const {
    return getType(path, "NetworkAddress", value);
}

// The text is read as one decimal number, in the same way as in getInteger().
int ConfReader::getNetworkIP(const std::string& path, long& value) const {
    std::string text;
    const int rc = getType(path, "NetworkIP", text);
    if (rc == 0) value = toLong(text);
    return rc;
}

int ConfReader::getNetworkPort(const std::string& path, unsigned short& value) const {
    std::string text;
    const int rc = getType(path, "NetworkPort", text);
    // Keeps the low 16 bits, which is the number itself from 0 to 65535.
    if (rc == 0) value = static_cast<unsigned short>(static_cast<unsigned long>(toLong(text)));
    return rc;
}

}  // namespace Quelto
