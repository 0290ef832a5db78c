// The bookmark list as the user works it: the bookmarks of the file at start, Add To
// Bookmark from the link list, jumping to a bookmarked link by the menu or a double click,
// deleting, bookmarks whose link or item is gone, the menu's enabling, and failed writes.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "commands/CommandTable.h"
#include "gui/GuiFixture.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "store/QuerySets.h"
#include "tree/BookmarkListCtrl.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/CoolTabCtrl.h"
#include "ui/FailureReport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>

#include <memory>

namespace {

// Index of the bookmark page in the main tab control. Tests compare GetActivePage against it and
// switch to it before checking anything drawn.
constexpr int kBookmarkTab = 3;
// Tree text for a root holding two items, A with id 20 and B with id 21, each line ended by CRLF.
// TreeItem(frame, 0) is therefore A, whose links are stored under item 20.
const std::string kTwoItems = "(Root\r\nA\r\n20\r\nB\r\n21\r\n)\r\n";

// Writes rows straight into the Book table before the window opens. Any failure ends the whole run
// through qFatal, so no test starts on a half-filled file.
void StoreBookmarks(const std::string& library, const std::vector<BookRecord>& bookmarks) {
    CBookSet set;
    set.SetLibraryPath(library);
    // The library is opened before its rows, and the || stops at the first step that fails.
    if (set.OpenLibrary() != kStatusOk || set.OpenRows() != kStatusOk) {
        qFatal("cannot open the bookmarks");
    }
    for (const BookRecord& b : bookmarks) {
        // Insert reads the row from m_record, so the record is overwritten for each bookmark in
        // turn.
        set.m_record = b;
        if (set.Insert() != kStatusOk) {
            qFatal("cannot store a bookmark");
        }
    }
}

// nDataId is the id of the bookmarked link and nClassId the id of the tree item it belongs to;
// other fields keep their defaults.
BookRecord Bookmark(std::int32_t id, const std::string& title, std::int32_t link,
                    std::int32_t item) {
    BookRecord b;
    b.nId = id;
    b.chTitle = title;
    b.nDataId = link;
    b.nClassId = item;
    return b;
}

// "id title link item" for each Book row of the file, in the table's order.
QStringList StoredBookmarks(const std::string& library) {
    CBookSet set;
    set.SetLibraryPath(library);
    QStringList rows;
    // A file that cannot be opened gives an empty list rather than stopping the test.
    if (set.OpenLibrary() == kStatusOk && set.OpenRows() == kStatusOk) {
        while (set.MoveNext() == kStatusOk) {
            const BookRecord& b = set.m_record;
            // Same layout as ListedBookmarks, so stored and listed rows compare directly:
            // Bookmark(2, "two", 21, 21) reads "2 two 21 21".
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(b.nId)
                        .arg(QString::fromStdString(b.chTitle))
                        .arg(b.nDataId)
                        .arg(b.nClassId);
        }
    }
    return rows;
}

// The same for the rows of the list: the row's id, its title and its hidden columns.
QStringList ListedBookmarks(CBookmarkListCtrl* list) {
    // The id comes from BookmarkIdOf. Column 0 gives the title, and columns 1 and 2 give the link
    // and item ids, which the widths test shows are hidden.
    QStringList rows;
    for (int r = 0; r < list->RowCount(); ++r) {
        const QTreeWidgetItem* row = list->topLevelItem(r);
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(list->BookmarkIdOf(r))
                    .arg(row->text(0), row->text(1), row->text(2));
    }
    return rows;
}

// The child at that index under the root. With kTwoItems, 0 is item A and 1 is item B.
QTreeWidgetItem* TreeItem(CMainFrame& frame, int child) {
    return frame.m_pClassTree->topLevelItem(0)->child(child);
}

void DoubleClickRow(CBookmarkListCtrl* list, int row) {
    // visualItemRect is in viewport coordinates, so the click is sent to the viewport, not the
    // list.
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Collects what would be shown to the user while it lives.
struct Told {
    // Each report is kept as sentence and detail joined by one space, so tests can search both
    // with contains.
    QStringList messages;
    Told() {
        SetFailureSink([this](const QString& sentence, const QString& detail) {
            messages << sentence + u' ' + detail;
        });
    }
    // Hands back an empty sink so later reports do not reach this destroyed object.
    ~Told() { SetFailureSink({}); }
};

} // namespace

class BookmarkListTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test slot and removes every stored setting, so widths or pages saved by one
    // test do not carry into the next.
    void init() { Settings()->remove(QString()); }

