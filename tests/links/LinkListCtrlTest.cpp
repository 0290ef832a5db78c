// The link list: loading an item, the row keys, sorting by header clicks, the texts and
// pictures of the columns, and the enabling rules of the link commands.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "gui/GuiFixture.h"
#include "library/LibraryService.h"
#include "links/LinkCommandRules.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "platform/DesktopShell.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/FailureReport.h"
#include "ui/FontScale.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QThread>
#include <QUrl>

namespace {

QStringList Column(CLinkListCtrl* list, int column) {
    QStringList texts;
    for (int r = 0; r < list->RowCount(); ++r) {
        texts << list->model()->index(r, column).data().toString();
    }
    return texts;
}

void ClickHeader(CLinkListCtrl* list, int column) {
    QHeaderView* head = list->header();
    const QPoint at(head->sectionViewportPosition(column) + head->sectionSize(column) / 2,
                    head->height() / 2);
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, at);
}

// The ids of an item's links in their stored order, ties by id, as the file gives them.
std::vector<std::int32_t> IdsInOrder(const std::string& library, int item) {
    std::vector<std::int32_t> ids;
    CLibraryService service(library);
    service.ForEachLinkOfItem(item, [&](const FileInfoRecord& r) { ids.push_back(r.nId); });
    return ids;
}

std::vector<std::int32_t> ListedIds(CLinkListCtrl* list) {
    std::vector<std::int32_t> ids;
    for (int r = 0; r < list->RowCount(); ++r) {
        ids.push_back(list->LinkIdOf(r));
    }
    return ids;
}

void WaitForLoad(CLinkListCtrl* list) {
    if (list->IsLoading()) {
        QSignalSpy finished(list, &CLinkListCtrl::LoadingFinished);
        QVERIFY(finished.wait(120000));
    }
}

} // namespace

class LinkListTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void loadsAnItemInOrderAndSelectsTheWantedLink() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        auto c = MakeLink(20, "c", "/d/c.txt");
        c.nIndex = 30;
        auto a = MakeLink(20, "a", "/d/a.txt");
        a.nIndex = 10;
        auto b = MakeLink(20, "b", "/d/b.txt");
        b.nIndex = 20;
        const auto ids = StoreLinks(lib, {c, a, b, MakeLink(21, "other", "/d/o.txt")});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;

        list->LoadNodeLinks(20, ids[2]);
        QCOMPARE(Column(list, 1), (QStringList{"a", "b", "c"}));
        QCOMPARE(list->SelectedRows(), std::vector<int>{1});
        list->LoadNodeLinks(20, 9999); // gone: the first row
        QCOMPARE(list->SelectedRows(), std::vector<int>{0});
        list->LoadNodeLinks(77, -1);
        QCOMPARE(list->RowCount(), 0);
        QCOMPARE(list->SelectedCount(), 0);

        list->LoadNodeLinks(20, -1);
        list->SetBusy(true);
        list->LoadNodeLinks(21, -1); // ignored while busy
        QCOMPARE(list->RowCount(), 3);
        list->SetBusy(false);
    }

    void rowsKeepTheirOwnKeys() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        const auto ids =
            StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt"), MakeLink(20, "b", "/d/b.txt"),
                             MakeLink(20, "c", "/d/c.txt")});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;
        CLinkListModel* model = list->Model();
        list->LoadNodeLinks(20, -1);
        model->RemoveRow(1);
        auto added = MakeLink(20, "added", "/d/added.pdf");
        added.nId = 99;
        list->AppendLinkRow(added, list->RowCount());
        QCOMPARE(Column(list, 1), (QStringList{"a", "c", "added"}));
        QCOMPARE(model->KeyOf(2), size_t(3)); // its own new entry, after the removed row's
        QCOMPARE(model->EntryOf(2).nId, 99);
        QCOMPARE(model->EntryOf(1).nId, ids[2]);
        QCOMPARE(model->Table().Size(), size_t(4));

        // A refreshed row shows other texts but keeps its key and entry.
        auto shown = MakeLink(20, "shown", "/d/shown.odt");
        list->RefreshLinkRow(shown, 0);
        QCOMPARE(Column(list, 1).first(), QStringLiteral("shown"));
        QCOMPARE(model->KeyOf(0), size_t(0));
        QCOMPARE(std::string(model->EntryOf(0).chTitle), std::string("a"));

        list->LoadNodeLinks(20, -1); // a load starts the table afresh
        QCOMPARE(model->Table().Size(), size_t(3));
    }

    void headerClicksSortWithOneDirectionForTheList() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreLinks(lib, {MakeLink(20, "beta", "/z/one.txt", 5000, 45002),
                         MakeLink(20, "Alpha", "/a/two.pdf", 100, 45001),
                         MakeLink(20, "gamma", "/m/three.doc", 2500, 45003)});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;
        list->LoadNodeLinks(20, -1);

        ClickHeader(list, 2); // Size, ascending
        QCOMPARE(Column(list, 1), (QStringList{"Alpha", "gamma", "beta"}));
        ClickHeader(list, 2); // Size again, descending
        QCOMPARE(Column(list, 1), (QStringList{"beta", "gamma", "Alpha"}));
        ClickHeader(list, 2); // ascending
        ClickHeader(list, 1); // Title, descending: the direction belongs to the list
        QCOMPARE(Column(list, 1), (QStringList{"gamma", "beta", "Alpha"}));
        ClickHeader(list, 0); // by extension, ascending, though the column shows no text
        QCOMPARE(Column(list, 1), (QStringList{"gamma", "Alpha", "beta"}));
        ClickHeader(list, 5); // by full path, descending
        QCOMPARE(Column(list, 1), (QStringList{"beta", "gamma", "Alpha"}));
        ClickHeader(list, 3); // by date, ascending
        QCOMPARE(Column(list, 1), (QStringList{"Alpha", "beta", "gamma"}));

        // The direction survives loading another item.
        list->LoadNodeLinks(20, -1);
        QVERIFY(!list->SortAscending());
    }

    void columnsShowTheirTextsAndSharedPictures() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreLinks(lib, {MakeLink(20, "t1", "/gone/one.txt", 1024, 45000.0),
                         MakeLink(20, "t2", "/gone/two.TXT", 0, 45000.75),
                         MakeLink(20, "p", "/gone/three.pdf", 1024000, 45000.5)});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;
        list->LoadNodeLinks(20, -1);
        QAbstractItemModel* model = list->model();
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c) {
            headers << model->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, (QStringList{"", "Title", "Size", "Modified", "Author", "Directory",
                                       "Key Words"}));
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
        // The given widths, in the proportion of the font in use.
        const int widths[] = {30, 150, 60, 130, 100, 280, 120};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(list->columnWidth(c), ScaledWidth(list->fontMetrics(), widths[c]));
        }
        QCOMPARE(Column(list, 2), (QStringList{"2 KB", "1 KB", "1,001 KB"}));
        QCOMPARE(Column(list, 5),
                 (QStringList{"/gone/one.txt", "/gone/two.TXT", "/gone/three.pdf"}));
        QVERIFY(!Column(list, 3)[1].isEmpty());
        QVERIFY(Column(list, 3)[0].size() < Column(list, 3)[1].size()); // midnight: date alone
        QCOMPARE(model->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignRight,
                 Qt::AlignRight);

        // Files that do not exist get a picture by their name; one picture per type.
        const auto icon = [&](int row) {
            return model->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        };
        QVERIFY(!icon(0).isNull());
        QVERIFY(!icon(2).isNull());
        QCOMPARE(icon(0).cacheKey(), icon(1).cacheKey());
        QVERIFY(icon(0).pixmap(16).toImage() != icon(2).pixmap(16).toImage()); // text, PDF
        QCOMPARE(list->Model()->PictureCount(), size_t(2));
    }

    void pathsOpenByTheirBytes() {
        const QUrl url = FileUrlOfBytes("/tmp/a\xFF b\n&#.txt");
        QCOMPARE(url.toEncoded(), QByteArray("file:///tmp/a%FF%20b%0A%26%23.txt"));
        QVERIFY(url.isLocalFile());
        QCOMPARE(FileUrlOfBytes("/home/u/\xC3\xA9t\xC3\xA9.pdf").toLocalFile(),
                 QString::fromUtf8("/home/u/\xC3\xA9t\xC3\xA9.pdf"));
    }

    void linkCommandRules() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt"), MakeLink(20, "b", "/d/b.txt"),
                         MakeLink(20, "c", "/d/c.txt")});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QCOMPARE(list->RowCount(), 3);

        struct Case {
            std::initializer_list<int> rows;
            int command;
            bool mainMenu;
            bool contextMenu;
        };
        const Case cases[] = {
            {{}, ID_EDIT_CUT_LINK, false, false},
            {{1}, ID_EDIT_CUT_LINK, true, true},
            {{0, 2}, ID_FILE_OPEN_FILE, true, true},
            {{0, 2}, ID_EDIT_DELETE_LINK, false, true}, // one row in the main menu
            {{1}, ID_EDIT_DELETE_LINK, true, true},
            {{0}, ID_EDIT_MOVE_UP, false, false},
            {{2}, ID_EDIT_MOVE_UP, true, true},
            {{2}, ID_EDIT_MOVE_DOWN, false, false},
            {{0}, ID_EDIT_MOVE_DOWN, true, true},
            {{0, 1}, ID_EDIT_MOVE_TO_TOP, false, false},
            {{}, ID_EDIT_CREATE_HTML, true, true},
            {{1}, ID_EDIT_PASTE_LINK, false, false},  // nothing cut
            {{}, ID_FILE_ADD_FROM_FILES, true, true}, // an item is selected
            {{1}, ID_EDIT_ADD_TO_BOOKMARK, true, false},
        };
        // The rules read the list's state, counted from its selection.
        for (const Case& c : cases) {
            Select(list, c.rows);
            LinkListState state = list->State();
            state.itemSelected = true;
            QCOMPARE(LinkCommandEnabled(c.command, false, state), c.mainMenu);
            QCOMPARE(LinkCommandEnabled(c.command, true, state), c.contextMenu);
        }
        // The context menu holds every entry of its table; those whose work is there follow
        // the rules, the others stay disabled.
        Select(list, {1});
        std::unique_ptr<QMenu> menu(
            frame.Commands().BuildMenu(LinkListMenu(), CommandScope::LinkListMenu, nullptr));
        QStringList texts;
        QStringList enabled;
        for (QAction* a : menu->actions()) {
            texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
            if (a->isEnabled() && !a->isSeparator()) {
                enabled << a->text();
            }
        }
        QCOMPARE(enabled, (QStringList{"Add Link From Files...", "Add Link From Folder...",
                                       "Cut Link", "Delete File Link", "Create Html File",
                                       "Open File", "Go To File Folder", "Move File To...",
                                       "Copy Files To...", "Delete Files", "Move Link Up",
                                       "Move Link Down", "Move Link To Top", "Relink…"}));
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0));
        QVERIFY(!frame.Commands().IsEnabled(ID_FILE_ADD_FROM_FILES, CommandScope::LinkListMenu));
        QCOMPARE(texts,
                 (QStringList{"Add Link From Files...", "Add Link From Folder...", "---",
                              "Cut Link", "Paste Link", "Delete File Link", "Create Html File",
                              "---", "Open File", "Go To File Folder", "Move File To...",
                              "Copy Files To...", "Delete Files", "---", "Move Link Up",
                              "Move Link Down", "Move Link To Top", "---", "Relink…"}));
    }

    // Counting the selection must not depend on how it was made: overlapping ranges (a
    // row selected twice) count once.
    void selectionIsCountedFromItsRanges() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        std::vector<FileInfoRecord> links;
        for (int i = 0; i < 10; ++i) {
            links.push_back(MakeLink(20, "t" + std::to_string(i), "/d/f.txt"));
        }
        StoreLinks(lib, links);
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QItemSelection selection;
        const auto* model = list->model();
        selection.select(model->index(2, 0), model->index(5, 6));
        selection.select(model->index(4, 0), model->index(7, 6));
        selection.select(model->index(9, 0), model->index(9, 6));
        list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(list->SelectedCount(), int(list->selectionModel()->selectedRows().size()));
        QCOMPARE(list->SelectedCount(), 7);
        QCOMPARE(list->FirstSelectedRow(), 2);
        // The main window's states followed the selection by themselves.
        QVERIFY(!frame.Action(ID_EDIT_ADD_TO_BOOKMARK)->isEnabled()); // one row only
        list->selectAll();
        QCOMPARE(list->State().selectedCount, 10);
    }

    // Column widths follow the desktop's font: with large letters "1,000 KB" and a date
    // still fit their columns.
    void columnsWidenWithTheFont() {
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(16);
        QApplication::setFont(large);
        CLinkListCtrl list;
        QApplication::setFont(before);
        const QFontMetrics metrics(large);
        const int margin = 2 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
        QVERIFY(list.columnWidth(CLinkListModel::kSize) >=
                metrics.horizontalAdvance(QStringLiteral("1,000 KB")) + margin);
        QVERIFY(list.columnWidth(CLinkListModel::kModified) >=
                metrics.horizontalAdvance(QStringLiteral("12/31/99 11:59 PM")) + margin);
        // Never narrower than the given widths.
        CLinkListCtrl plain;
        QVERIFY(plain.columnWidth(CLinkListModel::kSize) >= 60);
    }

    void aHugeItemShowsItsFirstPageAtOnceAndTheRestBetweenEvents() {
        TempDir dir;
        const std::string lib = dir / "FileInfo.fif";
        CopyTemplate("FileInfo1.fif", lib);
        // A million links of item 5 in reverse id order with three to a place (ties go by
        // id), and every tenth link of another item among them.
        ExecSql(lib, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                     "WHERE i < 1100000) INSERT INTO FileInfo (nId, nClassId, nIndex, chExt, "
                     "chTitle, chPath) SELECT i, CASE WHEN i % 11 = 0 THEN 6 ELSE 5 END, "
                     "(2000000 - i) / 3, 'txt', 'link ' || i, '/d/' || i || '.txt' FROM n");
        const std::vector<std::int32_t> expected = IdsInOrder(lib, 5);
        QCOMPARE(expected.size(), size_t(1000000));

        CLibraryService service(lib);
        CLinkListCtrl list;
        list.SetService(&service);
        list.resize(800, 600);
        list.show();
        QVERIFY(list.LoadNodeLinks(5, -1).Ok());
        QVERIFY(list.IsLoading());
        QVERIFY(list.RowCount() > 0 && list.RowCount() < 1000);
        const std::vector<std::int32_t> first = ListedIds(&list);
        QVERIFY(std::equal(first.begin(), first.end(), expected.begin()));
        QCOMPARE(list.SelectedRows(), std::vector<int>{0});

        WaitForLoad(&list);
        QVERIFY(!list.IsLoading());
        QCOMPARE(list.RowCount(), 1000000);
        QVERIFY(ListedIds(&list) == expected);
        QCOMPARE(list.Model()->Table().Size(), size_t(1000000));
        QCOMPARE(list.Model()->KeyOf(999999), size_t(999999));
        QCOMPARE(list.SelectedRows(), std::vector<int>{0}); // kept while rows arrived
    }

    void pagesReadAheadAreTakenOnceAndAFailedPageEndsTheLoad() {
        TempDir dir;
        const std::string lib = dir / "FileInfo.fif";
        CopyTemplate("FileInfo1.fif", lib);
        ExecSql(lib, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                     "WHERE i < 60000) INSERT INTO FileInfo (nId, nClassId, nIndex, chExt, "
                     "chTitle, chPath) SELECT i, 5, (100000 - i) / 2, 'txt', 'link ' || i, "
                     "'/d/' || i || '.txt' FROM n");
        const std::vector<std::int32_t> expected = IdsInOrder(lib, 5);
        CLibraryService service(lib);
        CLinkListCtrl list;
        list.SetService(&service);
        QStringList failures;
        SetFailureSink([&](const QString& sentence, const QString&) { failures << sentence; });

        // Finishing while pages wait to be taken reads on from the last row taken; the pages
        // that were waiting are dropped.
        QVERIFY(list.LoadNodeLinks(5, -1).Ok());
        QDeadlineTimer deadline(10000);
        while (list.RowCount() <= 256 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QThread::msleep(50); // the worker reads ahead meanwhile
        QVERIFY(list.RowCount() > 256 && list.IsLoading());
        list.FinishLoading();
        QVERIFY(!list.IsLoading());
        QTest::qWait(20);
        QVERIFY(ListedIds(&list) == expected);
        QCOMPARE(list.Model()->Table().Size(), expected.size());

        // A list that goes, or turns to another item, while pages wait drops them.
        {
            CLinkListCtrl gone;
            gone.SetService(&service);
            QVERIFY(gone.LoadNodeLinks(5, -1).Ok());
            QThread::msleep(50);
        }
        QVERIFY(list.LoadNodeLinks(5, -1).Ok());
        QThread::msleep(50);
        QVERIFY(list.LoadNodeLinks(6, -1).Ok());
        QTest::qWait(20);
        QCOMPARE(list.RowCount(), 0);
        QVERIFY(!list.IsLoading());

        // A page that cannot be read ends the load with what was taken, and says so.
        QSignalSpy finished(&list, &CLinkListCtrl::LoadingFinished);
        QVERIFY(list.LoadNodeLinks(5, -1).Ok());
        ExecSql(lib, "ALTER TABLE FileInfo RENAME TO Elsewhere");
        QVERIFY(finished.wait(10000));
        QVERIFY(!list.IsLoading());
        QCOMPARE(failures, QStringList{"The rest of the item's links could not be read."});
        const std::vector<std::int32_t> taken = ListedIds(&list);
        QVERIFY(taken.size() < expected.size());
        QVERIFY(std::equal(taken.begin(), taken.end(), expected.begin()));
        SetFailureSink({});
    }

    void whatNeedsEveryRowWaitsForTheLoad() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        std::vector<FileInfoRecord> links;
        for (int i = 0; i < 1000; ++i) {
            links.push_back(MakeLink(20, "l" + std::to_string(i), "/d/f.txt"));
        }
        const auto ids = StoreLinks(lib, links);
        StoreLinks(lib, {MakeLink(21, "other", "/d/o.txt")});
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;

        // A command on the links runs on every row; one that touches no row does not wait.
        list->LoadNodeLinks(20, -1);
        QVERIFY(list->IsLoading());
        frame.Execute(ID_VIEW_STATUS_BAR);
        QVERIFY(list->IsLoading());
        frame.Execute(ID_EDIT_CUT_LINK);
        QVERIFY(!list->IsLoading());
        QVERIFY(ListedIds(list) == ids);
        QCOMPARE(list->CutList(), std::vector<std::int32_t>{ids[0]});

        // A link added meanwhile is listed once, after the rest.
        list->LoadNodeLinks(20, -1);
        const auto added = StoreLinks(lib, {MakeLink(20, "new", "/d/n.txt")});
        FileInfoRecord record = MakeLink(20, "new", "/d/n.txt");
        record.nId = added[0];
        list->AppendLinkRow(record, list->RowCount());
        std::vector<std::int32_t> all = ids;
        all.push_back(added[0]);
        QVERIFY(ListedIds(list) == all);
        WaitForLoad(list);
        QVERIFY(ListedIds(list) == all);

        // A jump to a link beyond the first page selects it; a sort orders every row.
        list->LoadNodeLinks(20, ids[900]);
        QCOMPARE(list->SelectedRows(), std::vector<int>{900});
        list->LoadNodeLinks(20, -1);
        list->SortByColumn(CLinkListModel::kTitle);
        QCOMPARE(list->RowCount(), 1001);
        QCOMPARE(list->model()->index(1000, 1).data().toString(), QStringLiteral("new"));

        // Another item replaces a load under way.
        list->LoadNodeLinks(20, -1);
        list->LoadNodeLinks(21, -1);
        QTest::qWait(50);
        QCOMPARE(Column(list, 1), QStringList{"other"});
    }

    void doubleClickOpensThroughTheDesktopShell() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        StoreLinks(lib, {MakeLink(20, "a", "/d/a b.txt")});
        CMainFrame& frame = f.Open();
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        CLinkListCtrl* list = frame.m_pLinkList;
        emit list->doubleClicked(list->model()->index(0, 1));
        QCOMPARE(f.Shell().openedUrls.size(), size_t(1));
        QCOMPARE(f.Shell().openedUrls[0].toLocalFile(), QStringLiteral("/d/a b.txt"));
    }
};

TALLOWBY_GUI_TEST_MAIN(LinkListTest)

#include "LinkListCtrlTest.moc"
