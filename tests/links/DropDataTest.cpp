#include "links/DropData.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMimeData>

#include <memory>

TEST(DropData, UriListGivesLocalPathsAsBytes) {
    struct Case {
        const char* list;
        std::vector<std::string> paths;
        int refused;
    };
    const Case cases[] = {
        {"file:///home/ann/a.txt\r\nfile:///home/ann/b%20c.pdf\r\n",
         {"/home/ann/a.txt", "/home/ann/b c.pdf"},
         0},
        // Comments, blank lines and a last line without a break.
        {"# from the file manager\n\nfile:///x", {"/x"}, 0},
        // Names that are not UTF-8 stay the bytes they are.
        {"file:///tmp/caf%E9.txt", {std::string("/tmp/caf\xE9.txt")}, 0},
        // This computer by name, by localhost, and letter case of the scheme.
        {"file://ThisHost/a\nFILE://localhost/b\nfile:/c", {"/a", "/b", "/c"}, 0},
        // Other computers and other schemes are refused, and so is a path with a NUL.
        {"http://example.com/a.html\nfile://otherhost/a\nsmb://srv/share/x\nfile:///a%00b\n"
         "file:relative",
         {},
         5},
        // A query or a fragment is not part of the path; an escaped one is.
        {"file:///a/b%23c.txt#frag\nfile:///q?x=1", {"/a/b#c.txt", "/q"}, 0},
    };
    for (const Case& c : cases) {
        const DroppedPaths got = LocalPathsOfUriList(QByteArray(c.list), "thishost");
        EXPECT_EQ(got.paths, c.paths) << c.list;
        EXPECT_EQ(got.refused, c.refused) << c.list;
    }
}

TEST(DropData, ManyFilesComeThroughInOrder) {
    QByteArray list;
    for (int i = 0; i < 50000; ++i) {
        list += "file:///d/f" + QByteArray::number(i) + "\r\n";
    }
    const DroppedPaths got = LocalPathsOfUriList(list, "h");
    ASSERT_EQ(got.paths.size(), 50000u);
    EXPECT_EQ(got.paths.front(), "/d/f0");
    EXPECT_EQ(got.paths.back(), "/d/f49999");
}

TEST(DropData, LinkIdsComeBackOnlyFromThisProgram) {
    const std::unique_ptr<QMimeData> data(MakeLinkDragData({7, 3, 12}));
    EXPECT_EQ(LinkIdsOfDrag(data.get()), (std::vector<std::int32_t>{7, 3, 12}));

    QMimeData other; // the same format from another process: its ids mean nothing here
    other.setData(QString::fromLatin1(kLinkDragFormat), "1 7 3");
    EXPECT_FALSE(LinkIdsOfDrag(&other));
    QMimeData garbled;
    garbled.setData(QString::fromLatin1(kLinkDragFormat),
                    QByteArray::number(QCoreApplication::applicationPid()) + " 7 x");
    EXPECT_FALSE(LinkIdsOfDrag(&garbled));
    QMimeData text;
    text.setText(QStringLiteral("7"));
    EXPECT_FALSE(LinkIdsOfDrag(&text));
}
