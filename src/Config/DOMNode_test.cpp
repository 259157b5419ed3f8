#include "Config/DOMNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelto {
namespace {

TEST(DOMNode, SetValueKeepsOneBackslashForEachEscape) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"a\\nb", "a\\b"},   // backslash and "n" become one backslash
        {"a\\\\b", "a\\b"},  // an escaped backslash is one backslash
        {"C:\\\\temp\\\\", "C:\\temp\\"},
        {"end\\", "end\\"},      // a trailing backslash stays
        {"\\\"q\\\"", "\\q\\"},  // escaped quotes keep only the backslash
        {"", ""},
    };
    for (const auto& c : cases) {
        DOMNode node("n");
        node.setValue(c.in);
        EXPECT_EQ(node.getValue(), c.out) << c.in;
    }
}

TEST(DOMNode, ChildrenAndSiblingsAppendInOrder) {
    DOMNode parent("p");
    parent.addChild(new DOMNode("a", "String", "1"));
    parent.addChild(new DOMNode("b"));
    parent.getFirstChild()->addSibling(new DOMNode("c"));
    parent.addChild(new DOMNode("d"));
    std::vector<std::string> names;
    for (DOMNode* n = parent.getFirstChild(); n; n = n->getNextSibling())
        names.push_back(n->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(parent.getFirstChild()->getValueType(), "String");
    EXPECT_EQ(parent.getFirstChild()->getValue(), "1");

    parent.clear();
    EXPECT_EQ(parent.getFirstChild(), nullptr);
    parent.addChild(new DOMNode("e"));
    ASSERT_NE(parent.getFirstChild(), nullptr);
    EXPECT_EQ(parent.getFirstChild()->getName(), "e");
    EXPECT_EQ(parent.getFirstChild()->getNextSibling(), nullptr);
}

TEST(DOMNode, ReleasedChildrenBelongToTheCaller) {
    DOMNode parent("p");
    parent.addChild(new DOMNode("a"));
    parent.addChild(new DOMNode("b"));
    DOMNode other("o");
    other.addChild(parent.releaseChildren());
    EXPECT_EQ(parent.getFirstChild(), nullptr);
    ASSERT_NE(other.getFirstChild(), nullptr);
    EXPECT_EQ(other.getFirstChild()->getNextSibling()->getName(), "b");
    parent.addChild(new DOMNode("c"));  // the release also forgot the old last child
    EXPECT_EQ(parent.getFirstChild()->getName(), "c");
    EXPECT_EQ(parent.getFirstChild()->getNextSibling(), nullptr);
}

// Deep nesting and long sibling chains are destroyed without recursion (a recursive
// destructor would overflow the stack here) and built in linear time.
TEST(DOMNode, DeepAndLongChainsAreReleasedWithoutRecursion) {
    const int n = 300000;
    {
        DOMNode root("deep");
        DOMNode* node = &root;
        for (int i = 0; i < n; ++i) {
            DOMNode* child = new DOMNode("c");
            node->addChild(child);
            node = child;
        }
    }
    {
        DOMNode root("wide");
        for (int i = 0; i < n; ++i) root.addChild(new DOMNode("s"));
        int count = 0;
        for (DOMNode* s = root.getFirstChild(); s; s = s->getNextSibling()) ++count;
        EXPECT_EQ(count, n);
    }
}

}  // namespace
}  // namespace Quelto
