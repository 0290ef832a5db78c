// The search page driven in the real window: what each search lists and in which order,
// the two histories and what the keys do.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "gui/GuiFixture.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "search/SearchPanel.h"
#include "settings/SettingsFile.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/CoolTabCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Finds the page by its object name and makes it the active tab before it is driven.
CSearchPanel* Panel(CMainFrame& frame) {
    auto* panel = frame.findChild<CSearchPanel*>(QStringLiteral("SearchPanel"));
    Q_ASSERT(panel != nullptr);
    frame.Tabs()->SetActivePage(frame.Tabs()->indexOf(panel));
    return panel;
}

QStringList Entries(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    return texts;
}

// Reads the list of Item entries in one section of the settings file, as the panel stored it.
std::vector<std::string> StoredHistory(const std::string& settingsPath, const char* section) {
    CSettingsFile file;
    file.Load(settingsPath);
    std::vector<std::string> texts;
    file.ReadList(section, "Item", texts);
    return texts;
}

// Types text into a box and presses Enter there, as a user does: the keys go to the box,
// which has the focus and hands them to its edit field.
void TypeAndEnter(QComboBox* box, const QString& text) {
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Each link uses number 20, the Work item's number in the trees these tests store, so every link
// belongs to Work. Key words and author are empty unless given.
FileInfoRecord Link(const std::string& title, const std::string& path, const std::string& key = {},
                    const std::string& author = {}) {
    FileInfoRecord r = MakeLink(20, title, path);
    r.chKey = key;
    r.chAuthor = author;
    return r;
}

} // namespace

class SearchPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void keyWordsListTheMatchesOfEachColumnInTurn() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nWork\r\n20\r\n)\r\n");
        // "Both" has the text in its key words and its path: it is listed once for each.
        StoreLinks(lib,
                   {Link("Both", "/docs/net/both.txt", "dot NET"), Link("Plain", "/docs/plain.txt"),
                    Link("Internet", "/docs/i.txt"), Link("ByAuthor", "/docs/a.txt", "", "Annette"),
                    Link("OnlyPath", "/srv/NET/o.txt"), Link("Title net", "/x/t.txt", "netting")});
        CMainFrame& frame = f.Open();
        const auto treeItemBefore = frame.m_pClassTree->SelectedItemId();
        CSearchPanel* panel = Panel(frame);

        TypeAndEnter(panel->KeyBox(), "net");
        // The columns are searched in turn, ignoring case: key words (Both, Title net), title
        // (Internet, Title net), author (ByAuthor, from Annette), then path (Both, OnlyPath). A
        // link is listed once per column that fits, which gives 7 rows.
        QCOMPARE(Titles(frame.m_pLinkList),
                 QStringList({"Both", "Title net", "Internet", "Title net", "ByAuthor", "Both",
                              "OnlyPath"}));
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("7 links found"));
        // The tree keeps its selection.
        QCOMPARE(frame.m_pClassTree->SelectedItemId(), treeItemBefore);
        QCOMPARE(Entries(panel->KeyBox()), QStringList({"net"}));
        QCOMPARE(StoredHistory(f.folder / "DataSet.ini", "KeyFind"),
                 std::vector<std::string>({"net"}));

        // A search that finds nothing empties the list and leaves the history alone.
        TypeAndEnter(panel->KeyBox(), "absent");
        QCOMPARE(frame.m_pLinkList->RowCount(), 0);
        QCOMPARE(Entries(panel->KeyBox()), QStringList({"net"}));
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("0 links found"));

        // The count goes once the list shows an item's links again.
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QTRY_COMPARE(Titles(frame.m_pLinkList).size(), 6);
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("For Help, press F1"));
    }

    void titleSearchesByPartOrWholeWithWildcardsAndAnyCase() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreLinks(lib,
                   {Link("report", "/r1"), Link("Report 2", "/r2"), Link("O'Brien notes", "/o"),
                    Link("été à Paris", "/e"), Link("Rapport", "/p"), Link("100% sure", "/h")});
        CMainFrame& frame = f.Open();
        CSearchPanel* panel = Panel(frame);
        auto* exact = panel->findChild<QCheckBox*>(QStringLiteral("ExactMatch"));
        auto* button = panel->findChild<QPushButton*>(QStringLiteral("TitleSearchButton"));

        struct Case {
            bool exact;
            QString text;
            QStringList titles;
        };
        // Exact compares the whole title ignoring case, so "Report" finds only "report". Otherwise
        // a part is enough and case folding covers accented letters. "_" stands for one character,
        // so "R_port" fits report and Report 2 but not Rapport. "%" stands for any run, and the
        // trailing space in "r%t " rules out the bare "report".
        const Case cases[] = {
            {true, "Report", {"report"}},
            {false, "Report", {"report", "Report 2"}},
            {false, "o'brien", {"O'Brien notes"}},
            {false, "ÉTÉ", {"été à Paris"}},
            {false, "R_port", {"report", "Report 2"}},
            {false, "r%t ", {"Report 2"}},
            {true, "r%t", {}}, // "=" compares the whole text: no wildcards
            {false, "100%", {"100% sure"}},
        };
        for (const Case& c : cases) {
            if (exact->isChecked() != c.exact) {
                // Clicks near the left edge, where the check box's indicator is.
                QTest::mouseClick(exact, Qt::LeftButton, {}, QPoint(4, exact->height() / 2));
            }
            panel->TitleBox()->setEditText(c.text);
            // Searches by the button rather than by Enter, so no text is added from the keyboard
            // path.
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(Titles(frame.m_pLinkList), c.titles);
        }
    }

    void anEmptyTextChangesNothing() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nWork\r\n20\r\n)\r\n");
        StoreLinks(lib, {Link("Shown", "/s")});
        CMainFrame& frame = f.Open();
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QCOMPARE(frame.m_pLinkList->RowCount(), 1);
        CSearchPanel* panel = Panel(frame);
        // An empty text neither runs a search nor enters the history, in either box.
        for (QComboBox* box : {panel->TitleBox(), panel->KeyBox()}) {
            TypeAndEnter(box, QString());
            QCOMPARE(Titles(frame.m_pLinkList), QStringList({"Shown"}));
            QCOMPARE(box->count(), 0);
        }
    }

    void historiesKeepTheLatestTextOnTopOnceAndTwentyInTheFile() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        std::vector<FileInfoRecord> links;
        // Each of 25 links carries one key word, word0 to word24, so every search finds something
        // and is kept. The extra Alpha link is for the title searches.
        for (int i = 0; i < 25; ++i) {
            links.push_back(Link("t", "/k", "word" + std::to_string(i)));
        }
        links.push_back(Link("Alpha", "/a"));
        StoreLinks(lib, links);
        CMainFrame& frame = f.Open();
        CSearchPanel* panel = Panel(frame);

        for (int i = 0; i < 25; ++i) {
            TypeAndEnter(panel->KeyBox(), QStringLiteral("word%1").arg(i));
        }
        // The box keeps all 25 for the session. The file keeps the 20 newest, word24 down to
        // word5.
        QCOMPARE(panel->KeyBox()->count(), 25);
        std::vector<std::string> want;
        for (int i = 24; i >= 5; --i) {
            want.push_back("word" + std::to_string(i));
        }
        QCOMPARE(StoredHistory(f.folder / "DataSet.ini", "KeyFind"), want);

        // Again: the text moves to the top and is listed once; another letter case is
        // another text.
        TypeAndEnter(panel->TitleBox(), "alpha");
        TypeAndEnter(panel->TitleBox(), "ALPHA");
        TypeAndEnter(panel->TitleBox(), "alpha");
        // Searching "alpha" again moves it back above "ALPHA" instead of adding a copy. The two
        // spellings count as different texts.
        QCOMPARE(Entries(panel->TitleBox()), QStringList({"alpha", "ALPHA"}));
        QCOMPARE(panel->TitleBox()->currentText(), QStringLiteral("alpha"));
        QCOMPARE(StoredHistory(f.folder / "DataSet.ini", "TitleFind"),
                 std::vector<std::string>({"alpha", "ALPHA"}));

        // After a restart each box lists its history alphabetically, letter case aside.
        frame.close();
        CMainFrame& again = f.Open();
        CSearchPanel* reopened = Panel(again);
        QStringList sorted = Entries(reopened->KeyBox());
        QCOMPARE(sorted.size(), 20);
        // The sort is by text, not by number: the stored word5 to word24 run word10, word11, …,
        // word19, word20, …, word24, word5, …, word9.
        QCOMPARE(sorted.first(), QStringLiteral("word10"));
        QCOMPARE(sorted.last(), QStringLiteral("word9"));
        // alpha and ALPHA are equal when case is ignored, so they keep their stored order. The
        // edit field starts empty.
        QCOMPARE(Entries(reopened->TitleBox()), QStringList({"alpha", "ALPHA"}));
        QVERIFY(reopened->TitleBox()->currentText().isEmpty());
    }

    void enterSearchesWithTheFocusedBoxAndEscapeNeverCloses() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreLinks(lib, {Link("Title hit", "/a", "key hit")});
        CMainFrame& frame = f.Open();
        CSearchPanel* panel = Panel(frame);
        panel->TitleBox()->setEditText("nothing like it");
        panel->KeyBox()->setEditText("key");

        // Enter on the check box searches with neither box.
        auto* exact = panel->findChild<QCheckBox*>(QStringLiteral("ExactMatch"));
        exact->setFocus();
        // With the check box focused, Enter searches with neither box. The list stays empty and
        // the key history gets nothing.
        QTest::keyClick(exact, Qt::Key_Return);
        QCOMPARE(frame.m_pLinkList->RowCount(), 0);
        QCOMPARE(panel->KeyBox()->count(), 0);

        panel->KeyBox()->setFocus();
        // "key" fits the link's key words "key hit".
        QTest::keyClick(panel->KeyBox(), Qt::Key_Return);
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"Title hit"}));

        panel->TitleBox()->setFocus();
        QTest::keyClick(panel->TitleBox(), Qt::Key_Return);
        // The title box's text "nothing like it" fits no title, so the list empties.
        QCOMPARE(frame.m_pLinkList->RowCount(), 0);

        QTest::keyClick(panel->TitleBox(), Qt::Key_Escape);
        // Escape, whether sent to the box or to the panel, hides neither the panel nor the window.
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(panel->isVisible());
        QVERIFY(frame.isVisible());
    }

    void theBoxesSpanThePanelAndTheButtonsStay() {
        Fixture f;
        CMainFrame& frame = f.Open();
        CSearchPanel* panel = Panel(frame);
        auto* button = panel->findChild<QPushButton*>(QStringLiteral("KeySearchButton"));
        const QRect buttonBefore = button->geometry();
        // At a narrow and a wide width, both boxes fill the panel's contents width while the
        // button keeps its geometry.
        for (int width : {180, 420}) {
            panel->resize(width, panel->height());
            QCOMPARE(panel->TitleBox()->width(), panel->contentsRect().width());
            QCOMPARE(panel->KeyBox()->geometry().left(), panel->contentsRect().left());
            QCOMPARE(panel->KeyBox()->width(), panel->contentsRect().width());
            QCOMPARE(button->geometry(), buttonBefore);
        }
        // Top to bottom as laid out: title box, its button, the check box, the key-word box.
        QVERIFY(panel->TitleBox()->geometry().bottom() < button->geometry().top());
        QVERIFY(panel->findChild<QCheckBox*>()->geometry().bottom() <
                panel->KeyBox()->geometry().top());
    }

    void damagedHistoriesShowWhatIsSound() {
        const std::string big(1 << 20, 'x');
        // TitleFind holds an empty item, gaps in the numbering and a one-mebibyte value. KeyFind
        // holds one key without a number and one with letters where the number goes.
        Fixture f("[System]\r\nTitleName=Tallowby 2.00\r\n[TitleFind]\r\nItem0=beta\r\nItem1=\r\n"
                  "Item3=Alpha\r\nItem7=" +
                  big + "\r\n[KeyFind]\r\nItem=\r\nItemX=odd\r\n");
        CMainFrame& frame = f.Open();
        CSearchPanel* panel = Panel(frame);
        const QStringList titles = Entries(panel->TitleBox());
        // The empty item is skipped and the gaps do not stop reading. Alpha and beta sort ignoring
        // case, and the large value is kept whole as the third entry.
        QCOMPARE(titles.size(), 3);
        QCOMPARE(titles.mid(0, 2), QStringList({"Alpha", "beta"}));
        QCOMPARE(titles.at(2).size(), big.size());
    }
};

TALLOWBY_GUI_TEST_MAIN(SearchPanelTest)
#include "SearchPanelTest.moc"
