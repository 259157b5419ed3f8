// Name: an interned text. Equal texts share one stored copy, kept for the life of the
// process, so a Name is a single pointer: copying it allocates nothing and two Names are
// equal exactly when they point at the same copy. Meant for the small, much repeated
// vocabularies of an archive (feature, version, vendor, user and host names), whose events
// are counted in millions; stored texts are never released. Whether the text holds ";" is
// kept in the pointer's lowest bit (stored copies are aligned), so asking it touches no
// stored copy.
//
// A Name reads as a const std::string (conversion, str()), and is assigned from texts. Not
// thread safe: the table of stored texts is shared by the whole process.
#ifndef QUELTO_NAME_H
#define QUELTO_NAME_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace Quelto {

class Name {
  public:
    Name() : bits(tag(&emptyStored())) {}
    Name(const std::string& s) : bits(s.empty() ? tag(&emptyStored()) : intern(s)) {}  // NOLINT
    Name(const char* s) : Name(std::string(s)) {}                                   // NOLINT

    Name& operator=(const std::string& s) {
        bits = s.empty() ? tag(&emptyStored()) : intern(s);
        return *this;
    }
    Name& operator=(const char* s) { return *this = std::string(s); }

    operator const std::string&() const { return stored()->first; }  // NOLINT
    const std::string& str() const { return stored()->first; }
    // Only the empty text is never looked up, so asking touches no stored copy.
    bool empty() const { return stored() == &emptyStored(); }
    void clear() { bits = tag(&emptyStored()); }
    std::size_t size() const { return stored()->first.size(); }
    const char* c_str() const { return stored()->first.c_str(); }
    // The stored copy's address: the same for equal texts, so usable as a hash of the text.
    const void* id() const { return stored(); }
    // Whether the text holds ";" (the separator of keys and records), known from storing.
    bool holdsSemicolon() const { return (bits & 1u) != 0; }

    friend bool operator==(const Name& a, const Name& b) { return a.bits == b.bits; }
    friend bool operator!=(const Name& a, const Name& b) { return a.bits != b.bits; }
    friend bool operator==(const Name& a, const std::string& b) { return a.stored()->first == b; }
    friend bool operator!=(const Name& a, const std::string& b) { return a.stored()->first != b; }
    friend bool operator==(const std::string& a, const Name& b) { return a == b.stored()->first; }
    friend bool operator!=(const std::string& a, const Name& b) { return a != b.stored()->first; }
    friend bool operator==(const Name& a, const char* b) { return a.stored()->first == b; }
    friend bool operator!=(const Name& a, const char* b) { return a.stored()->first != b; }
    friend bool operator<(const Name& a, const Name& b) {
        return a.stored()->first < b.stored()->first;
    }

    friend std::string operator+(const Name& a, const std::string& b) {
        return a.stored()->first + b;
    }
    friend std::string operator+(const std::string& a, const Name& b) {
        return a + b.stored()->first;
    }
    friend std::string operator+(const Name& a, const char* b) { return a.stored()->first + b; }
    friend std::string operator+(const char* a, const Name& b) { return a + b.stored()->first; }
    friend std::string operator+(const Name& a, const Name& b) {
        return a.stored()->first + b.stored()->first;
    }
    friend std::ostream& operator<<(std::ostream& out, const Name& n) {
        return out << n.stored()->first;
    }

    // Starts fetching what naming this text will look at, so that a caller about to name
    // many texts (each seen seldom, as users are on a large site) can overlap the waits
    // for memory with other work. Changes nothing else.
    static void prefetch(const char* data, std::size_t n);

    // Starts fetching the stored copy (the text itself when it is short), for a walk that
    // knows whose texts it will read next. Always inlined, like every prefetch: the
    // compiler drops a call to a function that does nothing else.
    __attribute__((always_inline)) void prefetchText() const { __builtin_prefetch(stored()); }

    // Number of distinct texts stored so far.
    static std::size_t storedCount();

  private:
    // A stored copy: the text, and whether it holds ";".
    typedef std::pair<const std::string, bool> Stored;
    static const Stored& emptyStored() {
        static const Stored* empty = new Stored(std::string(), false);
        return *empty;
    }
    // The tagged address of s's copy, stored first when s is new.
    static std::uintptr_t intern(const std::string& s);
    static std::uintptr_t tag(const Stored* s) {
        return reinterpret_cast<std::uintptr_t>(s) | (s->second ? 1u : 0u);
    }
    const Stored* stored() const {
        return reinterpret_cast<const Stored*>(bits & ~static_cast<std::uintptr_t>(1));
    }

    std::uintptr_t bits;
};

}  // namespace Quelto

namespace std {
template <>
struct hash<Quelto::Name> {
    size_t operator()(const Quelto::Name& n) const { return hash<const void*>()(n.id()); }
};
}  // namespace std

#endif
