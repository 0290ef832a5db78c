#pragma once

#include "store/Outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The class tree as stored in a library file: one text of CR LF lines. A node (the root or a
// class) is "(" + name, then its children, then ")"; an item is its name line followed by
// its id line in decimal.

enum class NodeKind { None = -1, Root = 0, Class = 1, Item = 2 };

struct TreeNode {
    std::string name;
    NodeKind kind = NodeKind::Class;
    std::int32_t itemId = 0; // items only
    std::vector<TreeNode> children;

    TreeNode() = default;
    TreeNode(const TreeNode&) = default;
    TreeNode(TreeNode&&) noexcept = default;
    TreeNode& operator=(const TreeNode&) = default;
    TreeNode& operator=(TreeNode&&) noexcept = default;
    ~TreeNode(); // without recursion, whatever the depth
};

// The next line of buffer from position: bytes up to an LF or the end, every CR dropped; the
// LF is consumed. At the end of the buffer the line is empty.
std::string ReadTextLine(const char* buffer, std::size_t length, std::size_t& position);

// The text of a node and its subtree.
std::string SerializeNode(const TreeNode& node);

struct ParsedTree {
    std::vector<TreeNode> roots; // at most one; empty for an empty text
    std::int32_t nextItemId = 10;
};
// Reads as much of the text as is sound: a ")" with nothing open is ignored, lines after
// the root is closed are ignored, an item line outside any node is dropped, and nodes left
// open at the end are closed.
ParsedTree ParseClassTreeText(std::string_view text);

// The items named in a class tree text, in text order, whatever their depth: every line
// that opens or closes a node is passed over, any other line is an item's name and the
// line after it its id (a line that is not a number gives 0).
struct TreeItemEntry {
    std::string name;
    std::int32_t itemId = 0;
};
std::vector<TreeItemEntry> ListTreeItems(std::string_view text);

// Raises next past id, comparing as unsigned numbers.
std::int32_t NextIdAfter(std::int32_t next, std::int32_t id);

// "New Class" + the smallest n from 1 on that no child's name equals (exact bytes).
std::string NewClassName(const std::vector<std::string>& childNames);

// Whether name can be stored for a node of that kind: no line break in any name, and an
// item's name may not start with "(" or ")" (it would read back as a class or an end).
bool IsStorableName(std::string_view name, NodeKind kind);

// Reading and writing the text in a library file's ItemDir row. error, when given, receives
// what went wrong.
enum class TreeTextRead { Failed, NoRow, Ok };
TreeTextRead ReadClassTreeText(const std::string& libraryPath, std::string& text,
                               std::string* error = nullptr);
Outcome WriteClassTreeText(const std::string& libraryPath, const std::string& text);
