// The class tree as the user works it: loading, New Class, New Item, rename, delete with
// links, the link list following the selection, and the context menu's enabling.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "gui/GuiFixture.h"
#include "library/LibraryService.h"
#include "links/LinkListCtrl.h"
#include "store/QuerySets.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/CoolTabCtrl.h"
#include "ui/FailureReport.h"

#include <QLineEdit>
#include <QMenu>
#include <QTreeWidgetItemIterator>

#include <future>

namespace {

// Rename's command id, named to fit the command table in the menu test.
constexpr int kRename = ID_TREE_RENAME;

// Walks down from the root by slash-separated names, taking the first child whose text matches
// each part. A missing part gives null, kept to the end by the node check. An empty path splits
// into no parts and gives the root.
QTreeWidgetItem* Find(CClassTreeCtrl* tree, const QString& path) {
    QTreeWidgetItem* node = tree->topLevelItem(0);
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; node && i < node->childCount(); ++i) {
            if (node->child(i)->text(0) == part) {
                next = node->child(i);
                break;
            }
        }
        node = next;
    }
    return node;
}

// The read status is ignored; callers compare only the text.
std::string StoredText(const std::string& library) {
    std::string text;
    ReadClassTreeText(library, text);
    return text;
}

QMenu* TreeMenu(CMainFrame& frame) {
    // The class tree's command table built into a menu in the tree's scope, with no parent. Tests
    // delete it through unique_ptr.
    return frame.Commands().BuildMenu(ClassTreeMenu(), CommandScope::ClassTreeMenu, nullptr);
}

// A root named Index Directory holding class Papers with item Notes (id 11), then item Misc (id
// 12).
const std::string kExample =
    "(Index Directory\r\n(Papers\r\nNotes\r\n11\r\n)\r\nMisc\r\n12\r\n)\r\n";

} // namespace

class ClassTreeTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void emptyLibraryShowsTheRootAndTheFirstChangeStoresIt() {
        Fixture f;
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Index Directory"));
        std::string text;
        // A fresh library has no tree row. The default root exists only in the window until the
        // first change.
        QCOMPARE(ReadClassTreeText(f.folder / "FileInfo.fif", text), TreeTextRead::NoRow);

