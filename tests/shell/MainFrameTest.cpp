// The main window's command table as a user meets it: menus, toolbar, accelerators,
// enabling, tabs and the saved bar layout. Runs on the offscreen platform with a private
// settings folder and program folder.
// Tables of expected texts read best as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "shell/MainFrame.h"
#include "gui/GuiFixture.h"
#include "links/LinkListCtrl.h"
#include "store/QuerySets.h"
#include "store/TestSupport.h"
#include "tree/BookmarkListCtrl.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/CommandIds.h"
#include "ui/CoolTabCtrl.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <set>
#include <sys/stat.h>

namespace {

// "---" is a separator, ">Name" opens a popup, "<" closes it.
QStringList Flatten(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("---");
        } else if (a->menu() != nullptr) {
            out << u'>' + a->text();
            out << Flatten(a->menu());
            out << QStringLiteral("<");
        } else {
            out << a->text();
        }
    }
    return out;
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void menusHoldEveryItemInOrder() {
        Fixture f;
        CMainFrame& frame = f.Open();
        QStringList menus;
        QList<QStringList> items;
        for (QAction* popup : frame.menuBar()->actions()) {
            menus << popup->text();
            items << Flatten(popup->menu());
        }
        QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Ostrel", "&Help"}));
        QCOMPARE(items[0],
                 (QStringList{"&New Class\tCtrl+N", "New &Item\tCtrl+I", "---",
                              "&Add Link From Files...\tCtrl+F", "Add &Link From Folder...\tCtrl+L",
                              "---", "&Open File\tCtrl+O", "&Go To File Folder",
                              "&Move Files To...", "&Copy Files To...", "&Delete Files", "---",
                              "&Search...\tCtrl+S", "---", "&Exit"}));
        QCOMPARE(items[1],
                 (QStringList{"&Edit List Info", "---", "&Cut Link\tCtrl+C", "&Paste Link\tCtrl+V",
                              "&Delete Link\tCtrl+D", "C&reate Html File", "---",
                              "&Bookmark\tCtrl+B", "&Add To Bookmark", "---", "Move Link &Up",
                              "Move Link D&own", "Move Link To &Top"}));
        QCOMPARE(items[2], (QStringList{">&Toolbar", "&Standard Tool Bar", "&Workspace", "<",
                                        "&Status Bar", "&Options"}));
        QCOMPARE(items[3], (QStringList{"&Compress Ostrel\tShift+C", "&Backup Ostrel...\tShift+B",
                                        "&Load Ostrel..."}));
        QCOMPARE(items[4],
                 (QStringList{"&Help Topics\tF1 ", "&About Fennick...", "&Visit Webpage"}));
    }

    void commandsWithoutTheirWorkYetAreDisabled() {
        Fixture f;
        CMainFrame& frame = f.Open();
        frame.UpdateCommandUi();
        // The root is selected on tab 0, so a class or an item can be made.
        const std::set<int> enabled = {ID_FILE_NEW_CLASS, ID_FILE_NEW_ITEM,   ID_FILE_SEARCH,
                                       ID_APP_EXIT,       ID_EDIT_BOOKMARK,   ID_VIEW_TOOLBAR,
                                       ID_VIEW_WORKSPACE, ID_VIEW_STATUS_BAR, ID_HELP,
                                       ID_APP_ABOUT,      ID_HELP_WEBPAGE};
        const int all[] = {ID_FILE_NEW_CLASS,
                           ID_FILE_NEW_ITEM,
                           ID_FILE_ADD_FROM_FILES,
                           ID_FILE_ADD_FROM_FOLDER,
                           ID_FILE_OPEN_FILE,
                           ID_FILE_GO_TO_FOLDER,
                           ID_FILE_MOVE_TO,
                           ID_FILE_COPY_TO,
                           ID_FILE_DELETE_FILES,
                           ID_FILE_SEARCH,
                           ID_APP_EXIT,
                           ID_EDIT_LIST_INFO,
                           ID_EDIT_CUT_LINK,
                           ID_EDIT_PASTE_LINK,
                           ID_EDIT_DELETE_LINK,
                           ID_EDIT_CREATE_HTML,
                           ID_EDIT_BOOKMARK,
                           ID_EDIT_ADD_TO_BOOKMARK,
                           ID_EDIT_MOVE_UP,
                           ID_EDIT_MOVE_DOWN,
                           ID_EDIT_MOVE_TO_TOP,
                           ID_VIEW_TOOLBAR,
                           ID_VIEW_WORKSPACE,
                           ID_VIEW_STATUS_BAR,
                           ID_VIEW_OPTIONS,
                           ID_LIB_COMPRESS,
                           ID_LIB_BACKUP,
                           ID_LIB_LOAD,
                           ID_HELP,
                           ID_APP_ABOUT,
                           ID_HELP_WEBPAGE};
        for (int command : all) {
            QVERIFY2(frame.Action(command) != nullptr, qPrintable(QString::number(command)));
            QCOMPARE(frame.Action(command)->isEnabled(), enabled.count(command) == 1);
        }
        for (int command : {ID_VIEW_TOOLBAR, ID_VIEW_WORKSPACE, ID_VIEW_STATUS_BAR}) {
            QVERIFY(frame.Action(command)->isChecked());
        }
        // Texts of the status bar and tooltips.
        QCOMPARE(frame.Action(ID_FILE_SEARCH)->statusTip(),
                 QStringLiteral("Search by key words or titles"));
        QCOMPARE(frame.Action(ID_FILE_SEARCH)->toolTip(), QStringLiteral("Search"));
        QCOMPARE(frame.Action(ID_FILE_MOVE_TO)->statusTip(), QStringLiteral("Move file to"));
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("For Help, press F1"));
    }

    void toolbarButtonsInOrder() {
        Fixture f;
        CMainFrame& frame = f.Open();
        QStringList tips;
        for (QAction* a : frame.ToolBar()->actions()) {
            tips << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
        }
        QCOMPARE(tips, (QStringList{"New Class", "New Item", "|", "Search", "Bookmark",
                                    "Add to Bookmark", "|", "Edit List", "Move Up", "Move Down",
                                    "|", "Toggle Workspace", "Options", "|", "Webpage", "About"}));
        QCOMPARE(frame.ToolBar()->iconSize(), QSize(24, 24));
        // Menu pictures: the workspace command has a button picture but none in the menu.
        QVERIFY(frame.Action(ID_FILE_NEW_CLASS)->isIconVisibleInMenu());
        QVERIFY(!frame.Action(ID_VIEW_WORKSPACE)->isIconVisibleInMenu());
        QVERIFY(!frame.Action(ID_FILE_MOVE_TO)->isIconVisibleInMenu());
    }

    void acceleratorsAndTabs() {
        Fixture f;
        CMainFrame& frame = f.Open();
        CCoolTabCtrl* tabs = frame.Tabs();
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Directory"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Index"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Search"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("Bookmark"));
        QCOMPARE(tabs->GetActivePage(), 0);
        QVERIFY(frame.m_pLinkList != nullptr); // attached when the view was first shown
        QCOMPARE(frame.m_pClassTree->SelectedNodeKind(), NodeKind::Root);

        frame.m_pLinkList->setFocus();
        QTest::keyClick(frame.m_pLinkList, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(tabs->GetActivePage(), 3);
        QTest::keyClick(frame.m_pLinkList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(tabs->GetActivePage(), 2);
        QTest::keyClick(frame.m_pLinkList, Qt::Key_M, Qt::ControlModifier); // bound to nothing
        QCOMPARE(tabs->GetActivePage(), 2);

        // Keys typed in a workspace page stay there.
        tabs->SetActivePage(0);
        frame.m_pClassTree->setFocus();
        QTest::keyClick(frame.m_pClassTree, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(tabs->GetActivePage(), 0);

        // With the workspace hidden, Ctrl+S changes the tab but not the bar's visibility.
        frame.Execute(ID_VIEW_WORKSPACE);
        QVERIFY(!frame.Workspace()->isVisible());
        QVERIFY(!frame.Action(ID_VIEW_WORKSPACE)->isChecked());
        frame.m_pLinkList->setFocus();
        QTest::keyClick(frame.m_pLinkList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(tabs->GetActivePage(), 2);
        QVERIFY(!frame.Workspace()->isVisible());
        frame.Execute(ID_VIEW_WORKSPACE);
        QVERIFY(frame.Workspace()->isVisible());

        frame.Execute(ID_VIEW_STATUS_BAR);
        QVERIFY(!frame.statusBar()->isVisible());
        QVERIFY(!frame.Action(ID_VIEW_STATUS_BAR)->isChecked());
        frame.Execute(ID_VIEW_TOOLBAR);
        QVERIFY(!frame.ToolBar()->isVisible());
    }

    void barLayoutIsKeptAcrossStarts() {
        Fixture f;
        {
            CMainFrame& frame = f.Open();
            QCOMPARE(frame.dockWidgetArea(frame.Workspace()), Qt::LeftDockWidgetArea);
            QCOMPARE(frame.toolBarArea(frame.ToolBar()), Qt::TopToolBarArea);
            frame.addDockWidget(Qt::RightDockWidgetArea, frame.Workspace());
            frame.close();
        }
        CMainFrame& again = f.Open();
        QCOMPARE(again.dockWidgetArea(again.Workspace()), Qt::RightDockWidgetArea);

        // A damaged saved layout leaves the default positions.
        again.close();
        Settings()->setValue(QStringLiteral("LibToolBar"), QByteArray("garbage"));
        CMainFrame& fresh = f.Open();
        QCOMPARE(fresh.dockWidgetArea(fresh.Workspace()), Qt::LeftDockWidgetArea);
    }

    void bookmarksAndDbIdComeFromTheProgramFolder() {
        Fixture f("[System]\r\nTitleName=Tallowby 2.00\r\nDbId=42\r\n");
        {
            CBookSet set;
            set.SetLibraryPath(f.folder / "FileInfo.fif");
            QCOMPARE(set.OpenLibrary(), kStatusOk);
            QCOMPARE(set.OpenRows(), kStatusOk);
            const char* titles[] = {"third  ", "first", "second"};
            for (int i = 0; i < 3; ++i) {
                set.m_record = {titles[i], 100 + i, 200 + i, 7 - i};
                QCOMPARE(set.Insert(), kStatusOk);
            }
        }
        CMainFrame& frame = f.Open();
        QCOMPARE(frame.m_options.dbId, 42);
        CBookmarkListCtrl* list = frame.Bookmarks();
        QCOMPARE(list->topLevelItemCount(), 3);
        // The table's order (by id), trailing blanks removed, ids in the hidden columns.
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("second"));
        QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("third"));
        QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("200"));
        QCOMPARE(list->topLevelItem(2)->text(2), QStringLiteral("100"));
        QCOMPARE(list->topLevelItem(2)->data(0, CBookmarkListCtrl::kBookmarkIdRole).toInt(), 7);
        QCOMPARE(frame.m_strLibraryPath, f.folder / "FileInfo.fif");
    }
};

int RunMainFrameTests(int argc, char** argv) {
    MainFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFrameTest.moc"
