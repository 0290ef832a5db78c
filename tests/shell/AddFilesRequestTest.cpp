// Paths sent by another program (the file manager's entry) as the main window handles them:
// the form, a new item under the root named after the folder, the links in it.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "gui/GuiFixture.h"
#include "links/InitFilesIndexDlg.h"
#include "links/LinkListCtrl.h"
#include "tree/ClassTreeCtrl.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>

namespace {

// Answers the form as soon as it shows: Load or Cancel; counts the forms seen.
struct FormAnswer {
    int shown = 0;
    std::size_t offered = 0;
    std::function<void()> whileOpen;

    void Expect(const QString& button) {
        QTimer::singleShot(0, [this, button] {
            auto* form = qobject_cast<CInitFilesIndexDlg*>(QApplication::activeModalWidget());
            if (form == nullptr) {
                Expect(button);
                return;
            }
            ++shown;
            offered = static_cast<std::size_t>(form->LeftList()->model()->rowCount());
            if (whileOpen) {
                whileOpen();
            }
            for (QPushButton* b : form->findChildren<QPushButton*>()) {
                if (b->text() == button) {
                    b->click();
                    return;
                }
            }
        });
    }
};

std::string StoredTree(const std::string& library) {
    std::string text;
    ReadClassTreeText(library, text);
    return text;
}

} // namespace

class AddFilesRequestTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void filesAndFoldersBecomeANewItemNamedAfterTheFolder() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Index Directory\r\nOld\r\n11\r\n)\r\n");
        TempDir files;
        QDir().mkpath(QString::fromStdString(files / "Reports/deeper"));
        WriteFile(files / "Reports/a.txt", "a");
        WriteFile(files / "Reports/b.pdf", "b");
        WriteFile(files / "Reports/deeper/c.txt", "c");
        CMainFrame& frame = f.Open();
        FormAnswer form;
        // Two files, then their folder (whose three files come again); CR bytes dropped.
        const QByteArray text = QByteArray::fromStdString(files / "Reports/a.txt") + "\r\n" +
                                QByteArray::fromStdString(files / "Reports/b.pdf") + "\n" +
                                QByteArray::fromStdString(files / "Reports/") + "\n" + '\0';
        form.Expect("Load");
        QCOMPARE(frame.OnAddFiles(text), 0);
        QCOMPARE(form.shown, 1);
        QCOMPARE(form.offered, std::size_t(5));
        CClassTreeCtrl* tree = frame.m_pClassTree;
        QTreeWidgetItem* made = tree->currentItem();
        QCOMPARE(made->text(0), QStringLiteral("Reports"));
        QCOMPARE(made->parent(), tree->topLevelItem(0));
        const std::int32_t id = CClassTreeCtrl::ItemIdOf(made);
        QCOMPARE(id, 13); // the tree's rule: two past the largest stored id
        QCOMPARE(StoredTree(lib),
                 std::string("(Index Directory\r\nOld\r\n11\r\nReports\r\n13\r\n)\r\n"));
        QTRY_COMPARE(StoredLinkIds(lib, 13).size(), std::size_t(5));
        QCOMPARE(frame.m_pLinkList->RowCount(), 5);
    }

    void nothingToOfferShowsNoFormAndCancelChangesNothing() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Index Directory\r\nOld\r\n11\r\n)\r\n");
        TempDir files;
        QDir().mkpath(QString::fromStdString(files / "empty/inner"));
        WriteFile(files / "x.txt", "x");
        CMainFrame& frame = f.Open();
        const std::string before = StoredTree(lib);
        FormAnswer form;
        // A folder without files; an empty text; a first line that is empty.
        for (const QByteArray& text : std::vector<QByteArray>{
                 QByteArray::fromStdString(files / "empty/") + "\n" + '\0', QByteArray(),
                 QByteArray("\n") + QByteArray::fromStdString(files / "x.txt") + "\n"}) {
            QCOMPARE(frame.OnAddFiles(text), 0);
        }
        QCOMPARE(form.shown, 0);
        // The form cancelled: no item.
        form.Expect("Cancel");
        QCOMPARE(frame.OnAddFiles(QByteArray::fromStdString(files / "x.txt") + "\n"), 0);
        QCOMPARE(form.shown, 1);
        QCOMPARE(StoredTree(lib), before);
    }

    void aSecondRequestWhileTheFormIsOpenIsToldToWait() {
        Fixture f;
        TempDir files;
        WriteFile(files / "x.txt", "x");
        CMainFrame& frame = f.Open();
        FormAnswer form;
        qint32 second = -1;
        form.whileOpen = [&] {
            second = frame.OnAddFiles(QByteArray::fromStdString(files / "x.txt") + "\n");
        };
        form.Expect("Cancel");
        QCOMPARE(frame.OnAddFiles(QByteArray::fromStdString(files / "x.txt") + "\n"), 0);
        QCOMPARE(second, CMainFrame::kAddFilesBusy);
        QCOMPARE(form.shown, 1);
    }

    void aPathRightUnderTheRootKeepsTheNewItemsName() {
        Fixture f;
        CMainFrame& frame = f.Open();
        FormAnswer form;
        form.Expect("Load");
        // "/" names no folder: the item keeps "New Item". /etc/hostname may be missing;
        // the form shows the path either way.
        QCOMPARE(frame.OnAddFiles("/hostname-that-is-not-here\n"), 0);
        QCOMPARE(form.shown, 1);
        QCOMPARE(frame.m_pClassTree->currentItem()->text(0), QStringLiteral("New Item"));
    }
};

TALLOWBY_GUI_TEST_MAIN(AddFilesRequestTest)
#include "AddFilesRequestTest.moc"
