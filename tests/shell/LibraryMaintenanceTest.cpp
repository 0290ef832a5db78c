// Compress, Backup, Load and Create Html File through the commands of the real window, with
// the dialogs answered by the test.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "gui/GuiFixture.h"
#include "library/LibraryService.h"
#include "links/ExportController.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "shell/MaintenanceController.h"
#include "tree/BookmarkListCtrl.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/FailureReport.h"

#include <QFile>

namespace {

struct Answers {
    QStringList notices;
    QStringList questions;
    QString file;
    bool yes = true;

    void Use(CMaintenanceController& c) {
        auto& d = c.UseDialogs();
        d.saveFile = [this](const char*, const QString&, const QString&) { return file; };
        d.openFile = [this](const char*, const QString&, const QString&) { return file; };
        d.yesNo = [this](const QString& q) {
            questions << q;
            return yes;
        };
        d.notice = [this](const QString& text) { notices << text; };
    }
};

} // namespace

class LibraryMaintenanceTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void compressKeepsWhatTheWindowShowsAndSaysFailedOnce() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        CopyTemplate("Init.fif", f.folder / "Init.fif");
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        StoreLinks(lib, {MakeLink(20, "one", "/a/1.txt"), MakeLink(20, "two", "/a/2.txt")});
        CMainFrame& frame = f.Open();
        Answers answers;
        answers.Use(*frame.Maintenance());
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        QVERIFY(frame.Execute(ID_LIB_COMPRESS));
        QVERIFY(answers.notices.isEmpty());
        QCOMPARE(frame.m_pLinkList->RowCount(), 2);
        QCOMPARE(StoredLinkIds(lib, 20).size(), std::size_t(2));

        // The compressed library gets its search index again in the background; once it is
        // there, a failed compress changes not a byte.
        QVERIFY(frame.Library().WaitForSearchIndex().Ok());
        std::remove((f.folder / "Init.fif").c_str());
        const std::string before = ReadFile(lib);
        QVERIFY(frame.Execute(ID_LIB_COMPRESS));
        QCOMPARE(answers.notices, QStringList({"Failed"}));
        QVERIFY(frame.Library().WaitForSearchIndex().Ok());
        QVERIFY(ReadFile(lib) == before);
    }

    void loadShowsTheOtherTreeAndRefusesWhatIsNoLibrary() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nOld item\r\n20\r\n)\r\n");
        CMainFrame& frame = f.Open();
        Answers answers;
        answers.Use(*frame.Maintenance());
        QStringList failures;
        SetFailureSink([&](const QString& sentence, const QString&) { failures << sentence; });

        // No: nothing happens, not even the file dialog.
        answers.yes = false;
        answers.file = QString::fromStdString(f.folder / "missing.fif");
        QVERIFY(frame.Execute(ID_LIB_LOAD));
        QCOMPARE(answers.questions,
                 QStringList({"The uploaded index file will replace the current index file.  "
                              "Upload?"}));
        QVERIFY(failures.isEmpty());

        answers.yes = true;
        const std::string text = f.folder / "notes.fif";
        WriteFile(text, "not a library");
        answers.file = QString::fromStdString(text);
        const std::string before = ReadFile(lib);
        QVERIFY(frame.Execute(ID_LIB_LOAD));
        QCOMPARE(failures.size(), 1);
        QVERIFY(ReadFile(lib) == before);
        QCOMPARE(frame.m_pClassTree->topLevelItem(0)->child(0)->text(0),
                 QStringLiteral("Old item"));

        const std::string other = f.folder / "other.fif";
        CopyTemplate("FileInfo1.fif", other);
        StoreTreeText(other, "(Other root\r\nNew item\r\n30\r\n)\r\n");
        answers.file = QString::fromStdString(other);
        QVERIFY(frame.Execute(ID_LIB_LOAD));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(frame.m_pClassTree->topLevelItem(0)->text(0), QStringLiteral("Other root"));
        QVERIFY(frame.m_pClassTree->currentItem() == nullptr);
        SetFailureSink({});
    }

    void backupCopiesTheLibraryAndSaysWhenItCannot() {
        Fixture f;
        CMainFrame& frame = f.Open();
        Answers answers;
        answers.Use(*frame.Maintenance());
        answers.file = QString::fromStdString(f.folder / "MyIndex.fif");
        QVERIFY(frame.Execute(ID_LIB_BACKUP));
        QVERIFY(ReadFile(f.folder / "MyIndex.fif") == ReadFile(f.folder / "FileInfo.fif"));
        answers.file = QString::fromStdString(f.folder / "no folder/MyIndex.fif");
        QVERIFY(frame.Execute(ID_LIB_BACKUP));
        QCOMPARE(answers.notices, QStringList({"backup failure!"}));
    }

    void thePageFollowsTheListsOrderAndIsNamedAfterTheNode() {
        Fixture f;
        const std::string lib = f.folder / "FileInfo.fif";
        StoreTreeText(lib, "(Root\r\nProjects\r\n20\r\n)\r\n");
        StoreLinks(lib, {MakeLink(20, "big", "/a/big.txt", 9000),
                         MakeLink(20, "small", "/a/small.txt", 10),
                         MakeLink(20, "mid", "/a/mid.txt", 500)});
        CMainFrame& frame = f.Open();
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        frame.m_pLinkList->SortByColumn(CLinkListModel::kSize);
        QString proposed;
        const std::string page = f.folder / "page.htm";
        frame.Export()->SetSaveQuestion([&](const QString& name) {
            proposed = name;
            return QString::fromStdString(page);
        });
        QVERIFY(frame.Execute(ID_EDIT_CREATE_HTML));
        QCOMPARE(proposed, QStringLiteral("Projects.htm"));
        const std::string html = ReadFile(page);
        const auto small = html.find(">small.txt<");
        const auto mid = html.find(">mid.txt<");
        const auto big = html.find(">big.txt<");
        QVERIFY(small != std::string::npos && small < mid && mid < big);
        QVERIFY(html.find("<title>Projects</title>") != std::string::npos);

        // A folder that cannot be written to: a clear message, no file.
        QStringList failures;
        SetFailureSink([&](const QString& sentence, const QString&) { failures << sentence; });
        frame.Export()->SetSaveQuestion(
            [&](const QString&) { return QString::fromStdString(f.folder / "none/p.htm"); });
        QVERIFY(frame.Execute(ID_EDIT_CREATE_HTML));
        QCOMPARE(failures.size(), 1);
        SetFailureSink({});
    }
};

TALLOWBY_GUI_TEST_MAIN(LibraryMaintenanceTest)
#include "LibraryMaintenanceTest.moc"
