/*
 * Hands out nodes of one size, first from the list of returned nodes, then from the rest of the
 * newest block, then from a new block. The list's links lie in the returned nodes themselves.
 * Under AddressSanitizer a node is unpoisoned before its link is read.
 */
#include "Tools/NodePool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUELTO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUELTO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QUELTO_POISON(p, n) ((void)(p), (void)(n))
#define QUELTO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Quelto {

namespace {

// With 8-byte pointers, 1 becomes 8 and 100 becomes 104.
std::size_t roundedSize(std::size_t n) {
    const std::size_t align = alignof(void*);
    if (n < sizeof(void*)) n = sizeof(void*);
    return (n + align - 1) / align * align;
}

}  // namespace

NodePool::NodePool(std::size_t nodeSize) : size(roundedSize(nodeSize)) {}

NodePool::~NodePool() {
    // The blocks go back whole; the nodes in them are no longer anybody's.
    for (const std::unique_ptr<char[]>& block : blocks) {
        (void)block;
        QUELTO_UNPOISON(block.get(), BlockBytes < size ? size : BlockBytes);
    }
}

void* NodePool::take() {
    if (free) {
        Free* node = free;
        QUELTO_UNPOISON(node, size);
        free = node->next;
        return node;
    }
    // A remainder shorter than one node is left unused; before the first block it is zero.
    if (static_cast<std::size_t>(end - next) < size) {
        const std::size_t bytes = size > BlockBytes ? size : BlockBytes;
        blocks.emplace_back(new char[bytes]);
        next = blocks.back().get();
        end = next + bytes;
        held += bytes;
        QUELTO_POISON(next, bytes);
    }
    void* node = next;
    next += size;
    QUELTO_UNPOISON(node, size);
    return node;
}

void NodePool::give(void* node) {
    if (!node) return;
    Free* f = static_cast<Free*>(node);
    f->next = free;
    free = f;
    // Comes last, as the link must be written first.
    QUELTO_POISON(node, size);
}

}  // namespace Quelto
