#include "Config/DOMNode.h"

#include <vector>

namespace Quelto {

DOMNode::DOMNode() : firstChild(nullptr), nextSibling(nullptr), lastChild(nullptr) {}

DOMNode::DOMNode(const std::string& n)
    : name(n), firstChild(nullptr), nextSibling(nullptr), lastChild(nullptr) {}

DOMNode::DOMNode(const std::string& n, const std::string& t, const std::string& v)
    : name(n),
      valueType(t),
      value(v),
      firstChild(nullptr),
      nextSibling(nullptr),
      lastChild(nullptr) {}

DOMNode::~DOMNode() { clear(); }

void DOMNode::setValue(const std::string& s) {
    value.clear();
    value.reserve(s.size());
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        value += s[i];
        if (s[i] == '\\') ++i;  // the escaped character is dropped; the backslash stands for it
    }
}

void DOMNode::addChild(DOMNode* node) {
    if (!node) return;
    if (!firstChild) {
        firstChild = node;
    } else {
        DOMNode* last = lastChild ? lastChild : firstChild;
        while (last->nextSibling) last = last->nextSibling;
        last->nextSibling = node;
    }
    lastChild = node;
}

void DOMNode::addSibling(DOMNode* node) {
    if (!node) return;
    DOMNode* last = this;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = node;
}

DOMNode* DOMNode::releaseChildren() {
    DOMNode* first = firstChild;
    firstChild = nullptr;
    lastChild = nullptr;
    return first;
}

void DOMNode::clear() {
    // Detach everything below and after this node into a work list, then delete each node
    // only once its own links are detached, so no destructor ever recurses.
    std::vector<DOMNode*> pending;
    if (firstChild) pending.push_back(firstChild);
    if (nextSibling) pending.push_back(nextSibling);
    firstChild = nullptr;
    nextSibling = nullptr;
    lastChild = nullptr;
    while (!pending.empty()) {
        DOMNode* node = pending.back();
        pending.pop_back();
        if (node->firstChild) pending.push_back(node->firstChild);
        if (node->nextSibling) pending.push_back(node->nextSibling);
        node->firstChild = nullptr;
        node->nextSibling = nullptr;
        delete node;
    }
}

}  // namespace Quelto