        // The root is current on opening, so the new item goes under it. The first item of an
        // empty tree gets id 11.
        frame.Execute(ID_FILE_NEW_ITEM);
        QCOMPARE(StoredText(f.folder / "FileInfo.fif"),
                 std::string("(Index Directory\r\nNew Item\r\n11\r\n)\r\n"));
    }

    void newClassNumbersAndNewItemIds() {
        Fixture f;
        // Largest stored id 40: the next new item gets 42.
        StoreTreeText(f.folder / "FileInfo.fif",
                      "(Root\r\n(New Class2\r\n)\r\nNew Class1\r\n40\r\n(C\r\n)\r\n)\r\n");
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        // NextItemId is one past the largest stored id. The item then created gets one more, 42.
        QCOMPARE(tree->NextItemId(), 41);
        frame.Tabs()->SetActivePage(2);
        QVERIFY(!frame.Action(ID_FILE_NEW_CLASS)->isEnabled()); // only on the Directory tab
        frame.Tabs()->SetActivePage(0);
        QVERIFY(frame.Action(ID_FILE_NEW_CLASS)->isEnabled());

        tree->setCurrentItem(tree->topLevelItem(0));
        // With New Class1 and New Class2 already taken, the new class is named New Class3.
        frame.Execute(ID_FILE_NEW_CLASS);
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("New Class3"));
        tree->setCurrentItem(tree->topLevelItem(0));
        frame.Execute(ID_FILE_NEW_ITEM);
        frame.Execute(ID_FILE_NEW_ITEM); // disabled now: the new item is selected
        tree->setCurrentItem(Find(tree, "C"));
        // Under class C the next new item gets 43, after the 42 given under the root.
        frame.Execute(ID_FILE_NEW_ITEM);
        QCOMPARE(CClassTreeCtrl::ItemIdOf(tree->currentItem()), 43);
        // New nodes are appended as the last child of their parent: New Class3 and item 42 go
        // after C under the root, and item 43 goes inside C.
        QCOMPARE(
            StoredText(f.folder / "FileInfo.fif"),
            std::string(
                "(Root\r\n(New Class2\r\n)\r\nNew Class1\r\n40\r\n(C\r\nNew Item\r\n43\r\n)\r\n"
                "(New Class3\r\n)\r\nNew Item\r\n42\r\n)\r\n"));
        QVERIFY(!frame.Action(ID_FILE_NEW_CLASS)->isEnabled()); // an item is selected
    }

    void renameRules() {
        Fixture f;
        StoreTreeText(f.folder / "FileInfo.fif",
                      "(Root\r\n(Alpha\r\n)\r\nBeta\r\n11\r\nGamma\r\n12\r\n)\r\n");
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        const std::string lib = f.folder / "FileInfo.fif";

        tree->setCurrentItem(Find(tree, "Gamma"));
        QVERIFY(!tree->RenameSelected("Beta"));   // a sibling's name
        QVERIFY(!tree->RenameSelected("(Gamma")); // would read back as a class
        QVERIFY(!tree->RenameSelected("two\nlines"));
        // Sibling names are compared exactly, so "beta" is accepted next to "Beta".
        QVERIFY(tree->RenameSelected("beta")); // letter case differs: accepted
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("beta"));
        tree->setCurrentItem(Find(tree, "Alpha"));
        // A class line already starts with "(", so this name is stored as "((Alpha)" and reads
        // back unchanged.
        QVERIFY(tree->RenameSelected("(Alpha)")); // fine for a class
        tree->setCurrentItem(tree->topLevelItem(0));
        // The root cannot be renamed.
        QVERIFY(!tree->RenameSelected("New root"));
        QCOMPARE(StoredText(lib),
                 std::string("(Root\r\n((Alpha)\r\n)\r\nBeta\r\n11\r\nbeta\r\n12\r\n)\r\n"));

        // In place: typing and Enter renames, Escape keeps the old name.
        tree->setCurrentItem(Find(tree, "Beta"));
        // OnRename opens a QLineEdit on the current row as its index widget, which the test then
        // drives.
        tree->OnRename();
        auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(tree->currentIndex()));
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier); // stays in the editor
        QCOMPARE(frame.Tabs()->GetActivePage(), 0);
        QTest::keyClicks(editor, "Delta");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the edit ends through a queued call
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Delta"));
        tree->OnRename();
        editor = qobject_cast<QLineEdit*>(tree->indexWidget(tree->currentIndex()));
        QVERIFY(editor != nullptr);
        QTest::keyClicks(editor, "Epsilon");
        // Escape drops "Epsilon", so only Delta reaches the file.
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Delta"));
        QCOMPARE(StoredText(lib),
                 std::string("(Root\r\n((Alpha)\r\n)\r\nDelta\r\n11\r\nbeta\r\n12\r\n)\r\n"));
    }

    void deleteRemovesTheLinksBelow() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\n(Full\r\nA\r\n11\r\n)\r\nB\r\n12\r\n(Empty\r\n)\r\n)\r\n");
        StoreLinks(lib, {MakeLink(11, "a1", "/x/a1.txt"), MakeLink(12, "b1", "/x/b1.txt"),
                         MakeLink(11, "a2", "/x/a2.txt"), MakeLink(12, "b2", "/x/b2.txt")});
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        int asked = 0;
        bool answer = false;
        // Replaces the Yes/No question with a function that counts the calls and returns answer,
        // so the test decides each reply.
        tree->SetDeleteConfirmation([&] {
            ++asked;
            return answer;
        });

        // The root and a class with children cannot be deleted.
        for (const char* path : {"", "Full"}) {
            // An empty path picks the root.
            tree->setCurrentItem(path[0] ? Find(tree, path) : tree->topLevelItem(0));
            // Delete is disabled for both. OnDelete is still called to show it neither asks nor
            // deletes.
            QVERIFY(!frame.Commands().IsEnabled(ID_EDIT_DELETE_LINK, CommandScope::ClassTreeMenu));
            tree->OnDelete();
        }
        QCOMPARE(asked, 0);

        tree->setCurrentItem(Find(tree, "Full/A"));
        QCOMPARE(frame.m_pLinkList->RowCount(), 2); // the selection showed its links
        // The Delete key asks first. The answer No keeps the item and both links of item 11.
        QTest::keyClick(tree, Qt::Key_Delete);      // answered No
        QCOMPARE(asked, 1);
        QVERIFY(Find(tree, "Full/A") != nullptr);
        QCOMPARE(StoredLinkIds(lib, 11).size(), size_t(2));

        answer = true;
        // Yes removes item A's node, its text lines and its two links, and leaves item B's links.
        QTest::keyClick(tree, Qt::Key_Delete);
        QVERIFY(Find(tree, "Full/A") == nullptr);
        QVERIFY(StoredLinkIds(lib, 11).empty());
        QCOMPARE(StoredLinkIds(lib, 12).size(), size_t(2));
        QCOMPARE(StoredText(lib),
                 std::string("(Root\r\n(Full\r\n)\r\nB\r\n12\r\n(Empty\r\n)\r\n)\r\n"));

        // The list follows the selection, which moved to a neighbour.
        QVERIFY(tree->currentItem() != nullptr);
        // The neighbour chosen is not fixed here. Item B shows its 2 links, while a class shows
        // none.
        const int expected = CClassTreeCtrl::KindOf(tree->currentItem()) == NodeKind::Item ? 2 : 0;
        QCOMPARE(frame.m_pLinkList->RowCount(), expected);
    }

    // New Item or New Class while a name is being edited: the typed name goes to the node
    // the editor was opened on, not to the new node.
    void renameInProgressGoesToItsOwnNode() {
        Fixture f;
        StoreTreeText(f.folder / "FileInfo.fif", "(Root\r\n(Alpha\r\n)\r\n)\r\n");
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        for (int command : {ID_FILE_NEW_ITEM, ID_FILE_NEW_CLASS}) {
            // Alpha is reselected each time, because the command in the previous round selected
            // the node it made.
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            tree->OnRename();
            auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(tree->currentIndex()));
            QVERIFY(editor != nullptr);
            // Text is set without Return, so the name is still pending when the command runs.
            editor->setText(command == ID_FILE_NEW_ITEM ? "Renamed" : "Again");
            QVERIFY(frame.Execute(command));
            // Lets the queued end of the edit run before the next round.
            QCoreApplication::processEvents();
        }
        const QTreeWidgetItem* alpha = tree->topLevelItem(0)->child(0);
        // The later name wins. Both new nodes sit inside Alpha, which was current when each
        // command ran.
        QCOMPARE(alpha->text(0), QStringLiteral("Again"));
        QCOMPARE(alpha->child(0)->text(0), QStringLiteral("New Item"));
        QCOMPARE(alpha->child(1)->text(0), QStringLiteral("New Class1"));
        QCOMPARE(
            StoredText(f.folder / "FileInfo.fif"),
            std::string("(Root\r\n(Again\r\nNew Item\r\n11\r\n(New Class1\r\n)\r\n)\r\n)\r\n"));
    }

    // A library whose classes nest tens of thousands of levels deep opens, changes and
    // closes: the tree's walks keep their own stacks.
    void deepNestingOpensAndSaves() {
        Fixture f;
        // 40,000 lines opening a class named c, then 40,000 closing lines: each class holds the
        // next one.
        constexpr int kDepth = 40000;
        std::string text;
        for (int i = 0; i < kDepth; ++i) {
            text += "(c\r\n";
        }
        for (int i = 0; i < kDepth; ++i) {
            text += ")\r\n";
        }
        StoreTreeText(f.folder / "FileInfo.fif", text);
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        QCOMPARE(tree->topLevelItemCount(), 1);
        QVERIFY(frame.Execute(ID_FILE_NEW_ITEM)); // stores the whole text again
        const std::string stored = StoredText(f.folder / "FileInfo.fif");
        // The stored text grows by exactly the new item's two lines, so the deep part was written
        // back unchanged.
        QCOMPARE(stored.size(), text.size() + std::string("New Item\r\n11\r\n").size());
        // Destroys the window here so closing the deep tree is part of this test.
        f.frame.reset();
    }

    // A tree of 100 classes of 100 items each comes into the control whole: every row in
    // text order with its name, kind, id, icon and editability; a change stores the same
    // text with that change alone.
    void largeTreeLoadsEveryRowAndStoresChangesExactly() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        struct Row {
            QString name;
            NodeKind kind;
            std::int32_t id;
        };
        // Expected rows in the tree iterator's order, a parent before its children. The root and
        // classes have id 0.
        std::vector<Row> rows{{"Index Directory", NodeKind::Root, 0}};
        std::string text = "(Index Directory\r\n";
        // Ids run from 11 to 10010, 100 per class, so class c holds ids 11 + 100c to 110 + 100c.
        for (int c = 0, id = 11; c < 100; ++c) {
            text += "(Class " + std::to_string(c) + "\r\n";
            rows.push_back({QStringLiteral("Class %1").arg(c), NodeKind::Class, 0});
            for (int i = 0; i < 100; ++i, ++id) {
                text += "Item " + std::to_string(id) + "\r\n" + std::to_string(id) + "\r\n";
                rows.push_back({QStringLiteral("Item %1").arg(id), NodeKind::Item, id});
            }
            text += ")\r\n";
        }
        text += ")\r\n";
        StoreTreeText(lib, text);
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;

        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QCOMPARE(root->childCount(), 100);
        QCOMPARE(tree->currentItem(), root);
        // Icons are compared as rendered 16-pixel images: an item's picture exists and differs
        // from a class's.
        const QImage itemPicture = Find(tree, "Class 0/Item 11")->icon(0).pixmap(16).toImage();
        const QImage classPicture = Find(tree, "Class 0")->icon(0).pixmap(16).toImage();
        QVERIFY(!itemPicture.isNull());
        QVERIFY(itemPicture != classPicture);
        std::size_t at = 0;
        // The iterator also visits children of collapsed nodes; at counts every node seen.
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it, ++at) {
            const QTreeWidgetItem* node = *it;
            QVERIFY2(at < rows.size(), "more rows than nodes");
            const Row& want = rows[at];
            QCOMPARE(node->text(0), want.name);
            QCOMPARE(CClassTreeCtrl::KindOf(node), want.kind);
            QCOMPARE(CClassTreeCtrl::ItemIdOf(node), want.id);
            // Every node but the root can be edited.
            QCOMPARE(bool(node->flags() & Qt::ItemIsEditable), want.kind != NodeKind::Root);
            QVERIFY(!node->isExpanded() || node == root);
        }
        QCOMPARE(at, rows.size()); // 10,101 rows
        // Class 73 holds ids 7311 to 7410, so item 7353 is its child at index 42 (7353 − 7311).
        QTreeWidgetItem* deep = Find(tree, "Class 73/Item 7353");
        QVERIFY(deep != nullptr);
        QCOMPARE(root->indexOfChild(deep->parent()), 73);
        QCOMPARE(deep->parent()->indexOfChild(deep), 42);
        QCOMPARE(CClassTreeCtrl::ItemIdOf(deep), 7353);
        QCOMPARE(deep->icon(0).pixmap(16).toImage(), itemPicture);
        // The largest id is 10010, so NextItemId gives 10011.
        QCOMPARE(tree->NextItemId(), 10011);
        // Serializing the loaded root gives back the input text byte for byte.
        QCOMPARE(tree->SerializeNode(root), text);

        // New Item, rename and delete each store the whole text with their change alone.
        const std::string tail = ")\r\n)\r\n";
        // The text without its last two closing lines, ending just after Class 99's last item,
        // where the new item goes.
        const std::string before = text.substr(0, text.size() - tail.size());
        tree->setCurrentItem(Find(tree, "Class 99"));
        QVERIFY(frame.Execute(ID_FILE_NEW_ITEM));
        // As in every library, the new item's id is one past NextItemId.
        QCOMPARE(StoredText(lib), before + "New Item\r\n10012\r\n" + tail);
        QVERIFY(tree->RenameSelected("Renamed"));
        QCOMPARE(StoredText(lib), before + "Renamed\r\n10012\r\n" + tail);
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Renamed"));
        tree->SetDeleteConfirmation([] { return true; });
        // Deleting the new item, still current, brings back the original text and Class 99's 100
        // children.
        tree->OnDelete();
        QCOMPARE(StoredText(lib), text);
        QCOMPARE(Find(tree, "Class 99")->childCount(), 100);
    }

    // Rows read ahead away from the window show as they are; a read that failed is made
    // again through the service, so the tree still comes from the library.
    void treeReadAheadShowsItsRowsOrReadsAgain() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kExample);
        CLibraryService service(lib);
        // A tree outside any window, given a service bound to lib for reading again.
        CClassTreeCtrl tree;
        tree.SetService(&service);

        // As the window does: made on another thread, shown on this one.
        tree.LoadClassTree(
            std::async(std::launch::async, CClassTreeCtrl::PrepareClassTree, lib).get());
        QCOMPARE(tree.SerializeNode(tree.topLevelItem(0)), kExample);
        // Largest id 12, so 13.
        QCOMPARE(tree.NextItemId(), 13);
        QVERIFY(!Find(&tree, "Papers/Notes")->icon(0).isNull());

        // New stored text, so a read made again can be told from the first one.
        StoreTreeText(lib, "(Index Directory\r\nOther\r\n30\r\n)\r\n");
        const PreparedClassTree failed = CClassTreeCtrl::PrepareClassTree(f.folder / "missing.fif");
        QCOMPARE(failed.read, TreeTextRead::Failed);
        // Given a failed result, the tree reads through the service set above. That service is
        // bound to lib, so it shows Other with id 30.
        tree.LoadClassTree(CClassTreeCtrl::PrepareClassTree(f.folder / "missing.fif"));
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(tree.SerializeNode(tree.topLevelItem(0)),
                 std::string("(Index Directory\r\nOther\r\n30\r\n)\r\n"));
        QCOMPARE(tree.NextItemId(), 31);
    }

    // A delete is one transaction: when the tree text cannot be stored, the item stays in
    // the window and in the file, and so do its links.
    void deleteThatCannotStoreTheTreeKeepsItemAndLinks() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        const std::string text = "(Root\r\nA\r\n11\r\nB\r\n12\r\n)\r\n";
        StoreTreeText(lib, text);
        StoreLinks(lib, {MakeLink(11, "a1", "/x/a1.txt"), MakeLink(11, "a2", "/x/a2.txt")});
        // As a read-only file would, but also for root: the tree's row refuses every change.
        ExecSql(lib, "CREATE TRIGGER keep BEFORE UPDATE ON ItemDir "
                     "BEGIN SELECT RAISE(ABORT, 'the tree is read-only'); END");
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        QStringList told;
        SetFailureSink([&](const QString& sentence, const QString& detail) {
            told << sentence + u' ' + detail;
        });
        tree->SetDeleteConfirmation([] { return true; });
        tree->setCurrentItem(Find(tree, "A"));
        // Confirmed, but the tree text cannot be stored. The item, its links and the text stay,
        // and one report carries the trigger's message.
        tree->OnDelete();
        SetFailureSink({});
        QVERIFY(Find(tree, "A") != nullptr);
        QCOMPARE(StoredLinkIds(lib, 11).size(), size_t(2));
        QCOMPARE(StoredText(lib), text);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("the tree is read-only")), qPrintable(told[0]));

        // A new item that cannot be stored leaves the window again.
        tree->setCurrentItem(tree->topLevelItem(0));
        // A sink that drops reports, so the new item's failure is neither recorded nor shown.
        SetFailureSink([&](const QString&, const QString&) {});
        frame.Execute(ID_FILE_NEW_ITEM);
        SetFailureSink({});
        // Still only A and B, with the root current again.
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    }

    void selectingShowsAnItemsLinksAndNothingForAClass() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, kExample);
        auto b = MakeLink(11, "second", "/x/b.txt");
        b.nIndex = 5;
        auto a = MakeLink(11, "first", "/x/a.txt");
        a.nIndex = 1;
        // "second" is stored first with nIndex 5, and "first" after it with nIndex 1.
        StoreLinks(lib, {b, a, MakeLink(12, "misc", "/x/m.txt")});
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        CLinkListCtrl* list = frame.m_pLinkList;
        // The root is selected on opening and the link list is empty.
        QCOMPARE(tree->SelectedNodeKind(), NodeKind::Root);
        QCOMPARE(list->RowCount(), 0);
        tree->setCurrentItem(Find(tree, "Papers/Notes"));
        QCOMPARE(list->RowCount(), 2);
        // Column 1 holds the title: row 0 is "first", not the link stored first.
        QCOMPARE(list->model()->index(0, 1).data().toString(), QStringLiteral("first"));
        QCOMPARE(list->FirstSelectedRow(), 0);
        tree->setCurrentItem(Find(tree, "Papers"));
        QCOMPARE(list->RowCount(), 0);

        // While a cell is being edited the list keeps its rows.
        tree->setCurrentItem(Find(tree, "Misc"));
        QCOMPARE(list->RowCount(), 1);
        // Set directly to act as a cell edit in progress. Selecting Notes then leaves Misc's
        // single row in place.
        frame.m_bCellEditing = true;
        tree->setCurrentItem(Find(tree, "Papers/Notes"));
        QCOMPARE(list->RowCount(), 1);
        frame.m_bCellEditing = false;
    }

    void contextMenuEnabling() {
        Fixture f;
        StoreTreeText(f.folder / "FileInfo.fif",
                      "(Root\r\n(Full\r\nA\r\n11\r\n)\r\n(Empty\r\n)\r\n)\r\n");
        CMainFrame& frame = f.Open();
        CClassTreeCtrl* tree = frame.m_pClassTree;
        struct Case {
            const char* node;
            QList<bool> rules; // New Class, New Item, Delete, Rename, Add Files, Add Folder, Search
        };
        // The root can be neither deleted nor renamed. A class with children can be renamed but
        // not deleted, and an empty class can be both. An item takes no new nodes but can add
        // files and folders, and Search is always enabled.
        const Case cases[] = {
            {"", {true, true, false, false, false, false, true}},
            {"Full", {true, true, false, true, false, false, true}},
            {"Empty", {true, true, true, true, false, false, true}},
            {"Full/A", {false, false, true, true, true, true, true}},
        };
        const int commands[] = {ID_FILE_NEW_CLASS, ID_FILE_NEW_ITEM,       ID_EDIT_DELETE_LINK,
                                kRename,           ID_FILE_ADD_FROM_FILES, ID_FILE_ADD_FROM_FOLDER,
                                ID_FILE_SEARCH};
        for (const Case& c : cases) {
            tree->setCurrentItem(c.node[0] ? Find(tree, c.node) : tree->topLevelItem(0));
            std::unique_ptr<QMenu> menu(TreeMenu(frame));
            const QList<QAction*> actions = menu->actions();
            // Seven entries in this order, each naming its command id in data().
            QCOMPARE(actions.size(), 7);
            for (int i = 0; i < 7; ++i) {
                QCOMPARE(actions[i]->data().toInt(), commands[i]);
                QCOMPARE(actions[i]->isEnabled(), c.rules[i]);
            }
        }
        std::unique_ptr<QMenu> menu(TreeMenu(frame));
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("New Class"));
        // Text and shortcut come from the command table.
        QCOMPARE(menu->actions()[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(menu->actions()[3]->text(), QStringLiteral("Rename..."));
        // Triggering Search switches to page 2.
        menu->actions()[6]->trigger(); // Search
        QCOMPARE(frame.Tabs()->GetActivePage(), 2);
    }
};

TALLOWBY_GUI_TEST_MAIN(ClassTreeTest)

#include "ClassTreeCtrlTest.moc"
