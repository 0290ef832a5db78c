// Editing titles, authors and key words in place: starting an edit with the mouse, the keys
// that move it, what is stored, and the keys kept from the window's shortcuts.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "gui/GuiFixture.h"
#include "links/CellEdit.h"
#include "links/LinkEditController.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/FailureReport.h"

#include <QAction>
#include <QHeaderView>

namespace {

constexpr int kTitle = CLinkListModel::kTitle;

FileInfoRecord Stored(const std::string& lib, std::int32_t id) {
    CFileInfoSet set(FillIds(kLinkById, {id}));
    set.SetLibraryPath(lib);
    OpenLibraryRows(set);
    set.MoveFirst();
    return set.m_record;
}

struct Editing {
    Fixture f;
    std::string lib = f.folder / "FileInfo.fif";
    std::vector<std::int32_t> ids;
    CMainFrame* frame = nullptr;
    QStringList failures;

    Editing() {
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\nB\r\n21\r\n)\r\n");
        std::vector<FileInfoRecord> links;
        for (const char* t : {"alpha", "bravo", "charlie", "delta"}) {
            links.push_back(MakeLink(20, t, std::string("/d/") + t + ".txt"));
        }
        ids = StoreLinks(lib, links);
        frame = &f.Open();
        frame->resize(1200, 700);
        frame->m_pClassTree->setCurrentItem(frame->m_pClassTree->topLevelItem(0)->child(0));
        SetFailureSink([this](const QString& sentence, const QString&) { failures << sentence; });
    }
    ~Editing() { SetFailureSink({}); }

    CLinkListCtrl* List() { return frame->m_pLinkList; }
    CCellEdit* Edit() { return List()->ActiveEdit(); }
    void Click(int row, int column) {
        const QRect cell = List()->visualRect(List()->model()->index(row, column));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QString Cell(int row, int column) {
        return List()->model()->index(row, column).data().toString();
    }
    // The edit is moved or ended by the list taking the focus, as on screen.
    void Settle() { QCoreApplication::processEvents(); }
};

} // namespace

class CellEditTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void aClickEditsOnlyInEditModeAndEnterStores() {
        Editing e;
        e.Click(1, kTitle);
        QVERIFY(e.Edit() == nullptr);

        QVERIFY(e.frame->Execute(ID_EDIT_LIST_INFO));
        QVERIFY(e.frame->Action(ID_EDIT_LIST_INFO)->isChecked());
        e.Click(1, CLinkListModel::kSize); // not an editable column
        QVERIFY(e.Edit() == nullptr);
        e.Click(1, kTitle);
        QVERIFY(e.Edit() != nullptr);
        QVERIFY(e.frame->m_bCellEditing);
        QCOMPARE(e.Edit()->selectedText(), QStringLiteral("bravo"));
        const QRect cell = e.List()->visualRect(e.List()->model()->index(1, kTitle));
        QCOMPARE(e.Edit()->geometry().left(), cell.left() + 4);
        QCOMPARE(e.Edit()->width(), e.List()->columnWidth(kTitle) - 3);

        QTest::keyClicks(e.Edit(), "Bold Beta");
        QTest::keyClick(e.Edit(), Qt::Key_Return);
        e.Settle();
        QCOMPARE(Stored(e.lib, e.ids[1]).chTitle, std::string("Bold Beta"));
        QCOMPARE(e.Cell(1, kTitle), QStringLiteral("Bold Beta"));
        // Enter goes on to the first column of the next row.
        QVERIFY(e.Edit() != nullptr);
        QCOMPARE(e.Edit()->Row(), 2);
        QCOMPARE(e.Edit()->Column(), 0);
        e.List()->setFocus();
        e.Settle();
        QVERIFY(e.Edit() == nullptr);
        QVERIFY(!e.frame->m_bCellEditing);

