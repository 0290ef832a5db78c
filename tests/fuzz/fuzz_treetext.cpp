// The class tree text: whatever bytes a library file holds, the tree read from them must
// write out as a text that reads back as the same tree and writes out the same again.
#include "FuzzSupport.h"
#include "tree/ClassTreeText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Compared without recursion: the parser accepts nesting as deep as the text allows, and
// the comparison must not be what runs out of stack.
bool SameTree(const TreeNode& a, const TreeNode& b) {
    std::vector<std::pair<const TreeNode*, const TreeNode*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x->name != y->name || x->kind != y->kind || x->itemId != y->itemId ||
            x->children.size() != y->children.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x->children.size(); ++i) {
            pending.emplace_back(&x->children[i], &y->children[i]);
        }
    }
    return true;
}

std::string SerializeAll(const ParsedTree& tree) {
    return tree.roots.empty() ? std::string() : SerializeNode(tree.roots.front());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedTree first = ParseClassTreeText(text);
    fuzz::Check(first.roots.size() <= 1, "more than one root");
    if (!first.roots.empty()) {
        fuzz::Check(first.roots.front().kind == NodeKind::Root, "the root is not of kind Root");
    }

    const std::string written = SerializeAll(first);
    const ParsedTree second = ParseClassTreeText(written);
    const std::string rewritten = SerializeAll(second);
    if (written != rewritten) {
        fuzz::PrintBytes("written", written);
        fuzz::PrintBytes("rewritten", rewritten);
        fuzz::Fail("the tree text changed on a second write");
    }
    fuzz::Check(second.roots.size() == first.roots.size(), "the root was lost on re-reading");
    if (!first.roots.empty()) {
        fuzz::Check(SameTree(first.roots.front(), second.roots.front()),
                    "the re-read tree differs from the tree written");
    }
    fuzz::Check(second.nextItemId == first.nextItemId, "the next item id changed on re-reading");
    return 0;
}
