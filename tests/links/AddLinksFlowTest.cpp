// Adding links through the review form and the worker thread, as the add commands do: the
// form confirmed, the links stored in one go by a worker with its own connection while
// the window stays alive, and the new rows appended to the list.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "gui/GuiFixture.h"
#include "library/LibraryService.h"
#include "links/AddLinksFlow.h"
#include "links/InitFilesIndexDlg.h"
#include "links/LinkListCtrl.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/FailureReport.h"

#include <QPushButton>
#include <QTimer>

namespace {

// Presses "Load" on the review form as soon as it shows.
void ConfirmTheFormWhenShown() {
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<CInitFilesIndexDlg*>(QApplication::activeModalWidget());
        if (form == nullptr) {
            ConfirmTheFormWhenShown();
            return;
        }
        for (QPushButton* b : form->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Load")) {
                b->click();
                return;
            }
        }
    });
}

} // namespace

class AddLinksFlowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void confirmedFilesAreStoredAndAppended() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        StoreLinks(lib, {MakeLink(20, "old", "/d/old.txt")});
        TempDir files;
        std::vector<std::string> paths;
        for (int i = 0; i < 600; ++i) {
            paths.push_back(files / ("f" + std::to_string(1000 + i) + ".txt"));
            WriteFile(paths.back(), "x");
        }
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QCOMPARE(list->RowCount(), 1);

        bool titles = true;
        ConfirmTheFormWhenShown();
        const Outcome outcome = ReviewAndAddFiles(&frame, paths, frame.Library(), 20, titles, list);
        QVERIFY2(outcome.Ok(), outcome.message.c_str());
        QVERIFY(!list->IsBusy());
        QCOMPARE(list->RowCount(), 601);
        QCOMPARE(list->model()->index(600, 1).data().toString(), QStringLiteral("f1599"));
        QCOMPARE(StoredLinkIds(lib, 20).size(), size_t(601));
        QVERIFY(!titles); // the form's check box, off unless ticked
    }

    // A library that cannot take the links: the user is told why, nothing is appended, and
    // the list is not left busy.
    void aFailureIsToldAndLeavesTheListAsItWas() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        ExecSql(lib, "CREATE TRIGGER no_links BEFORE INSERT ON FileInfo "
                     "BEGIN SELECT RAISE(ABORT, 'no more links here'); END");
        TempDir files;
        WriteFile(files / "a.txt", "x");
        CMainFrame& frame = f.Open();
        CLinkListCtrl* list = frame.m_pLinkList;
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QStringList told;
        SetFailureSink([&](const QString& sentence, const QString& detail) {
            told << sentence + u' ' + detail;
        });
        bool titles = false;
        ConfirmTheFormWhenShown();
        const Outcome outcome =
            ReviewAndAddFiles(&frame, {files / "a.txt"}, frame.Library(), 20, titles, list);
        SetFailureSink({});
        QVERIFY(Failed(outcome.status));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("no more links here")), qPrintable(told[0]));
        QCOMPARE(list->RowCount(), 0);
        QVERIFY(!list->IsBusy());
    }
};

TALLOWBY_GUI_TEST_MAIN(AddLinksFlowTest)

#include "AddLinksFlowTest.moc"
