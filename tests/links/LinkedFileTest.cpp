// The commands on the linked files (open, show in folder, move, copy, delete) through the
// real window, checked against the files, the library file and the list.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "gui/GuiFixture.h"
#include "links/FileOperationDlg.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "links/LinkedFileController.h"
#include "platform/DesktopShell.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/FailureReport.h"

#include <cerrno>
#include <filesystem>

namespace {

QStringList Names(const std::string& folder) {
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names << QString::fromStdString(entry.path().filename().string());
    }
    names.sort();
    return names;
}

// Item A (20) holding one link per file of `files` (titles t0, t1 …), each file made in
// a folder of its own; the window shows the item. The folder chooser answers `destination`,
// questions are answered as set, failures are collected.
struct Files {
    TempDir data;
    std::string src = data / "src dir/";
    std::string dst = data / "dst/";
    Fixture f;
    std::string lib = f.folder / "FileInfo.fif";
    std::vector<std::string> paths;
    std::vector<std::int32_t> ids;
    CMainFrame* frame = nullptr;
    QStringList failures;
    QStringList asked;
    bool answer = true;
    std::string destination = dst;

    // names: files to make; a name starting with "=" links again to the file named after it.
    explicit Files(const std::vector<std::string>& names, bool realShell = false) {
        std::filesystem::create_directories(src);
        std::filesystem::create_directories(dst);
        if (realShell) {
            f.platform->shell = std::make_unique<CLinuxDesktopShell>();
        }
        StoreTreeText(lib, "(Root\r\nA\r\n20\r\n)\r\n");
        std::vector<FileInfoRecord> links;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool again = names[i][0] == '=';
            const std::string path = src + (again ? names[i].substr(1) : names[i]);
            if (!again) {
                WriteFile(path, "content " + names[i]);
            }
            paths.push_back(path);
            links.push_back(MakeLink(20, "t" + std::to_string(i), path));
            links.back().nIndex = static_cast<std::int32_t>(10 * i + 1);
        }
        ids = StoreLinks(lib, links);
        frame = &f.Open();
        SetFailureSink([this](const QString& sentence, const QString&) { failures << sentence; });
        Files* self = this;
        Ops()->SetFolderChooser([self] { return self->destination; });
        Ops()->SetQuestion([self](const QString& q) {
            self->asked << q;
            return self->answer;
        });
        frame->m_pClassTree->setCurrentItem(frame->m_pClassTree->topLevelItem(0)->child(0));
    }
    ~Files() { SetFailureSink({}); }

    CLinkListCtrl* List() { return frame->m_pLinkList; }
    CLinkedFileController* Ops() { return frame->LinkedFiles(); }
    bool Run(int command) { return frame->Commands().Execute(command); }
    std::vector<std::int32_t> Stored() { return StoredLinkIds(lib, 20); }
};

} // namespace

class LinkedFileTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Settings()->remove(QString()); }

    void theCommandsNeedASelectedRow() {
        Files t({"a.txt"});
        t.List()->selectionModel()->clearSelection();
        for (int id : {ID_FILE_OPEN_FILE, ID_FILE_GO_TO_FOLDER, ID_FILE_MOVE_TO, ID_FILE_COPY_TO,
                       ID_FILE_DELETE_FILES}) {
            for (CommandScope scope : {CommandScope::Frame, CommandScope::LinkListMenu}) {
                QVERIFY(!t.frame->Commands().IsEnabled(id, scope));
            }
        }
        Select(t.List(), {0});
        for (int id : {ID_FILE_OPEN_FILE, ID_FILE_GO_TO_FOLDER, ID_FILE_MOVE_TO, ID_FILE_COPY_TO,
                       ID_FILE_DELETE_FILES}) {
            for (CommandScope scope : {CommandScope::Frame, CommandScope::LinkListMenu}) {
                QVERIFY(t.frame->Commands().IsEnabled(id, scope));
            }
        }
    }

    void openFileOpensOnlyTheFirstSelectedAndSaysWhenItCannot() {
        Files t({"a b.txt", "c.txt", "d.txt"});
        Select(t.List(), {0, 1, 2});
        QVERIFY(t.Run(ID_FILE_OPEN_FILE));
        QCOMPARE(t.f.Shell().openedUrls, std::vector<QUrl>{FileUrlOfBytes(t.paths[0])});
        QVERIFY(t.failures.isEmpty());

        t.f.Shell().succeed = false; // no program for it
        QVERIFY(t.Run(ID_FILE_OPEN_FILE));
        QCOMPARE(t.failures, QStringList{"No program could open the file."});

        t.f.Shell().succeed = true;
        std::filesystem::remove(t.paths[1]);
        Select(t.List(), {1, 2});
        QVERIFY(t.Run(ID_FILE_OPEN_FILE));
        QCOMPARE(t.f.Shell().openedUrls.size(), 2u); // the gone file was not handed on
        QCOMPARE(t.failures.size(), 2);
        QVERIFY(t.failures[1].contains("not there"));
    }

    void goToFileFolderShowsTheFileOrOpensItsFolder() {
        Files t({"-dash \xe9.txt", "b.txt"});
        Select(t.List(), {0, 1});
        QVERIFY(t.Run(ID_FILE_GO_TO_FOLDER));
        QCOMPARE(t.f.Shell().shownInFolder, std::vector<std::string>{t.paths[0]});
        QVERIFY(t.f.Shell().openedUrls.empty());

        t.f.Shell().fileManagerAnswers = false;
        QVERIFY(t.Run(ID_FILE_GO_TO_FOLDER));
        QCOMPARE(t.f.Shell().shownInFolder.size(), 2u);
        QCOMPARE(t.f.Shell().openedUrls, std::vector<QUrl>{FileUrlOfBytes(t.src)});
        QVERIFY(t.failures.isEmpty());
    }

    void moveRemovesExactlyTheLinksAndRowsOfTheMovedFiles() {
        // Row 5 links to the same file as row 0; awkward names throughout.
        Files t({"a \"q\".txt", "b.txt", "line\nfeed.txt", "d.txt", "\xff-e.txt", "=a \"q\".txt"});
        Select(t.List(), {0, 2, 4, 5});
        QVERIFY(t.Run(ID_FILE_MOVE_TO));
        QCOMPARE(Titles(t.List()), QStringList({"t1", "t3"}));
        QCOMPARE(t.Stored(), std::vector<std::int32_t>({t.ids[1], t.ids[3]}));
        QCOMPARE(Names(t.dst).size(), 3);
        QCOMPARE(ReadFile(t.dst + "line\nfeed.txt"), std::string("content line\nfeed.txt"));
        QVERIFY(!Exists(t.paths[0]) && Exists(t.paths[1]));
        QVERIFY(!t.List()->IsBusy());
        QVERIFY(t.failures.isEmpty());
    }

    void copyToTheRootKeepsOneSlashAndLeavesTheLinks() {
        Files t({"a.txt", "b.txt"});
        // The real root is not written to: every write there is refused, as on a
        // read-only disk, and the question is answered with Skip.
        std::vector<std::string> created;
        t.Ops()->SetFaultHook([&](FileStep step, const std::string& path) {
            if (step == FileStep::Create) {
                created.push_back(path);
                return path.rfind(t.data.Path(), 0) == 0 ? 0 : EROFS;
            }
            return 0;
        });
        QStringList errors;
        FileOpQuestions q;
        q.error = [&](const std::string&, const std::string& message, std::size_t) {
            errors << QString::fromStdString(message);
            return ErrorAnswer{ErrorChoice::Skip, false};
        };
        t.Ops()->SetFileQuestions(q);
        Select(t.List(), {0, 1});
        t.destination = "/";
        QVERIFY(t.Run(ID_FILE_COPY_TO));
        QCOMPARE(created.size(), 2u);
        for (const std::string& path : created) {
            QVERIFY2(path.rfind("/.tallowby-", 0) == 0, path.c_str());
        }
        QCOMPARE(errors, QStringList({"Could not write in /: Read-only file system",
                                      "Could not write in /: Read-only file system"}));
        // Into a folder given without its "/": the copies land, the links stay.
        t.destination = t.dst.substr(0, t.dst.size() - 1);
        QVERIFY(t.Run(ID_FILE_COPY_TO));
        QCOMPARE(Names(t.dst), QStringList({"a.txt", "b.txt"}));
        QCOMPARE(ReadFile(t.dst + "b.txt"), std::string("content b.txt"));
        QVERIFY(Exists(t.paths[0]) && Exists(t.paths[1]));
        QCOMPARE(Titles(t.List()), QStringList({"t0", "t1"}));
        QCOMPARE(t.Stored(), t.ids);
    }

    void skippedAndFailedFilesKeepTheirLinks() {
        Files t({"a.txt", "b.txt", "c.txt"});
        WriteFile(t.dst + "b.txt", "already there");
        t.Ops()->SetFaultHook([&](FileStep step, const std::string& path) {
            return step == FileStep::Rename && path == t.dst + "c.txt" ? EACCES : 0;
        });
        FileOpQuestions q;
        int clashes = 0;
        q.clash = [&](const std::string&, const std::string&, std::size_t) {
            ++clashes;
            return ClashAnswer{ClashChoice::Skip, false};
        };
        q.error = [](const std::string&, const std::string&, std::size_t) {
            return ErrorAnswer{ErrorChoice::Skip, false};
        };
        t.Ops()->SetFileQuestions(q);
        Select(t.List(), {0, 1, 2});
        QVERIFY(t.Run(ID_FILE_MOVE_TO));
        QCOMPARE(clashes, 1);
        QCOMPARE(Titles(t.List()), QStringList({"t1", "t2"}));
        QCOMPARE(t.Stored(), std::vector<std::int32_t>({t.ids[1], t.ids[2]}));
        QCOMPARE(ReadFile(t.dst + "b.txt"), std::string("already there"));
        QVERIFY(Exists(t.paths[1]) && Exists(t.paths[2]) && !Exists(t.paths[0]));
    }

    void aCancelledMoveLeavesNoPartialFileAndKeepsTheLinks() {
        Files t({"big.bin", "small.txt"});
        WriteFile(t.paths[0], std::string(12u << 20, 'x'));
        CFileOperationDlg* dialog = nullptr;
        t.Ops()->SetDialogObserver([&](CFileOperationDlg& d) { dialog = &d; });
        int chunks = 0;
        // The rename is refused as across file systems, so the file is copied; during the
        // copy the user presses Cancel.
        t.Ops()->SetFaultHook([&](FileStep step, const std::string&) {
            if (step == FileStep::Rename && chunks == 0) {
                return EXDEV;
            }
            if (step == FileStep::Write && ++chunks == 2) {
                QMetaObject::invokeMethod(
                    dialog, [&] { dialog->Cancel(); }, Qt::BlockingQueuedConnection);
            }
            return 0;
        });
        Select(t.List(), {0, 1});
        QVERIFY(t.Run(ID_FILE_MOVE_TO));
        QVERIFY(chunks >= 2);
        QVERIFY(Names(t.dst).isEmpty());
        QCOMPARE(ReadFile(t.paths[0]).size(), std::size_t{12u << 20});
        QVERIFY(Exists(t.paths[1]));
        QCOMPARE(Titles(t.List()), QStringList({"t0", "t1"}));
        QCOMPARE(t.Stored(), t.ids);
        QVERIFY(!t.List()->IsBusy());
    }

    void deleteSendsTheFileToTheTrashAndRemovesItsLink() {
        Files t({"a b.txt", "=a b.txt", "c.txt"}, true);
        Select(t.List(), {0, 1});
        t.answer = false;
        QVERIFY(t.Run(ID_FILE_DELETE_FILES));
        QCOMPARE(t.asked, QStringList{"Move 1 file to the Trash?"});
        QVERIFY(Exists(t.paths[0]));

        t.answer = true;
        QVERIFY(t.Run(ID_FILE_DELETE_FILES));
        QVERIFY(!Exists(t.paths[0]));
        const std::string trash = qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/Trash/";
        QVERIFY(Exists(trash + "files/a b.txt"));
        const std::string info = ReadFile(trash + "info/a b.txt.trashinfo");
        // The original place, written as it is or percent-encoded (Qt versions differ).
        const std::string encoded =
            FileUrlOfBytes(t.paths[0]).path(QUrl::FullyEncoded).toStdString();
        QVERIFY2(info.find("Path=" + t.paths[0] + "\n") != std::string::npos ||
                     info.find("Path=" + encoded + "\n") != std::string::npos,
                 info.c_str());
        QCOMPARE(Titles(t.List()), QStringList{"t2"});
        QCOMPARE(t.Stored(), std::vector<std::int32_t>{t.ids[2]});
        QVERIFY(t.failures.isEmpty());
    }

    void aFileTheTrashRefusesKeepsItsLink() {
        Files t({"a.txt", "b.txt"});
        FileOpQuestions q;
        q.error = [](const std::string&, const std::string&, std::size_t) {
            return ErrorAnswer{ErrorChoice::Skip, false};
        };
        t.Ops()->SetFileQuestions(q);
        t.f.Shell().succeed = false; // the fake trash refuses and moves nothing
        Select(t.List(), {0, 1});
        QVERIFY(t.Run(ID_FILE_DELETE_FILES));
        QCOMPARE(t.f.Shell().trashed, t.paths);
        QCOMPARE(t.asked, QStringList{"Move 2 files to the Trash?"});
        QCOMPARE(Titles(t.List()), QStringList({"t0", "t1"}));
        QCOMPARE(t.Stored(), t.ids);
    }
};

TALLOWBY_GUI_TEST_MAIN(LinkedFileTest)
#include "LinkedFileTest.moc"
