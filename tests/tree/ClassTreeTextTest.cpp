#include "tree/ClassTreeText.h"
#include "store/QuerySets.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TreeNode Item(const std::string& name, std::int32_t id) {
    TreeNode n;
    n.name = name;
    n.kind = NodeKind::Item;
    n.itemId = id;
    return n;
}

TreeNode Class(const std::string& name, std::vector<TreeNode> children = {},
               NodeKind kind = NodeKind::Class) {
    TreeNode n;
    n.name = name;
    n.kind = kind;
    n.children = std::move(children);
    return n;
}

// The tree as an indented outline, for comparing parsed trees.
std::string Outline(const TreeNode& n, int depth = 0) {
    std::string out(static_cast<size_t>(depth * 2), ' ');
    out +=
        n.kind == NodeKind::Item ? "- " + n.name + " #" + std::to_string(n.itemId) : "+ " + n.name;
    out += '\n';
    for (const auto& c : n.children) {
        out += Outline(c, depth + 1);
    }
    return out;
}

} // namespace

TEST(ClassTreeText, TheDocumentedExampleByteForByte) {
    const TreeNode root =
        Class("Index Directory", {Class("Papers", {Item("Notes", 11)}), Item("Misc", 12)},
              NodeKind::Root);
    const std::string text =
        "(Index Directory\r\n(Papers\r\nNotes\r\n11\r\n)\r\nMisc\r\n12\r\n)\r\n";
    EXPECT_EQ(SerializeNode(root), text);

    const ParsedTree parsed = ParseClassTreeText(text);
    ASSERT_EQ(parsed.roots.size(), 1u);
    EXPECT_EQ(parsed.roots[0].kind, NodeKind::Root);
    EXPECT_EQ(SerializeNode(parsed.roots[0]), text);
    EXPECT_EQ(parsed.nextItemId, 13);
}

TEST(ClassTreeText, EmptyClassesAndEmptyNamesRoundTrip) {
    const TreeNode root =
        Class("", {Class("Empty"), Class("", {Item("", 15), Item("", 16)}), Item("x", -3)},
              NodeKind::Root);
    const std::string text = SerializeNode(root);
    EXPECT_EQ(text.substr(0, 17), "(\r\n(Empty\r\n)\r\n(\r\n");
    const ParsedTree parsed = ParseClassTreeText(text);
    ASSERT_EQ(parsed.roots.size(), 1u);
    EXPECT_EQ(SerializeNode(parsed.roots[0]), text);
    EXPECT_EQ(Outline(parsed.roots[0]), Outline(root));
}

