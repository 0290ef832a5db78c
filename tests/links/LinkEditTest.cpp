// Moving links between items, deleting them and changing their stored order, through the
// commands of the real window, checked against the library file.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "gui/GuiFixture.h"
#include "library/LibraryService.h"
#include "links/LinkEditController.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/FailureReport.h"

#include <sqlite3.h>

namespace {

// One integer read from the library file.
long long Number(const std::string& lib, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(lib.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const long long value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

// Item A (20) with links a0..a4 at nIndex 0, 10, 20, 30, 40, item B (21) with b0.
struct TwoItems {
    Fixture f;
    std::string lib = f.folder / "FileInfo.fif";
    std::vector<std::int32_t> ids;
    CMainFrame* frame = nullptr;
    QStringList failures;

    TwoItems() {
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\nB\r\n21\r\n)\r\n");
        std::vector<FileInfoRecord> links;
        for (int i = 0; i < 5; ++i) {
            links.push_back(MakeLink(20, "a" + std::to_string(i), "/d/a.txt"));
            links.back().nIndex = 10 * i;
        }
        links.push_back(MakeLink(21, "b0", "/d/b.txt"));
        links.back().nIndex = 100;
        ids = StoreLinks(lib, links);
        frame = &f.Open();
        SetFailureSink([this](const QString& sentence, const QString&) { failures << sentence; });
        ShowItem(0);
    }
    ~TwoItems() { SetFailureSink({}); }

    void ShowItem(int child) {
        frame->m_pClassTree->setCurrentItem(frame->m_pClassTree->topLevelItem(0)->child(child));
    }
    CLinkListCtrl* List() { return frame->m_pLinkList; }
    bool Run(int command) { return frame->Commands().Execute(command); }
    // Writes to FileInfo fail from now on, as on a read-only file.
    void LockLinks() {
        ExecSql(lib, "CREATE TRIGGER no_update BEFORE UPDATE ON FileInfo BEGIN SELECT "
                     "RAISE(ABORT, 'links are read-only'); END; CREATE TRIGGER no_delete BEFORE "
                     "DELETE ON FileInfo BEGIN SELECT RAISE(ABORT, 'links are read-only'); END");
    }
};

} // namespace

class LinkEditTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void cutInOneItemAndPasteInAnother() {
        TwoItems t;
        Select(t.List(), {1, 3});
        QVERIFY(t.Run(ID_EDIT_CUT_LINK));
        QCOMPARE(t.List()->RowCount(), 5); // cutting writes nothing
        t.ShowItem(1);
        QVERIFY(t.Run(ID_EDIT_PASTE_LINK));
        QCOMPARE(Titles(t.List()), QStringList({"b0", "a1", "a3"}));
        QVERIFY(!t.List()->IsBusy());
        QVERIFY(!t.frame->Commands().IsEnabled(ID_EDIT_PASTE_LINK, CommandScope::Frame));
        QCOMPARE(Number(t.lib, "SELECT count(*) FROM FileInfo WHERE nClassId=21"), 3);
        // Loaded again, each item shows its links in stored order.
        t.ShowItem(0);
        QCOMPARE(Titles(t.List()), QStringList({"a0", "a2", "a4"}));
        t.ShowItem(1);
        QCOMPARE(Titles(t.List()), QStringList({"a1", "a3", "b0"}));
    }

    void pastingIntoTheSameItemStopsAtItsFirstLink() {
        TwoItems t;
        Select(t.List(), {0, 1});
        t.Run(ID_EDIT_CUT_LINK);
        QVERIFY(t.Run(ID_EDIT_PASTE_LINK));
        QCOMPARE(Titles(t.List()), QStringList({"a0", "a1", "a2", "a3", "a4"}));
        QVERIFY(!t.List()->IsBusy());
        QCOMPARE(t.List()->State().firstSelectedRow, 0);
        QCOMPARE(Number(t.lib, "SELECT count(*) FROM FileInfo WHERE nClassId=20"), 5);
    }

    void aLinkDeletedMeanwhileIsNotPasted() {
        TwoItems t;
        Select(t.List(), {1, 2});
        t.Run(ID_EDIT_CUT_LINK);
        QVERIFY(CLibraryService(t.lib).DeleteLinks({t.ids[1]}).Ok());
        t.ShowItem(1);
        t.Run(ID_EDIT_PASTE_LINK);
        QCOMPARE(Titles(t.List()), QStringList({"b0", "a2"}));
        QVERIFY(t.failures.isEmpty());
    }

