// One object of a configuration tree: a name, a declared type word (empty when none was
// given) and a value. A node owns its first child and its next sibling, and through them
// every node below it and after it; destroying a node (or clear()) releases all of them
// without recursion, so arbitrarily deep or long chains are safe. Nodes are not copyable.
#ifndef QUELTO_DOMNODE_H
#define QUELTO_DOMNODE_H

#include <string>

namespace Quelto {

class DOMNode {
  public:
    DOMNode();
    explicit DOMNode(const std::string& name);
    // Stores `value` as given (no backslash rule).
    DOMNode(const std::string& name, const std::string& valueType, const std::string& value);
    virtual ~DOMNode();

    DOMNode(const DOMNode&) = delete;
    DOMNode& operator=(const DOMNode&) = delete;

    const std::string& getName() const { return name; }
    const std::string& getValueType() const { return valueType; }
    const std::string& getValue() const { return value; }
    void setValueType(const std::string& s) { valueType = s; }
    // Stores `s` with every backslash and the character after it reduced to one backslash.
    void setValue(const std::string& s);

    // Takes ownership of `node` (and of its siblings) and appends it after the last child.
    void addChild(DOMNode* node);
    // Takes ownership of `node` and appends it at the end of this node's sibling chain.
    void addSibling(DOMNode* node);
    DOMNode* getFirstChild() const { return firstChild; }
    DOMNode* getNextSibling() const { return nextSibling; }

    // Detaches the children and returns the first of them (the others follow as its
    // siblings); the caller owns them from then on. Null when there are none.
    DOMNode* releaseChildren();

    // Deletes every child and every following sibling; both links become null.
    void clear();

  private:
    std::string name;
    std::string valueType;
    std::string value;
    DOMNode* firstChild;
    DOMNode* nextSibling;
    // Not owning: some child in the chain from firstChild, where addChild starts its walk to
    // the end, so appending many children stays linear.
    DOMNode* lastChild;
};

}  // namespace Quelto

#endif
