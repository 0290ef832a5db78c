// The index page driven in the real window: the item list, the prefix search as the user
// types, choosing a name, and the history kept across starts.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "gui/GuiFixture.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "search/FindPanel.h"
#include "settings/SettingsFile.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/CoolTabCtrl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace {

// Finds the page by its object name and makes it the active tab, so it is shown before the test
// drives it.
CFindPanel* Panel(CMainFrame& frame) {
    auto* panel = frame.findChild<CFindPanel*>(QStringLiteral("FindPanel"));
    Q_ASSERT(panel != nullptr);
    frame.Tabs()->SetActivePage(frame.Tabs()->indexOf(panel));
    return panel;
}

QStringList Names(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names << list->item(i)->text();
    }
    return names;
}

QStringList Entries(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    return texts;
}

// An empty string when nothing is selected, which is what the "x" case expects.
QString Selected(const QListWidget* list) {
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// The keys go to the box, which has the focus and hands them to its edit field.
void Type(CFindPanel* panel, const QString& text) {
    QComboBox* box = panel->FindBox();
    box->setFocus();
    // Selecting all and deleting first makes each call replace the box's text instead of appending
    // to what an earlier call typed.
    box->lineEdit()->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

void ClickName(CFindPanel* panel, const QString& name) {
    // The name must occur exactly once. Scrolling it into view first keeps its rectangle inside
    // the viewport, so the click lands on it even in the 25-row list.
    QListWidget* list = panel->ItemList();
    const auto found = list->findItems(name, Qt::MatchExactly);
    Q_ASSERT(found.size() == 1);
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

// Alpha sits under Root, Beta under Work and alpine under Work/Deep. The number after each name
// matches a link's first argument in StoreThreeItems, so each item has one link of its own.
const char* const kTree = "(Root\r\n(Work\r\n(Deep\r\nalpine\r\n12\r\n)\r\nBeta\r\n13\r\n)\r\n"
                          "Alpha\r\n11\r\n)\r\n";

void StoreThreeItems(const std::string& lib) {
    StoreTreeText(lib, kTree);
    StoreLinks(lib, {MakeLink(11, "in Alpha", "/a"), MakeLink(12, "in alpine", "/b"),
                     MakeLink(13, "in Beta", "/c")});
}

} // namespace

class FindPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and clears the stored settings, so one test's history never
    // reaches the next.
    void init() { Settings()->remove(QString()); }

    void listsItemsOfEveryDepthInOrderAndNoClass() {
        Fixture f;
        StoreThreeItems(f.folder / "FileInfo.fif");
        CMainFrame& frame = f.Open();
        CFindPanel* panel = Panel(frame);
        // Only the three items are listed, not Root, Work or Deep. Their order ignores letter
        // case: case-sensitive order would put Beta before alpine.
        QCOMPARE(Names(panel->ItemList()), QStringList({"Alpha", "alpine", "Beta"}));

        // A new item in the tree is listed as soon as the tree is stored.
        frame.m_pClassTree->SelectRoot();
        frame.m_pClassTree->OnNewItem();
        QCOMPARE(panel->ItemList()->count(), 4);
    }

    // Tree changes stored while the page is hidden are listed once it shows, and each row
    // still leads to its own item's links.
    void changesWhileThePageIsHiddenAreListedWhenItShows() {
        Fixture f;
        StoreThreeItems(f.folder / "FileInfo.fif");
        CMainFrame& frame = f.Open();
        // Switches to the first tab so the new item and its rename happen while the find page is
        // not the active one.
        frame.Tabs()->SetActivePage(0);
        frame.m_pClassTree->SelectRoot();
        frame.m_pClassTree->OnNewItem();
        // The new item sorts first as Aardvark and has no links, so clicking it below empties the
        // link list.
        QVERIFY(frame.m_pClassTree->RenameSelected("Aardvark"));
        CFindPanel* panel = Panel(frame);
        QCOMPARE(Names(panel->ItemList()), QStringList({"Aardvark", "Alpha", "alpine", "Beta"}));
        ClickName(panel, "Beta");
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"in Beta"}));
        ClickName(panel, "Aardvark");
        QCOMPARE(Titles(frame.m_pLinkList), QStringList());
        // Aardvark is row 0 and Alpha row 1, so the search begins at Alpha and "alp" stops there
        // rather than at alpine.
        Type(panel, "alp"); // the search begins at the second row, Alpha now
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"in Alpha"}));
    }

    void typingSelectsTheFirstFittingNameAfterTheFirst() {
        Fixture f;
        StoreThreeItems(f.folder / "FileInfo.fif");
        CMainFrame& frame = f.Open();
        CFindPanel* panel = Panel(frame);
        frame.m_pClassTree->SelectRoot();
        const auto treeSelection = frame.m_pClassTree->currentItem();

        struct Case {
            QString typed;
            QString selected;
            QStringList links;
        };
        // Rows are Alpha, alpine, Beta. "al" and "alp" fit both Alpha and alpine, but the search
        // begins at row 1, so alpine wins. "alpha" fits only row 0, which it still reaches. "x"
        // fits nothing, which clears the selection and the links.
        const Case cases[] = {
            {"al", "alpine", {"in alpine"}},
            {"alp", "alpine", {"in alpine"}},
            {"alpha", "Alpha", {"in Alpha"}},
            {"B", "Beta", {"in Beta"}},
            {"x", QString(), {}},
        };
        for (const Case& c : cases) {
            Type(panel, c.typed);
            QCOMPARE(Selected(panel->ItemList()), c.selected);
            QCOMPARE(Titles(frame.m_pLinkList), c.links);
        }
        // Searching in the list leaves the tree's own selection untouched.
        QCOMPARE(frame.m_pClassTree->currentItem(), treeSelection);
        // Typing keeps no history.
        QCOMPARE(panel->FindBox()->count(), 0);
    }

    void choosingANameShowsItsLinksAndKeepsItOnceInTheHistory() {
        Fixture f;
        StoreThreeItems(f.folder / "FileInfo.fif");
        CMainFrame& frame = f.Open();
        CFindPanel* panel = Panel(frame);

        // The keyboard entering the list chooses nothing; an arrow key then does.
        panel->ItemList()->setFocus(Qt::TabFocusReason);
        QVERIFY(panel->ItemList()->hasFocus());
        QVERIFY(Entries(panel->FindBox()).isEmpty());
        QVERIFY(Titles(frame.m_pLinkList).isEmpty());
        // The Down key lands on the second row, alpine, and that choice is the first one added to
        // the history.
        QTest::keyClick(panel->ItemList(), Qt::Key_Down);
        QCOMPARE(Selected(panel->ItemList()), QStringLiteral("alpine"));
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"in alpine"}));
        QCOMPARE(Entries(panel->FindBox()), QStringList({"alpine"}));

        ClickName(panel, "Beta");
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"in Beta"}));
        QCOMPARE(panel->FindBox()->currentText(), QStringLiteral("Beta"));
        ClickName(panel, "Alpha");
        ClickName(panel, "Beta"); // clicked again: one copy, on top
        ClickName(panel, "Beta"); // the selected name clicked once more
        // History runs newest first with no duplicates. Beta, Alpha, Beta, Beta on top of alpine
        // gives Beta, Alpha, alpine, and reclicking the selected name adds nothing.
        QCOMPARE(Entries(panel->FindBox()), QStringList({"Beta", "Alpha", "alpine"}));
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"in Beta"}));

        // The name put in the box does not search: the selection stays on the clicked name.
        QCOMPARE(Selected(panel->ItemList()), QStringLiteral("Beta"));

        // The same order is written at once to the data set's settings file under DataIndex.
        CSettingsFile file;
        file.Load(f.folder / "DataSet.ini");
        std::vector<std::string> stored;
        file.ReadList("DataIndex", "Item", stored);
        QCOMPARE(stored, std::vector<std::string>({"Beta", "Alpha", "alpine"}));
    }

    void theHistoryHoldsTwentyAndComesBackReversed() {
        // Twenty-five items directly under Root, named Item100 to Item124, each followed by its
        // own number.
        std::string tree = "(Root\r\n";
        for (int i = 0; i < 25; ++i) {
            tree += "Item" + std::to_string(100 + i) + "\r\n" + std::to_string(100 + i) + "\r\n";
        }
        tree += ")\r\n";
        Fixture f;
        StoreTreeText(f.folder / "FileInfo.fif", tree);
        CMainFrame& frame = f.Open();
        CFindPanel* panel = Panel(frame);
        for (int i = 0; i < 25; ++i) {
            ClickName(panel, QStringLiteral("Item%1").arg(100 + i));
        }
        // The box keeps all 25 for the session. The file keeps only the 20 newest, newest first:
        // Item124 down to Item105.
        QCOMPARE(panel->FindBox()->count(), 25);
        CSettingsFile file;
        file.Load(f.folder / "DataSet.ini");
        std::vector<std::string> stored;
        file.ReadList("DataIndex", "Item", stored);
        QCOMPARE(stored.size(), std::size_t(20));
        QCOMPARE(stored.front(), std::string("Item124"));
        QCOMPARE(stored.back(), std::string("Item105"));

        frame.close();
        CFindPanel* reopened = Panel(f.Open());
        const QStringList entries = Entries(reopened->FindBox());
        QCOMPARE(entries.size(), 20);
        // Reloaded, the box lists the stored entries reversed, oldest first.
        QCOMPARE(entries.first(), QStringLiteral("Item105"));
        QCOMPARE(entries.last(), QStringLiteral("Item124"));
    }

    // No tree is stored, so the list is empty and typing selects nothing.
    void aLibraryWithoutATreeListsNothing() {
        Fixture f;
        CFindPanel* panel = Panel(f.Open());
        QCOMPARE(panel->ItemList()->count(), 0);
        Type(panel, "a");
        QVERIFY(panel->ItemList()->selectedItems().isEmpty());
    }
};

TALLOWBY_GUI_TEST_MAIN(FindPanelTest)
#include "FindPanelTest.moc"
