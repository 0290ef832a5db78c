#include "tree/ClassTreeText.h"

#include "settings/SettingsFile.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "store/WriteBatch.h"

#include <algorithm>

std::string ReadTextLine(const char* buffer, std::size_t length, std::size_t& position) {
    std::string line;
    while (position < length) {
        const char c = buffer[position++];
        if (c == '\n') {
            break;
        }
        if (c != '\r') {
            line.push_back(c);
        }
    }
    return line;
}

TreeNode::~TreeNode() {
    // Children are taken apart one level at a time, so that a tree tens of thousands of
    // levels deep does not take as many nested destructor calls.
    std::vector<TreeNode> pending = std::move(children);
    while (!pending.empty()) {
        TreeNode node = std::move(pending.back());
        pending.pop_back();
        for (TreeNode& child : node.children) {
            pending.push_back(std::move(child));
        }
        node.children.clear();
    }
}

std::string SerializeNode(const TreeNode& node) {
    // Depth first with a stack of its own: nesting is limited by memory, not by the stack.
    std::string out;
    struct Open {
        const TreeNode* node;
        std::size_t next;
    };
    std::vector<Open> open{{&node, 0}};
    out += '(';
    out += node.name;
    out += "\r\n";
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.node->children.size()) {
            out += ")\r\n";
            open.pop_back();
            continue;
        }
        const TreeNode& child = top.node->children[top.next++];
        if (child.kind == NodeKind::Item) {
            out += child.name;
            out += "\r\n";
            out += std::to_string(child.itemId);
            out += "\r\n";
        } else {
            out += '(';
            out += child.name;
            out += "\r\n";
            open.push_back({&child, 0});
        }
    }
    return out;
}

std::int32_t NextIdAfter(std::int32_t next, std::int32_t id) {
    if (static_cast<std::uint32_t>(next) <= static_cast<std::uint32_t>(id)) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
    }
    return next;
}

std::vector<TreeItemEntry> ListTreeItems(std::string_view text) {
    std::vector<TreeItemEntry> items;
    std::size_t position = 0;
    while (position < text.size()) {
        std::string line = ReadTextLine(text.data(), text.size(), position);
        if (!line.empty() && (line[0] == '(' || line[0] == ')')) {
            continue;
        }
        const std::string idLine = ReadTextLine(text.data(), text.size(), position);
        items.push_back({std::move(line), ParseLeadingInt(idLine)});
    }
    return items;
}

ParsedTree ParseClassTreeText(std::string_view text) {
    ParsedTree parsed;
    std::vector<TreeNode*> open; // the current parent is open.back()
    bool rootClosed = false;
    std::size_t position = 0;
    while (position < text.size() && !rootClosed) {
        std::string line = ReadTextLine(text.data(), text.size(), position);
        if (!line.empty() && line[0] == '(') {
            TreeNode node;
            node.name = line.substr(1);
            if (parsed.roots.empty()) {
                node.kind = NodeKind::Root;
                parsed.roots.push_back(std::move(node));
                open.push_back(&parsed.roots.back());
            } else if (!open.empty()) {
                node.kind = NodeKind::Class;
                open.back()->children.push_back(std::move(node));
                open.push_back(&open.back()->children.back());
            }
        } else if (!line.empty() && line[0] == ')') {
            if (!open.empty()) {
                open.pop_back();
                rootClosed = open.empty();
            }
        } else {
            const std::string idLine = ReadTextLine(text.data(), text.size(), position);
            if (open.empty()) {
                continue; // an item before the root has nowhere to go
            }
            TreeNode item;
            item.name = std::move(line);
            item.kind = NodeKind::Item;
            item.itemId = ParseLeadingInt(idLine);
            parsed.nextItemId = NextIdAfter(parsed.nextItemId, item.itemId);
            open.back()->children.push_back(std::move(item));
        }
    }
    return parsed;
}

std::string NewClassName(const std::vector<std::string>& childNames) {
    int n = 1;
    for (;;) {
        const std::string candidate = "New Class" + std::to_string(n);
        bool clash = false;
        for (const auto& name : childNames) {
            if (name == candidate) {
                clash = true;
                break;
            }
        }
        if (!clash) {
            return candidate;
        }
        ++n;
    }
}

bool IsStorableName(std::string_view name, NodeKind kind) {
    if (name.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    if (kind == NodeKind::Item && !name.empty() && (name[0] == '(' || name[0] == ')')) {
        return false;
    }
    return true;
}

TreeTextRead ReadClassTreeText(const std::string& libraryPath, std::string& text,
                               std::string* error) {
    CItemDirSet set;
    set.SetLibraryPath(libraryPath);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        if (error != nullptr) {
            *error = set.LastError();
        }
        return TreeTextRead::Failed;
    }
    const Status moved = set.MoveNext();
    if (Failed(moved)) {
        if (error != nullptr) {
            *error = set.LastError();
        }
        return TreeTextRead::Failed;
    }
    if (moved != kStatusOk) {
        return TreeTextRead::NoRow;
    }
    // nSize says how much to take, but only what is stored can be read: a damaged row
    // claiming gigabytes must not reserve them.
    const auto wanted = static_cast<std::size_t>(std::max<std::int32_t>(0, set.m_record.nSize));
    text.clear();
    char chunk[65536];
    while (set.m_record.chData != nullptr && text.size() < wanted) {
        const std::size_t ask = std::min(sizeof chunk, wanted - text.size());
        std::size_t got = 0;
        set.m_record.chData->Read(chunk, ask, &got);
        text.append(chunk, got);
        if (got < ask) {
            break;
        }
    }
    return TreeTextRead::Ok;
}

Outcome WriteClassTreeText(const std::string& libraryPath, const std::string& text) {
    CItemDirSet set;
    set.SetLibraryPath(libraryPath);
    std::optional<CWriteBatch> batch;
    if (Outcome opened = OpenRowsToWrite(set, batch); !opened.Ok()) {
        return opened;
    }
    const Status moved = set.MoveNext();
    if (Failed(moved)) {
        return Outcome::Failure(moved, set.LastError());
    }
    CMemoryStream stream;
    stream.Write(text.data(), text.size(), nullptr);
    set.m_record.chData = &stream;
    set.m_record.nSize = static_cast<std::int32_t>(text.size());
    Status status;
    if (moved == kStatusOk) {
        status = set.Update();
    } else {
        set.m_record.nId = 0;
        status = set.Insert();
    }
    if (status != kStatusOk) {
        return Outcome::Failure(status, set.LastError());
    }
    set.CloseRows();
    if (const Status committed = batch->Commit(); committed != kStatusOk) {
        return Outcome::Failure(committed, libraryPath + ": " + batch->LastError());
    }
    return Outcome::Success();
}
