// NodePool: memory for the nodes of node-based containers (std::list, std::map) that hold
// millions of small elements. Nodes of one size are cut from 64 KiB blocks and a freed node
// goes on a free list, from which the next node of that size is taken; so a node costs its
// own size, with no per-allocation header, and a container that is emptied and filled again
// reuses the same memory. Blocks are kept for the life of the process: the peak of live nodes
// stays allocated, and is reused by every later container of the same node type.
//
// PooledAllocator<T> is a stateless standard allocator over one NodePool per node type:
// single objects come from the pool, arrays from operator new. Any two allocators compare
// equal, so containers swap and splice as with std::allocator. Not thread safe, like Name:
// every container using it lives on one thread at a time.
//
// Under AddressSanitizer a node on the free list is poisoned, so a use after erase is still
// reported.
#ifndef QUELTO_NODEPOOL_H
#define QUELTO_NODEPOOL_H

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace Quelto {

class NodePool {
  public:
    // Nodes of nodeSize bytes (rounded up to hold a pointer and to the pointer's alignment),
    // aligned for any type whose alignment is at most that of operator new.
    explicit NodePool(std::size_t nodeSize);
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool();

    // A node; throws std::bad_alloc when no block can be had.
    void* take();
    // Returns a node that take() gave out.
    void give(void* node);

    std::size_t nodeSize() const { return size; }
    // Bytes of the blocks held.
    std::size_t heldBytes() const { return held; }

    static const std::size_t BlockBytes = 64 * 1024;

  private:
    struct Free {
        Free* next;
    };

    std::size_t size;
    Free* free = nullptr;
    char* next = nullptr;  // the unused rest of the newest block
    char* end = nullptr;
    std::size_t held = 0;
    std::vector<std::unique_ptr<char[]>> blocks;
};

template <class T>
class PooledAllocator {
  public:
    typedef T value_type;

    PooledAllocator() noexcept {}
    template <class U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}  // NOLINT

    T* allocate(std::size_t n) {
        if (n == 1) return static_cast<T*>(pool().take());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        if (n == 1)
            pool().give(p);
        else
            std::allocator<T>().deallocate(p, n);
    }

    // The pool of T's nodes, made on first use and kept for the life of the process.
    static NodePool& pool() {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned node");
        static NodePool* nodes = new NodePool(sizeof(T));
        return *nodes;
    }

    template <class U>
    friend bool operator==(const PooledAllocator&, const PooledAllocator<U>&) {
        return true;
    }
    template <class U>
    friend bool operator!=(const PooledAllocator&, const PooledAllocator<U>&) {
        return false;
    }
};

}  // namespace Quelto

#endif