TEST(ClassTreeText, NextItemIdRisesPastEveryStoredId) {
    struct Case {
        std::string ids;
        std::int32_t next;
    };
    const Case cases[] = {
        {"", 10},
        {"7", 10},  // the next new item gets 11
        {"40", 41}, // … and 42
        {"12\r\nx\r\n3", 13},
        {"abc", 10}, // no digits reads as 0
        {"-1", 0},   // compared as unsigned, so -1 is the largest
        {"2147483647", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        std::string text = "(Root\r\n";
        size_t start = 0;
        for (;;) {
            const size_t end = c.ids.find("\r\n", start);
            const std::string id =
                c.ids.substr(start, end == std::string::npos ? end : end - start);
            if (c.ids.empty()) {
                break;
            }
            text += "item\r\n" + id + "\r\n";
            if (end == std::string::npos) {
                break;
            }
            start = end + 2;
        }
        text += ")\r\n";
        EXPECT_EQ(ParseClassTreeText(text).nextItemId, c.next) << c.ids;
    }
}

TEST(ClassTreeText, DamagedTextsLoadWhatIsSound) {
    struct Case {
        const char* name;
        std::string text;
        std::string outline;
    };
    const Case cases[] = {
        {"close before open", ")\r\n(Root\r\nA\r\n11\r\n)\r\n", "+ Root\n  - A #11\n"},
        {"unclosed classes", "(Root\r\n(C\r\nA\r\n11", "+ Root\n  + C\n    - A #11\n"},
        {"no final line end", "(Root\r\nA\r\n12\r\n)", "+ Root\n  - A #12\n"},
        {"missing id line", "(Root\r\nA", "+ Root\n  - A #0\n"},
        {"text after the root", "(Root\r\n)\r\n(Second\r\nB\r\n5\r\n)\r\n", "+ Root\n"},
        {"item before the root", "A\r\n11\r\n(Root\r\n)\r\n", "+ Root\n"},
        {"LF only", "(Root\n(C\n)\nA\n11\n)\n", "+ Root\n  + C\n  - A #11\n"},
        {"bytes that are not UTF-8", "(R\xFF\r\n\xC3(\r\n11\r\n)\r\n", "+ R\xFF\n  - \xC3( #11\n"},
    };
    for (const auto& c : cases) {
        const ParsedTree parsed = ParseClassTreeText(c.text);
        ASSERT_EQ(parsed.roots.size(), 1u) << c.name;
        EXPECT_EQ(Outline(parsed.roots[0]), c.outline) << c.name;
    }
    EXPECT_TRUE(ParseClassTreeText("").roots.empty());

    // A huge text: read whole, quickly enough, without recursion trouble.
    std::string deep = "(Root\r\n";
    for (int i = 0; i < 20000; ++i) {
        deep += "(c\r\n";
    }
    EXPECT_EQ(ParseClassTreeText(deep).roots.size(), 1u);
}

TEST(ClassTreeText, ReadLinesAsTheTreeDoes) {
    const std::string buffer = "ab\r\n\r\nc\rd\ne";
    size_t pos = 0;
    EXPECT_EQ(ReadTextLine(buffer.data(), buffer.size(), pos), "ab");
    EXPECT_EQ(ReadTextLine(buffer.data(), buffer.size(), pos), "");
    EXPECT_EQ(ReadTextLine(buffer.data(), buffer.size(), pos), "cd");
    EXPECT_EQ(ReadTextLine(buffer.data(), buffer.size(), pos), "e");
    EXPECT_EQ(pos, buffer.size());
    EXPECT_EQ(ReadTextLine(buffer.data(), buffer.size(), pos), "");
}

TEST(ClassTreeText, NewClassNamesAndStorableNames) {
    EXPECT_EQ(NewClassName({}), "New Class1");
    EXPECT_EQ(NewClassName({"New Class2", "Other", "New Class1"}), "New Class3");
    EXPECT_EQ(NewClassName({"new class1"}), "New Class1"); // letter case counts
    EXPECT_EQ(NewClassName({"New Class1 "}), "New Class1");

    EXPECT_TRUE(IsStorableName("(odd", NodeKind::Class));
    EXPECT_FALSE(IsStorableName("(odd", NodeKind::Item));
    EXPECT_FALSE(IsStorableName(")odd", NodeKind::Item));
    EXPECT_TRUE(IsStorableName("o(dd)", NodeKind::Item));
    EXPECT_FALSE(IsStorableName("two\nlines", NodeKind::Class));
    EXPECT_FALSE(IsStorableName("cr\r", NodeKind::Item));
    EXPECT_TRUE(IsStorableName("", NodeKind::Item));
}

TEST(ClassTreeText, StoredInTheLibraryFile) {
    TempDir dir;
    const std::string lib = dir / "FileInfo.fif";
    CopyTemplate("FileInfo1.fif", lib);
    std::string text = "unchanged";
    EXPECT_EQ(ReadClassTreeText(lib, text), TreeTextRead::NoRow);
    EXPECT_EQ(ReadClassTreeText(dir / "missing.fif", text), TreeTextRead::Failed);

    ASSERT_TRUE(WriteClassTreeText(lib, "(Index Directory\r\n)\r\n").Ok());
    ASSERT_TRUE(WriteClassTreeText(lib, "(Index Directory\r\nA\r\n11\r\n)\r\n").Ok());
    EXPECT_EQ(ReadClassTreeText(lib, text), TreeTextRead::Ok);
    EXPECT_EQ(text, "(Index Directory\r\nA\r\n11\r\n)\r\n");
    CItemDirSet set;
    set.SetLibraryPath(lib);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    ASSERT_EQ(set.OpenRows(), kStatusOk);
    ASSERT_EQ(set.MoveNext(), kStatusOk);
    EXPECT_EQ(set.m_record.nId, 0);
    EXPECT_NE(set.MoveNext(), kStatusOk); // one row only
}

// A damaged row that claims far more bytes than it holds gives what it holds, and does not
// reserve what it claims.
TEST(ClassTreeText, ASizeLargerThanTheStoredTextReadsWhatIsStored) {
    TempDir dir;
    const std::string lib = dir / "FileInfo.fif";
    CopyTemplate("FileInfo1.fif", lib);
    ASSERT_TRUE(WriteClassTreeText(lib, "(R\r\n)\r\n").Ok());
    ExecSql(lib, "UPDATE ItemDir SET nSize = 2147483647");
    std::string text;
    ASSERT_EQ(ReadClassTreeText(lib, text), TreeTextRead::Ok);
    EXPECT_EQ(text, "(R\r\n)\r\n");
    EXPECT_LT(text.capacity(), std::size_t(1) << 20);
    // A size smaller than the stored text cuts it there.
    ExecSql(lib, "UPDATE ItemDir SET nSize = 3");
    ASSERT_EQ(ReadClassTreeText(lib, text), TreeTextRead::Ok);
    EXPECT_EQ(text, "(R\r");
}

// Very deep nesting is parsed, written and destroyed without running out of stack.
TEST(ClassTreeText, DeepNestingRoundTrips) {
    constexpr int kDepth = 200000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) {
        text += "(c\r\n";
    }
    text += "leaf\r\n7\r\n";
    for (int i = 0; i < kDepth; ++i) {
        text += ")\r\n";
    }
    {
        const ParsedTree parsed = ParseClassTreeText(text);
        ASSERT_EQ(parsed.roots.size(), 1u);
        EXPECT_EQ(SerializeNode(parsed.roots[0]), text);
    }
}

TEST(ClassTreeText, ItemsOfEveryDepthAreListedAndNodesNever) {
    // Nested classes, an item whose id line is not a number, and lines after the root.
    const std::string text = "(Root\r\n(Work\r\n(Deep\r\nPlans\r\n12\r\n)\r\nNotes\r\n7x\r\n)\r\n"
                             "Top\r\n3\r\n)\r\nLate\r\nabc\r\n";
    const std::vector<TreeItemEntry> items = ListTreeItems(text);
    std::vector<std::pair<std::string, std::int32_t>> got;
    for (const TreeItemEntry& e : items) {
        got.emplace_back(e.name, e.itemId);
    }
    const std::vector<std::pair<std::string, std::int32_t>> want = {
        {"Plans", 12}, {"Notes", 7}, {"Top", 3}, {"Late", 0}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(ListTreeItems("").empty());
    EXPECT_TRUE(ListTreeItems("(Root\n)\n").empty());
}