    void deleteAsksFirstAndRemovesEverySelectedLink() {
        TwoItems t;
        int asked = 0;
        bool answer = false;
        t.frame->LinkEdits()->SetDeleteQuestion([&](const QString& q) {
            ++asked;
            return q == "Can not be recovered if deleted.  Delete?" && answer;
        });
        Select(t.List(), {1, 2, 4});
        // Several rows: the list's own menu deletes them all.
        QVERIFY(t.frame->Commands().Execute(ID_EDIT_DELETE_LINK, CommandScope::LinkListMenu));
        QCOMPARE(asked, 1);
        QCOMPARE(t.List()->RowCount(), 5);
        QCOMPARE(Number(t.lib, "SELECT count(*) FROM FileInfo"), 6);

        answer = true;
        QVERIFY(t.frame->Commands().Execute(ID_EDIT_DELETE_LINK, CommandScope::LinkListMenu));
        QCOMPARE(Titles(t.List()), QStringList({"a0", "a3"}));
        QCOMPARE(t.List()->State().firstSelectedRow, 0);
        QCOMPARE(Number(t.lib, "SELECT count(*) FROM FileInfo"), 3);
    }

    void movesExchangePositionsAndTopGivesZero() {
        TwoItems t;
        Select(t.List(), {1});
        QVERIFY(t.Run(ID_EDIT_MOVE_DOWN));
        QCOMPARE(Titles(t.List()), QStringList({"a0", "a2", "a1", "a3", "a4"}));
        QCOMPARE(t.List()->State().firstSelectedRow, 2);
        QCOMPARE(Number(t.lib, "SELECT nIndex FROM FileInfo WHERE chTitle='a1'"), 20);
        QCOMPARE(Number(t.lib, "SELECT nIndex FROM FileInfo WHERE chTitle='a2'"), 10);
        QVERIFY(t.Run(ID_EDIT_MOVE_UP));
        QVERIFY(t.Run(ID_EDIT_MOVE_UP));
        QCOMPARE(Titles(t.List()), QStringList({"a1", "a0", "a2", "a3", "a4"}));
        QVERIFY(!t.Run(ID_EDIT_MOVE_UP)); // the first row goes no higher

        Select(t.List(), {3});
        QVERIFY(t.Run(ID_EDIT_MOVE_TO_TOP));
        Select(t.List(), {4});
        QVERIFY(t.Run(ID_EDIT_MOVE_TO_TOP));
        QCOMPARE(Titles(t.List()).mid(0, 2), QStringList({"a4", "a3"}));
        QCOMPARE(Number(t.lib, "SELECT count(*) FROM FileInfo WHERE nIndex=0"), 3); // a1 too
        t.ShowItem(1);
        t.ShowItem(0);
        // The three at 0 come first, in the store's order among equals.
        QCOMPARE(Titles(t.List()).mid(3), QStringList({"a0", "a2"}));
    }

    void aLinkGoneFromTheFileMovesNothing() {
        TwoItems t;
        QVERIFY(CLibraryService(t.lib).DeleteLinks({t.ids[2]}).Ok());
        Select(t.List(), {1});
        t.Run(ID_EDIT_MOVE_DOWN);
        QCOMPARE(Titles(t.List()), QStringList({"a0", "a1", "a2", "a3", "a4"}));
        QCOMPARE(Number(t.lib, "SELECT nIndex FROM FileInfo WHERE chTitle='a1'"), 10);
        QVERIFY(t.failures.isEmpty());
    }

    void aFailedWriteIsShownAndNothingChanges() {
        TwoItems t;
        t.frame->LinkEdits()->SetDeleteQuestion([](const QString&) { return true; });
        t.LockLinks();
        struct Case {
            std::initializer_list<int> rows;
            int command;
        };
        const Case cases[] = {
            {{1}, ID_EDIT_MOVE_DOWN}, {{3}, ID_EDIT_MOVE_TO_TOP}, {{0, 1, 2}, ID_EDIT_DELETE_LINK}};
        for (const Case& c : cases) {
            t.failures.clear();
            Select(t.List(), c.rows);
            t.frame->Commands().Execute(c.command, CommandScope::LinkListMenu);
            QCOMPARE(t.failures.size(), 1);
            QCOMPARE(Titles(t.List()), QStringList({"a0", "a1", "a2", "a3", "a4"}));
        }
        // A paste of two links lands whole or not at all.
        Select(t.List(), {0, 1});
        t.Run(ID_EDIT_CUT_LINK);
        t.ShowItem(1);
        t.failures.clear();
        t.Run(ID_EDIT_PASTE_LINK);
        QCOMPARE(t.failures.size(), 1);
        QCOMPARE(Titles(t.List()), QStringList({"b0"}));
        QCOMPARE(Number(t.lib, "SELECT count(*) FROM FileInfo WHERE nClassId=20"), 5);
        QCOMPARE(Number(t.lib, "SELECT sum(nIndex) FROM FileInfo WHERE nClassId=20"), 100);
    }
};

TALLOWBY_GUI_TEST_MAIN(LinkEditTest)
#include "LinkEditTest.moc"