    void showsTheFileBookmarksWithHiddenIdColumns() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        // Inserted as 9, 2, 4 and with "nine  " carrying trailing spaces. The list below shows
        // rows ordered by id and the title without those spaces.
        StoreBookmarks(lib, {Bookmark(9, "nine  ", 90, 20), Bookmark(2, "two", 21, 21),
                             Bookmark(4, "four", 40, 22)});
        CMainFrame& frame = f.Open();
        CBookmarkListCtrl* list = frame.Bookmarks();
        QCOMPARE(ListedBookmarks(list),
                 (QStringList{"2 two 21 21", "4 four 40 22", "9 nine 90 20"}));
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Title"));

        // The page is made active so the list has its real geometry. Widths are then checked after
        // growing it by 40 and shrinking it by 20.
        frame.Tabs()->SetActivePage(kBookmarkTab);
        for (int width : {list->width() + 40, list->width() - 20}) {
            list->resize(width, list->height());
            // The title column follows the viewport, 18 pixels narrower, at both sizes. The id
            // columns stay at width 0, hidden but still readable.
            QCOMPARE(list->columnWidth(0), list->viewport()->width() - 18);
            QCOMPARE(list->columnWidth(1), 0);
            QCOMPARE(list->columnWidth(2), 0);
        }

        // Grid lines: the last pixel line of a row, and the last column of its cell, are
        // drawn in another colour than the row's inside.
        const QRect cell = list->visualItemRect(list->topLevelItem(1));
        const QImage shot = list->viewport()->grab().toImage();
        // Sampled 3 pixels in from the right edge, past the title text and clear of the grid line,
        // as the row's inside colour.
        const QRgb inside = shot.pixel(cell.right() - 3, cell.center().y()); // past the text
        QVERIFY(shot.pixel(cell.center().x(), cell.bottom()) != inside);
        QVERIFY(shot.pixel(cell.right(), cell.center().y()) != inside);
    }

    // The new bookmark's id is one past the largest stored id, or 0 in an empty table. With ids 3
    // and 7 stored it gets 8, not a count of 2.
    void addToBookmarkStoresTheNextIdAndShowsTheTab() {
        struct Case {
            const char* name;
            std::vector<BookRecord> before;
            std::int32_t newId;
        };
        const Case cases[] = {
            {"empty table", {}, 0},
            {"after the last row", {Bookmark(3, "c", 0, 20), Bookmark(7, "g", 0, 20)}, 8},
        };
        for (const Case& c : cases) {
            Fixture f;
            const std::string lib = f.folder / "FileInfo.fif";
            StoreTreeText(lib, kTwoItems);
            const auto ids = StoreLinks(
                lib, {MakeLink(20, "first", "/d/a.txt"), MakeLink(20, "second", "/d/b.txt")});
            StoreBookmarks(lib, c.before);
            CMainFrame& frame = f.Open();
            CLinkListCtrl* links = frame.m_pLinkList;
            CBookmarkListCtrl* list = frame.Bookmarks();
            // Selecting item A loads its two links into the link list, while the Directory tab,
            // page 0, stays active.
            frame.m_pClassTree->setCurrentItem(TreeItem(frame, 0));
            QCOMPARE(frame.Tabs()->GetActivePage(), 0);

            Select(links, {1});
            QVERIFY2(frame.Execute(ID_EDIT_ADD_TO_BOOKMARK), c.name);
            QCOMPARE(frame.Tabs()->GetActivePage(), kBookmarkTab);
            // Title from the link, link id from StoreLinks, item 20 from the selected tree item.
            const QString added = QStringLiteral("%1 second %2 20").arg(c.newId).arg(ids[1]);
            // One more row than before, and it comes last in table order.
            QCOMPARE(StoredBookmarks(lib).size(), qsizetype(c.before.size() + 1));
            QCOMPARE(StoredBookmarks(lib).last(), added);
            QCOMPARE(ListedBookmarks(list), StoredBookmarks(lib));
        }
    }

    // Add To Bookmark is enabled only with exactly one link selected. With none or two, Execute
    // returns false and stores nothing, which the single stored row with id 0 confirms.
    void addToBookmarkNeedsExactlyOneLinkAndTakesTheLinksItem() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTwoItems);
        const auto ids =
            StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt"), MakeLink(20, "b", "/d/b.txt"),
                             MakeLink(21, "other", "/d/o.txt")});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* links = frame.m_pLinkList;
        frame.m_pClassTree->setCurrentItem(TreeItem(frame, 0));
        QAction* add = frame.Action(ID_EDIT_ADD_TO_BOOKMARK);
        struct Case {
            std::initializer_list<int> rows;
            bool enabled;
        };
        for (const Case& c : {Case{{}, false}, Case{{0}, true}, Case{{0, 1}, false}}) {
            Select(links, c.rows);
            // The action followed the selection by itself.
            QCOMPARE(add->isEnabled(), c.enabled);
            QCOMPARE(frame.Execute(ID_EDIT_ADD_TO_BOOKMARK), c.enabled);
        }
        QCOMPARE(StoredBookmarks(lib), (QStringList{QStringLiteral("0 a %1 20").arg(ids[0])}));

        // Links shown without their item selected (as the find panel shows them) are
        // bookmarked with their own item.
        links->LoadNodeLinks(21, -1);
        QVERIFY(frame.Execute(ID_EDIT_ADD_TO_BOOKMARK));
        QCOMPARE(StoredBookmarks(lib).last(), QStringLiteral("1 other %1 21").arg(ids[2]));
        QCOMPARE(frame.m_pClassTree->currentItem(), TreeItem(frame, 0));
    }

    // Opening a bookmark by the menu command, a double click or Enter shows the bookmark's item's
    // links with its link selected. The tree keeps item A as its only selected node.
    void jumpShowsTheItemAtItsLinkAndLeavesTheTreeAlone() {
        const char* ways[] = {"command", "double click", "Enter"};
        for (const char* way : ways) {
            Fixture f;
            const std::string lib = f.folder / "FileInfo.fif";
            StoreTreeText(lib, kTwoItems);
            const auto ids =
                StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt"), MakeLink(21, "x", "/d/x.txt"),
                                 MakeLink(21, "y", "/d/y.txt"), MakeLink(21, "z", "/d/z.txt")});
            // Bookmark 1 points at link y, the second of item 21's three links.
            StoreBookmarks(lib, {Bookmark(0, "a", ids[0], 20), Bookmark(1, "y", ids[2], 21)});
            CMainFrame& frame = f.Open();
            CLinkListCtrl* links = frame.m_pLinkList;
            CBookmarkListCtrl* list = frame.Bookmarks();
            frame.m_pClassTree->setCurrentItem(TreeItem(frame, 0));
            frame.Tabs()->SetActivePage(kBookmarkTab);
            QCOMPARE(Titles(links), QStringList{"a"});

            // way is a char pointer, so it is wrapped in QByteArray to compare its text.
            if (QByteArray(way) == "command") {
                Select(list, {1});
                QVERIFY(frame.Commands().Execute(ID_BOOKMARK_LOAD, CommandScope::BookmarkListMenu));
            } else if (QByteArray(way) == "Enter") {
                Select(list, {1});
                QTest::keyClick(list, Qt::Key_Return);
            } else {
                // The selection is cleared so that the double click alone picks and opens the row.
                list->clearSelection();
                DoubleClickRow(list, 1);
            }
            QVERIFY2(Titles(links) == (QStringList{"x", "y", "z"}), way);
            QCOMPARE(links->SelectedRows(), std::vector<int>{1});
            // Checks the link id at row 1 as well, so a different link at the same position would
            // fail.
            QCOMPARE(links->Model()->EntryOf(1).nId, ids[2]);
            QCOMPARE(frame.m_pClassTree->currentItem(), TreeItem(frame, 0));
            QCOMPARE(frame.m_pClassTree->selectedItems().size(), qsizetype(1));
        }
    }

    void bookmarksOfDeletedLinksOrItemsStillJumpAndDelete() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTwoItems);
        const auto ids =
            StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt"), MakeLink(20, "b", "/d/b.txt")});
        // Link 99 was deleted from item 20; item 55 is gone with its links.
        StoreBookmarks(lib, {Bookmark(0, "gone link", 99, 20), Bookmark(1, "gone item", 7, 55)});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* links = frame.m_pLinkList;
        CBookmarkListCtrl* list = frame.Bookmarks();
        CCommandRegistry& commands = frame.Commands();
        const CommandScope menu = CommandScope::BookmarkListMenu;

        struct Case {
            int row;
            QStringList titles;
            std::vector<int> selected;
        };
        // When the link is missing, the item's links still show with the first one selected. When
        // the item is missing, nothing shows and nothing is selected. The command succeeds in both
        // cases.
        const Case cases[] = {
            {0, {"a", "b"}, {0}}, // the item's links, the first one selected
            {1, {}, {}},          // nothing to show
        };
        for (const Case& c : cases) {
            Select(list, {c.row});
            QVERIFY(commands.Execute(ID_BOOKMARK_LOAD, menu));
            QCOMPARE(Titles(links), c.titles);
            QCOMPARE(links->SelectedRows(), c.selected);
        }

        // A double click on empty space, with no row selected, reads item 0 and link 0.
        links->LoadNodeLinks(20, ids[1]);
        frame.Tabs()->SetActivePage(kBookmarkTab);
        list->clearSelection();
        // Five pixels from the left and 3 above the bottom of the viewport, below both rows.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           QPoint(5, list->viewport()->height() - 3));
        QCOMPARE(list->SelectedCount(), 0);
        QCOMPARE(links->RowCount(), 0);

        // Deleting does not care where the bookmark points; a Book row already gone (by
        // another program) counts as deleted.
        ExecSql(lib, "DELETE FROM Book WHERE nId=1");
        Told told;
        // The first delete removes bookmark 0 and leaves one row. The second removes bookmark 1,
        // whose row is already gone, and still drops it from the list.
        for (int expectedRows : {1, 0}) {
            Select(list, {0});
            QVERIFY(commands.Execute(ID_BOOKMARK_DELETE, menu));
            QCOMPARE(list->RowCount(), expectedRows);
        }
        QCOMPARE(StoredBookmarks(lib), QStringList{});
        // Neither delete reported a failure.
        QCOMPARE(told.messages, QStringList{});
    }

    // The same link bookmarked twice gives ids 5 and 6 with the same title, link and item.
    // Deleting row 1 must remove id 6 alone, so deletion goes by bookmark id.
    void aBookmarkAddedInThisRunDeletesOnlyItsOwnRow() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTwoItems);
        const auto ids = StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt")});
        StoreBookmarks(lib, {Bookmark(5, "a", ids[0], 20)});
        CMainFrame& frame = f.Open();
        CBookmarkListCtrl* list = frame.Bookmarks();
        frame.m_pClassTree->setCurrentItem(TreeItem(frame, 0));
        Select(frame.m_pLinkList, {0});
        // The same link bookmarked twice: two rows side by side.
        QVERIFY(frame.Execute(ID_EDIT_ADD_TO_BOOKMARK));
        QCOMPARE(list->RowCount(), 2);

        Select(list, {1});
        QVERIFY(frame.Commands().Execute(ID_BOOKMARK_DELETE, CommandScope::BookmarkListMenu));
        const QStringList left{QStringLiteral("5 a %1 20").arg(ids[0])};
        QCOMPARE(StoredBookmarks(lib), left);
        QCOMPARE(ListedBookmarks(list), left);
    }

    // The list's context menu holds two entries around a separator. Both are enabled only when
    // exactly one row is selected.
    void contextMenuOffersItsEntriesForExactlyOneRow() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreBookmarks(lib, {Bookmark(0, "a", 1, 20), Bookmark(1, "b", 2, 20)});
        CMainFrame& frame = f.Open();
        CBookmarkListCtrl* list = frame.Bookmarks();
        frame.Tabs()->SetActivePage(kBookmarkTab);
        struct Case {
            std::initializer_list<int> rows;
            bool enabled;
        };
        for (const Case& c : {Case{{}, false}, Case{{1}, true}, Case{{0, 1}, false}}) {
            Select(list, c.rows);
            // The list's own request opens the menu built from its table.
            QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                                      list->viewport()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(list->viewport(), &request);
            // Owned here so each case deletes its menu, and findChild in the next case cannot
            // return the earlier one.
            std::unique_ptr<QMenu> menu(
                list->findChild<QMenu*>(QStringLiteral("BookmarkListMenu")));
            QVERIFY(menu != nullptr);
            QStringList texts;
            for (QAction* a : menu->actions()) {
                // Separators are recorded as "---" so the whole menu compares as one list.
                texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
                if (!a->isSeparator()) {
                    QCOMPARE(a->isEnabled(), c.enabled);
                }
            }
            QCOMPARE(texts, (QStringList{"&Bookmark", "---", "Delete Bookmark"}));
        }
    }

    void failedWritesLeaveTheListAsTheFileIs() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kTwoItems);
        const auto ids = StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt")});
        StoreBookmarks(lib, {Bookmark(0, "a", ids[0], 20)});
        // These triggers abort every insert into and delete from Book, and the trigger's message
        // becomes the failure detail.
        ExecSql(lib, "CREATE TRIGGER noAdd BEFORE INSERT ON Book "
                     "BEGIN SELECT RAISE(ABORT, 'the library is read-only'); END;"
                     "CREATE TRIGGER noDelete BEFORE DELETE ON Book "
                     "BEGIN SELECT RAISE(ABORT, 'the library is read-only'); END");
        CMainFrame& frame = f.Open();
        CBookmarkListCtrl* list = frame.Bookmarks();
        const QStringList before = StoredBookmarks(lib);
        QCOMPARE(ListedBookmarks(list), before);
        frame.m_pClassTree->setCurrentItem(TreeItem(frame, 0));
        Select(frame.m_pLinkList, {0});

        Told told;
        // Execute still returns true: the command ran even though its write failed.
        QVERIFY(frame.Execute(ID_EDIT_ADD_TO_BOOKMARK));
        QCOMPARE(told.messages.size(), qsizetype(1));
        QVERIFY2(told.messages[0].contains("could not be bookmarked") &&
                     told.messages[0].contains("read-only"),
                 qPrintable(told.messages[0]));
        // The refused insert adds no row to the list.
        QCOMPARE(ListedBookmarks(list), before);

        // A delete that fails says nothing and keeps the row the file still holds.
        Select(list, {0});
        QVERIFY(frame.Commands().Execute(ID_BOOKMARK_DELETE, CommandScope::BookmarkListMenu));
        // Still one message, the one from the add.
        QCOMPARE(told.messages.size(), qsizetype(1));
        QCOMPARE(StoredBookmarks(lib), before);
        QCOMPARE(ListedBookmarks(list), before);
    }
};

TALLOWBY_GUI_TEST_MAIN(BookmarkListTest)

#include "BookmarkListTest.moc"
