// A reference-counted owning pointer. Copies share one object and one count; the last
// holder to let go destroys the object. setNull() lets go for this holder only.
// kill() destroys the object at once for every holder: all copies that shared it see a
// null pointer from then on (isNull() is true, get() returns nullptr), and none of them
// destroys it again. The count is not thread-safe (the program is single-threaded).
#ifndef QUELTO_SMARTPOINTER_H
#define QUELTO_SMARTPOINTER_H

#include <cstddef>
#include <utility>

namespace Quelto {

template <class T>
class SmartPointer {
public:
    SmartPointer() : shared(nullptr) {}
    explicit SmartPointer(T* object) : shared(object ? new Shared{object, 1} : nullptr) {}
    SmartPointer(const SmartPointer& other) : shared(other.shared) {
        if (shared) ++shared->count;
    }
    SmartPointer& operator=(const SmartPointer& other) {
        if (shared != other.shared) {
            SmartPointer copy(other);
            std::swap(shared, copy.shared);
        }
        return *this;
    }
    SmartPointer& operator=(T* object) { return *this = SmartPointer(object); }
    ~SmartPointer() { release(); }

    // Exchanges the objects held, without touching any count.
    void swap(SmartPointer& other) { std::swap(shared, other.shared); }

    bool isNull() const { return !shared || !shared->object; }
    void setNull() {
        release();
        shared = nullptr;
    }
    // Destroys the object now for every holder (see the class comment).
    void kill() {
        if (shared && shared->object) {
            T* object = shared->object;
            shared->object = nullptr;
            delete object;
        }
    }

    T* get() const { return shared ? shared->object : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const SmartPointer& o) const { return get() == o.get(); }
    bool operator!=(const SmartPointer& o) const { return get() != o.get(); }

private:
    struct Shared {
        T* object;
        long count;
    };
// GCC 12 cannot see that the shared count keeps the block alive until the last holder
// lets go, and warns on every holder after the first when several are inlined together.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    void release() {
        Shared* s = shared;
        shared = nullptr;
        if (s && --s->count == 0) {
            delete s->object;
            delete s;
        }
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
    Shared* shared;
};

}  // namespace Quelto

#endif