        // Sorting still reads the title the row had when it was loaded.
        e.List()->SortByColumn(kTitle);
        QCOMPARE(e.Cell(1, kTitle), QStringLiteral("Bold Beta"));
        QCOMPARE(e.Cell(0, kTitle), QStringLiteral("alpha"));
    }

    // F2 edits the selected row from the keyboard (the current one when it is selected): in
    // the current column when that can be edited, else in the title; only in edit mode.
    void f2EditsTheSelectedRow() {
        Editing e;
        e.List()->setFocus();
        QTest::keyClick(e.List(), Qt::Key_F2);
        QVERIFY(e.Edit() == nullptr);
        e.frame->Execute(ID_EDIT_LIST_INFO);
        // Selected as a bookmark's jump selects it, the current row elsewhere.
        e.List()->setCurrentIndex(e.List()->model()->index(0, kTitle));
        e.List()->selectionModel()->select(e.List()->model()->index(3, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
        QTest::keyClick(e.List(), Qt::Key_F2);
        QVERIFY(e.Edit() != nullptr);
        QCOMPARE(e.Edit()->Row(), 3);
        QCOMPARE(e.Edit()->Column(), kTitle);
        QTest::keyClick(e.Edit(), Qt::Key_Escape);
        e.Settle();
        e.List()->setCurrentIndex(e.List()->model()->index(2, CLinkListModel::kSize));
        QCOMPARE(e.List()->SelectedRows(), std::vector<int>{2});
        QTest::keyClick(e.List(), Qt::Key_F2);
        QVERIFY(e.Edit() != nullptr);
        QCOMPARE(e.Edit()->Row(), 2);
        QCOMPARE(e.Edit()->Column(), kTitle);
        QTest::keyClick(e.Edit(), Qt::Key_Escape);
        e.Settle();
        e.List()->setCurrentIndex(e.List()->model()->index(1, CLinkListModel::kAuthor));
        QTest::keyClick(e.List(), Qt::Key_F2);
        QVERIFY(e.Edit() != nullptr);
        QCOMPARE(e.Edit()->Row(), 1);
        QCOMPARE(e.Edit()->Column(), CLinkListModel::kAuthor);
    }

    void escapeChangesNothing() {
        Editing e;
        e.frame->Execute(ID_EDIT_LIST_INFO);
        e.Click(2, CLinkListModel::kAuthor);
        QTest::keyClicks(e.Edit(), "Somebody");
        QTest::keyClick(e.Edit(), Qt::Key_Escape);
        e.Settle();
        QVERIFY(e.Edit() == nullptr);
        QVERIFY(!e.frame->m_bCellEditing);
        QVERIFY(e.List()->hasFocus());
        QCOMPARE(Stored(e.lib, e.ids[2]).chAuthor, std::string("Ann"));
        QCOMPARE(e.Cell(2, CLinkListModel::kAuthor), QStringLiteral("Ann"));
    }

    void navigationKeysMoveTheEditWithinTheRows() {
        Editing e;
        e.frame->Execute(ID_EDIT_LIST_INFO);
        struct Case {
            int row, column;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int toRow, toColumn;
        };
        const Case cases[] = {
            {1, 1, Qt::Key_Tab, {}, 1, 2},
            {1, 4, Qt::Key_Tab, {}, 2, 0},
            {3, 6, Qt::Key_Tab, {}, 3, 6}, // the last row: nowhere to go
            {1, 1, Qt::Key_Backtab, Qt::ShiftModifier, 1, 0},
            {2, 0, Qt::Key_Backtab, Qt::ShiftModifier, 1, 2},
            {1, 4, Qt::Key_Up, {}, 0, 4},
            {0, 4, Qt::Key_Up, {}, 0, 4},
            {1, 6, Qt::Key_Down, {}, 2, 6},
            {1, 1, Qt::Key_End, Qt::ControlModifier, 3, 1},
            {2, 1, Qt::Key_Home, Qt::ControlModifier, 0, 1},
            {1, 1, Qt::Key_PageDown, {}, 3, 1},
            {2, 1, Qt::Key_PageUp, {}, 0, 1},
        };
        for (const Case& c : cases) {
            QVERIFY(e.List()->EditCell(c.row, c.column));
            e.Settle();
            QTest::keyClick(e.Edit(), c.key, c.modifiers);
            e.Settle();
            QVERIFY2(e.Edit() != nullptr, qPrintable(QString::number(c.key)));
            QCOMPARE(e.Edit()->Row(), c.toRow);
            QCOMPARE(e.Edit()->Column(), c.toColumn);
        }
        QVERIFY(!e.List()->EditCell(4, 1));  // no such row
        QVERIFY(!e.List()->EditCell(0, 99)); // no such column
    }

    void keysInTheEditNeverReachTheWindowsShortcuts() {
        Editing e;
        int deleteAsked = 0;
        e.frame->LinkEdits()->SetDeleteQuestion([&](const QString&) {
            ++deleteAsked;
            return false;
        });
        e.frame->Execute(ID_EDIT_LIST_INFO);
        e.Click(0, kTitle);
        QTest::keyClick(e.Edit(), Qt::Key_End);
        for (auto [key, modifiers] :
             {std::pair{Qt::Key_D, Qt::ControlModifier}, std::pair{Qt::Key_C, Qt::ControlModifier},
              std::pair{Qt::Key_Delete, Qt::NoModifier}}) {
            QTest::keyClick(e.Edit(), key, modifiers);
        }
        // Capital letters are typed, not Backup (Shift+B) or Compress (Shift+C).
        QTest::keyClicks(e.Edit(), "BC");
        QCOMPARE(deleteAsked, 0);
        QVERIFY(!e.List()->IsCutPending());
        QCOMPARE(e.Edit()->text(), QStringLiteral("alphaBC"));
    }

    void textsAreStoredWithinTheirWidthsAndShownAsStored() {
        Editing e;
        e.frame->Execute(ID_EDIT_LIST_INFO);
        QString text;
        while (text.size() < 5000) {
            text += QString::fromUtf8("a\t<&\"\xF0\x9F\x98\x80 ");
        }
        e.List()->EditCell(0, CLinkListModel::kKeyWords);
        e.Edit()->setText(text);
        e.List()->setFocus();
        e.Settle();
        const std::string stored = Stored(e.lib, e.ids[0]).chKey;
        QCOMPARE(QString::fromStdString(stored).toUcs4().size(), 100);
        QVERIFY(QString::fromStdString(stored) == text.left(QString::fromStdString(stored).size()));
        QCOMPARE(e.Cell(0, CLinkListModel::kKeyWords), QString::fromStdString(stored));
    }

    void aFailedWriteIsShownAndTheCellKeepsTheStoredText() {
        Editing e;
        ExecSql(e.lib, "CREATE TRIGGER no_update BEFORE UPDATE ON FileInfo BEGIN SELECT "
                       "RAISE(ABORT, 'links are read-only'); END");
        e.frame->Execute(ID_EDIT_LIST_INFO);
        e.Click(3, kTitle);
        QTest::keyClicks(e.Edit(), "lost");
        e.List()->setFocus();
        e.Settle();
        QCOMPARE(e.failures.size(), 1);
        QCOMPARE(e.Cell(3, kTitle), QStringLiteral("delta"));
        QCOMPARE(Stored(e.lib, e.ids[3]).chTitle, std::string("delta"));
    }

    void theTreeDoesNotReloadTheListDuringAnEdit() {
        Editing e;
        e.frame->Execute(ID_EDIT_LIST_INFO);
        e.Click(0, kTitle);
        QVERIFY(e.frame->m_bCellEditing);
        // The tree announcing another item meanwhile leaves the list alone.
        emit e.frame->m_pClassTree->SelectedNodeChanged(NodeKind::Item, 21);
        QCOMPARE(e.List()->RowCount(), 4);
    }
};

TALLOWBY_GUI_TEST_MAIN(CellEditTest)
#include "CellEditTest.moc"
