// The main window's command table as a user meets it: menus, toolbar, accelerators,
// enabling, tabs and the saved bar layout. Runs on the offscreen platform with a private
// settings folder and program folder.
// Tables of expected texts read best as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "commands/CommandTable.h"
#include "gui/GuiFixture.h"
#include "library/LibraryService.h"
#include "links/LinkListCtrl.h"
#include "shell/MainFrame.h"
#include "store/QuerySets.h"
#include "store/TestSupport.h"
#include "tree/BookmarkListCtrl.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/CoolTabCtrl.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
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
        } else if (a->shortcut().isEmpty()) {
            out << a->text();
        } else {
            out << a->text() + u'\t' + a->shortcut().toString();
        }
    }
    return out;
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void menusFollowTheCommandTable() {
        Fixture f;
        CMainFrame& frame = f.Open();
        // What the table says, in the form Flatten reads the menus back.
        const std::function<QStringList(const std::vector<MenuEntry>&)> expected =
            [&](const std::vector<MenuEntry>& entries) {
                QStringList out;
                for (const MenuEntry& e : entries) {
                    if (!e.children.empty()) {
                        out << u'>' + QString::fromUtf8(e.text) << expected(e.children) << "<";
                    } else if (e.command == 0) {
                        out << "---";
                    } else {
                        const MenuText parts = SplitMenuText(e.text);
                        QString text = QString::fromUtf8(parts.text.data(), parts.text.size());
                        if (!parts.shortcut.empty()) {
                            text += u'\t' + QKeySequence(QString::fromUtf8(parts.shortcut.data(),
                                                                           parts.shortcut.size()))
                                                .toString();
                        }
                        out << text;
                    }
                }
                return out;
            };
        QStringList menus;
        QStringList items;
        for (QAction* popup : frame.menuBar()->actions()) {
            menus << popup->text();
            items << Flatten(popup->menu());
        }
        QStringList wanted;
        for (const MenuEntry& popup : MainMenu()) {
            wanted << expected(popup.children);
        }
        QCOMPARE(items, wanted);
        QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Ostrel", "&Help"}));
        // The shortcut is the action's, not part of its text: a screen reader says "New Class".
        QCOMPARE(frame.Action(ID_FILE_NEW_CLASS)->text(), QStringLiteral("&New Class"));
        QCOMPARE(frame.Action(ID_FILE_NEW_CLASS)->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(frame.Action(ID_HELP)->shortcut(), QKeySequence(Qt::Key_F1));
        // Shift+L works but is not shown beside "Load Ostrel...".
        QVERIFY(frame.Action(ID_LIB_LOAD)->shortcut().isEmpty());
    }

    void commandsFollowTheirHandlersAndRules() {
        Fixture f;
        CMainFrame& frame = f.Open();
        const CCommandRegistry& commands = frame.Commands();
        // A command without a handler is disabled; one with a handler follows its rule. On
        // the "Directory" tab with the root selected, every registered command is enabled
        // but those that need an item or links.
        const std::set<int> needItemOrLinks = {
            ID_FILE_ADD_FROM_FILES, ID_FILE_ADD_FROM_FOLDER, ID_EDIT_CUT_LINK,
            ID_EDIT_PASTE_LINK,     ID_EDIT_DELETE_LINK,     ID_EDIT_MOVE_UP,
            ID_EDIT_MOVE_DOWN,      ID_EDIT_MOVE_TO_TOP,     ID_EDIT_ADD_TO_BOOKMARK,
            ID_EDIT_CREATE_HTML,    ID_FILE_OPEN_FILE,       ID_FILE_GO_TO_FOLDER,
            ID_FILE_MOVE_TO,        ID_FILE_COPY_TO,         ID_FILE_DELETE_FILES,
            ID_LINK_RELINK};
        for (const auto& [command, action] : commands.Actions()) {
            const bool expected =
                commands.HasHandler(command) && needItemOrLinks.count(command) == 0;
            QVERIFY2(action->isEnabled() == expected, qPrintable(action->text()));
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

    void statesFollowEventsWithoutPolling() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        StoreLinks(lib, {MakeLink(20, "a", "/d/a.txt"), MakeLink(20, "b", "/d/b.txt")});
        CMainFrame& frame = f.Open();
        QAction* newClass = frame.Action(ID_FILE_NEW_CLASS);
        QAction* addFiles = frame.Action(ID_FILE_ADD_FROM_FILES);
        // Nothing here calls UpdateCommandUi: the tab, the tree and the bars announce their
        // changes, and the states follow at once.
        QVERIFY(newClass->isEnabled());
        frame.Tabs()->SetActivePage(1);
        QVERIFY(!newClass->isEnabled()); // a class selected in the hidden tree does not count
        frame.Tabs()->SetActivePage(0);
        QVERIFY(newClass->isEnabled());
        QVERIFY(!addFiles->isEnabled());
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QVERIFY(addFiles->isEnabled());
        QVERIFY(!newClass->isEnabled());
        frame.statusBar()->hide();
        QVERIFY(!frame.Action(ID_VIEW_STATUS_BAR)->isChecked());
        frame.statusBar()->show();
        QVERIFY(frame.Action(ID_VIEW_STATUS_BAR)->isChecked());
        frame.ToolBar()->hide();
        QVERIFY(!frame.Action(ID_VIEW_TOOLBAR)->isChecked());
        // A disabled command's accelerator does nothing.
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0));
        frame.m_pLinkList->setFocus();
        QTest::keyClick(frame.m_pLinkList, Qt::Key_I, Qt::ControlModifier); // New Item
        QCOMPARE(frame.m_pClassTree->topLevelItem(0)->childCount(), 2);
        frame.Tabs()->SetActivePage(1);
        frame.m_pLinkList->setFocus();
        QTest::keyClick(frame.m_pLinkList, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(frame.m_pClassTree->topLevelItem(0)->childCount(), 2);
        // No timer drives the window: a frame left alone has none running but Qt's own.
        QVERIFY(frame.findChildren<QTimer*>().isEmpty());
    }

    void lockPanesFollowTheKeys() {
        Fixture f;
        CMainFrame& frame = f.Open();
        QCOMPARE(frame.LockPane(0)->text(), QString());
        f.LockKeys().caps = true;
        f.LockKeys().num = true;
        QTest::keyClick(&frame, Qt::Key_CapsLock);
        QCOMPARE(frame.LockPane(0)->text(), QStringLiteral("CAP"));
        QCOMPARE(frame.LockPane(1)->text(), QStringLiteral("NUM"));
        QCOMPARE(frame.LockPane(2)->text(), QString());
    }

    void helpAndWebpageGoThroughTheDesktopShell() {
        Fixture f;
        CMainFrame& frame = f.Open();
        frame.SetWebpage(QStringLiteral("https://example.org/t/"));
        QVERIFY(frame.Execute(ID_HELP));
        QVERIFY(frame.Execute(ID_HELP_WEBPAGE));
        QCOMPARE(f.Shell().openedUrls.size(), size_t(2));
        QCOMPARE(f.Shell().openedUrls[0].toLocalFile(),
                 QString::fromStdString(f.folder / "Help.htm"));
        QCOMPARE(f.Shell().openedUrls[1], QUrl(QStringLiteral("https://example.org/t/")));
    }

    // A library file that cannot be used is named with the reason and left untouched; a
    // new one takes its place only when the user says so, and the old one is kept.
    void unusableLibraryIsNamedAndKept() {
        struct Case {
            const char* name;
            std::function<void(const std::string&)> damage;
            const char* reason;
        };
        const Case cases[] = {
            {"not a database", [](const std::string& p) { WriteFile(p, "plain text\n"); },
             "not a database"},
            {"truncated", [](const std::string& p) { WriteFile(p, ReadFile(p).substr(0, 1000)); },
             "malformed"},
            {"table missing", [](const std::string& p) { ExecSql(p, "DROP TABLE Book"); },
             "Book is missing"},
        };
        for (const Case& c : cases) {
            Fixture f;
            const std::string lib = f.folder / "FileInfo.fif";
            // A tree the damaged file still holds must not come back in the new library.
            StoreTreeText(lib, "(Old root\r\nKept\r\n11\r\n)\r\n");
            c.damage(lib);
            const std::string damaged = ReadFile(lib);
            QString asked;
            f.Open([&](const QString& question) {
                asked = question;
                return false;
            });
            QVERIFY2(asked.contains(QString::fromStdString(lib)), c.name);
            QVERIFY2(asked.contains(QString::fromLatin1(c.reason)), qPrintable(asked));
            QVERIFY2(ReadFile(lib) == damaged, c.name); // left as it was

            // Yes: a new library; the damaged bytes are kept under another name.
            CMainFrame& frame = f.Open([](const QString&) { return true; });
            QCOMPARE(frame.m_pClassTree->topLevelItemCount(), 1);
            QCOMPARE(frame.m_pClassTree->topLevelItem(0)->text(0),
                     QStringLiteral("Index Directory"));
            QCOMPARE(frame.m_pClassTree->topLevelItem(0)->childCount(), 0);
            QVERIFY(frame.Library().CheckLibrary().Ok());
            const QString note = frame.statusBar()->currentMessage();
            QVERIFY2(note.contains(QStringLiteral("kept as")), qPrintable(note));
            const std::string keptAs = note.section(QStringLiteral("kept as "), 1).toStdString();
            QVERIFY2(ReadFile(keptAs) == damaged, keptAs.c_str());
        }
    }

    void accessibleNames() {
        Fixture f;
        CMainFrame& frame = f.Open();
        const auto name = [](QObject* object) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
            return a != nullptr ? a->text(QAccessible::Name) : QStringLiteral("<none>");
        };
        // Menu entries are read without their shortcut and mnemonic.
        QMenu* file = frame.menuBar()->actions().first()->menu();
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(file);
        QVERIFY(menu != nullptr);
        QStringList names;
        for (int i = 0; i < menu->childCount(); ++i) {
            names << menu->child(i)->text(QAccessible::Name);
        }
        QVERIFY2(names.contains(QStringLiteral("New Class")), qPrintable(names.join(u'|')));
        QVERIFY(names.contains(QStringLiteral("Add Link From Files...")));
        // Buttons that show a picture only, and the tree, carry names.
        auto* page = frame.Tabs()->widget(0);
        QCOMPARE(name(page->findChild<QToolButton*>(QStringLiteral("MoveUpButton"))),
                 QStringLiteral("Move Up"));
        QCOMPARE(name(page->findChild<QToolButton*>(QStringLiteral("MoveDownButton"))),
                 QStringLiteral("Move Down"));
        QCOMPARE(name(frame.m_pClassTree), QStringLiteral("Class tree"));
        QCOMPARE(frame.m_pClassTree->headerItem()->text(0), QStringLiteral("Classes and items"));
        // Toolbar buttons are read by their command's name.
        QStringList toolbar;
        for (QAction* a : frame.ToolBar()->actions()) {
            if (QWidget* button = frame.ToolBar()->widgetForAction(a);
                button && !a->isSeparator()) {
                toolbar << name(button);
            }
        }
        QCOMPARE(toolbar.first(), QStringLiteral("New Class"));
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
        QVERIFY(again.statusBar()->isVisible());

        // A hidden status bar stays hidden at the next start.
        again.Execute(ID_VIEW_STATUS_BAR);
        again.close();
        CMainFrame& hidden = f.Open();
        QVERIFY(!hidden.statusBar()->isVisible());
        QVERIFY(!hidden.Action(ID_VIEW_STATUS_BAR)->isChecked());
        hidden.Execute(ID_VIEW_STATUS_BAR);

        // A damaged saved layout leaves the default positions.
        hidden.close();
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

TALLOWBY_GUI_TEST_MAIN(MainFrameTest)

#include "MainFrameTest.moc"
