// Link health in the window: greyed rows for files that are gone, "Check Links" listing the
// broken links, and "Relink…" repairing them by a folder move or by a chosen candidate.
#undef QT_NO_CAST_FROM_ASCII

#include "gui/GuiMain.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "gui/GuiFixture.h"
#include "health/LinkHealthController.h"
#include "health/RelinkDlg.h"
#include "library/LibraryService.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "tree/ClassTreeCtrl.h"

#include <QPalette>
#include <QStatusBar>

#include <cstdio>
#include <filesystem>

namespace {

// Reads a link's stored path through a service of its own on the library; the callback runs only
// for a link found, so an unknown id gives an empty string.
std::string StoredPath(const std::string& library, std::int32_t id) {
    std::string path;
    CLibraryService(library).ForEachLinkAmong({id},
                                              [&](const FileInfoRecord& r) { path = r.chPath; });
    return path;
}

// A library whose item 20 links files of a folder.
struct LinkedFolder {
    // Declared first on purpose: members are built in declaration order, so lib and docs, which
    // are made from f.folder, can only come after the fixture.
    Fixture f;
    std::string lib = f.folder / "FileInfo.fif";
    std::string docs = f.folder / "files/docs/";
    std::vector<std::int32_t> ids;

    // Even-numbered files go into docs/sub/ and odd ones straight into docs/, so with 3 files
    // file0 and file2 sit in sub/ and file1 does not; each link records the real size of its file,
    // and ids keeps the stored ids in file order, so ids[i] is the link of file i.
    explicit LinkedFolder(int files) {
        std::filesystem::create_directories(docs + "sub");
        StoreTreeText(lib, "(Root\r\nWork\r\n20\r\n)\r\n");
        std::vector<FileInfoRecord> links;
        for (int i = 0; i < files; ++i) {
            const std::string path =
                docs + (i % 2 == 0 ? "sub/" : "") + "file" + std::to_string(i) + ".txt";
            WriteFile(path, "content " + std::to_string(i));
            links.push_back(MakeLink(20, "File " + std::to_string(i), path,
                                     static_cast<std::int64_t>(std::filesystem::file_size(path))));
        }
        ids = StoreLinks(lib, links);
    }

    // Points the link health at the fixture's folder and selects the root's first child, so the
    // link list shows that item's links before the test looks at them.
    CMainFrame& OpenOnItem() {
        CMainFrame& frame = f.Open();
        frame.LinkHealth()->SetHomeFolder(f.folder.Path());
        frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
        return frame;
    }
};

} // namespace

class RelinkTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every slot; removing with an empty key clears all stored settings, so nothing a
    // test chose carries into the next.
    void init() { Settings()->remove(QString()); }

    // Of three links only file1 is deleted, so only row 1 gets the disabled text brush; rows whose
    // file is present return no foreground at all and keep the view's own colour.
    void rowsOfMissingFilesAreGreyedAndMarked() {
        LinkedFolder lf(3);
        std::remove((lf.docs + "file1.txt").c_str());
        CMainFrame& frame = lf.OpenOnItem();
        CLinkListModel* model = frame.m_pLinkList->Model();
        QCOMPARE(model->rowCount(), 3);
        const auto foreground = [&](int row) {
            return model->index(row, CLinkListModel::kTitle).data(Qt::ForegroundRole);
        };
        QVERIFY(!foreground(0).isValid());
        QCOMPARE(foreground(1).value<QBrush>(),
                 QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text));
        QVERIFY(!foreground(2).isValid());
        QVERIFY(model->IsMissingRow(1));
        QCOMPARE(model->index(1, CLinkListModel::kType).data(Qt::AccessibleDescriptionRole),
                 QVariant(QStringLiteral("missing")));
        // The marked picture differs from the type's own.
        const QIcon plain =
            model->index(0, CLinkListModel::kType).data(Qt::DecorationRole).value<QIcon>();
        const QIcon marked =
            model->index(1, CLinkListModel::kType).data(Qt::DecorationRole).value<QIcon>();
        // Icons have no equality of their own, so the two pictures are compared as rendered
        // 16-pixel images.
        QVERIFY(plain.pixmap(16).toImage() != marked.pixmap(16).toImage());

        // Answers are remembered until the presence is forgotten.
        WriteFile(lf.docs + "file1.txt", "back");
        // The file exists again, yet the row still reads as missing because the model answers from
        // what it found earlier.
        QVERIFY(model->IsMissingRow(1));
        model->ForgetPresence();
        QVERIFY(!model->IsMissingRow(1));
    }

    // With files 1 and 3 of five deleted, the check replaces the list by just those two links and
    // reports the count, while the tree keeps the item it had selected.
    void checkLinksListsTheBrokenLinksAndKeepsTheTree() {
        LinkedFolder lf(5);
        std::remove((lf.docs + "file1.txt").c_str());
        std::remove((lf.docs + "file3.txt").c_str());
        CMainFrame& frame = lf.OpenOnItem();
        const auto itemBefore = frame.m_pClassTree->SelectedItemId();
        QVERIFY(frame.Commands().Execute(ID_LIB_CHECK_LINKS));
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"File 1", "File 3"}));
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("2 of 5 links are broken"));
        QCOMPARE(frame.m_pClassTree->SelectedItemId(), itemBefore);
        // Row 0 is now "File 1", so the rows of the check's list are greyed like any other.
        QVERIFY(frame.m_pLinkList->Model()->IsMissingRow(0));

        // A file made whole again is no longer listed by the next check.
        WriteFile(lf.docs + "file1.txt", "content 1");
        // Running the check again looks at the disk anew, so a file put back drops out and the
        // count falls to 1 of 5.
        QVERIFY(frame.Commands().Execute(ID_LIB_CHECK_LINKS));
        QCOMPARE(Titles(frame.m_pLinkList), QStringList({"File 3"}));
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("1 of 5 links are broken"));
    }

    // The folder is renamed on disk: one search proposes its new place, and every link under
    // it is repaired at once; the unchecked row stays as it was.
    void aRenamedFolderIsRepairedByOneMove() {
        // All forty files move with the renamed folder, so the check lists every one of them as
        // broken.
        LinkedFolder lf(40);
        const std::string papers = lf.f.folder / "files/papers/";
        std::filesystem::rename(lf.docs, papers);
        CMainFrame& frame = lf.OpenOnItem();
        QVERIFY(frame.Commands().Execute(ID_LIB_CHECK_LINKS));
        QCOMPARE(frame.m_pLinkList->RowCount(), 40);

        int questions = 0;
        // The runner stands in for showing the dialog and returns its result; it rejects unless
        // the dialog grouped all forty links under one folder and the search succeeded, so a wrong
        // grouping shows up as nothing relinked.
        frame.LinkHealth()->SetDialogRunner([&](CRelinkDlg& dialog) {
            // Counts every question the dialog asks; each one is answered yes.
            dialog.SetQuestion([&](const QString&) { return ++questions, true; });
            if (dialog.Folders().size() != 1 || dialog.Folders()[0].links.size() != 40) {
                return int(QDialog::Rejected);
            }
            if (!dialog.Search()) {
                return int(QDialog::Rejected);
            }
            // Leaving row 7 unchecked keeps that link out of the move, hence 39 rather than 40.
            dialog.SetChecked(7, false);
            return int(QDialog::Accepted);
        });
        QVERIFY(frame.Commands().Execute(ID_LINK_RELINK));
        QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("39 links relinked"));
        // The move needed no confirmation from the user.
        QCOMPARE(questions, 0);
        // Every link but 7 now points under papers with the same name below it: link 4 becomes
        // papers + "sub/file4.txt", while link 7 keeps docs + "file7.txt".
        for (std::size_t i = 0; i < lf.ids.size(); ++i) {
            const std::string name =
                (i % 2 == 0 ? "sub/" : "") + std::string("file") + std::to_string(i) + ".txt";
            QCOMPARE(StoredPath(lf.lib, lf.ids[i]), (i == 7 ? lf.docs : papers) + name);
        }
        // The rows show the new paths, and only the unchecked one is still missing.
        QCOMPARE(frame.m_pLinkList->Model()->PathOf(0), papers + "sub/file0.txt");
        // Row 0 shows its new path and is no longer missing, while unchecked row 7 still is.
        QVERIFY(!frame.m_pLinkList->Model()->IsMissingRow(0));
        QVERIFY(frame.m_pLinkList->Model()->IsMissingRow(7));
    }

    // The runner even sets a new place for the first folder, but rejecting the dialog leaves the
    // stored paths as they were.
    void aRejectedDialogAppliesNothing() {
        LinkedFolder lf(4);
        std::filesystem::rename(lf.docs, lf.f.folder / "files/elsewhere/");
        CMainFrame& frame = lf.OpenOnItem();
        frame.LinkHealth()->SetDialogRunner([](CRelinkDlg& dialog) {
            dialog.SetFolderPlace(0, dialog.Folders()[0].nearestExisting + "elsewhere/");
            return int(QDialog::Rejected);
        });
        QVERIFY(frame.Commands().Execute(ID_LINK_RELINK));
        QCOMPARE(StoredPath(lf.lib, lf.ids[0]), lf.docs + "sub/file0.txt");
    }

    // Two files fit equally: nothing is checked until the user picks one.
    void equalCandidatesWaitForAChoice() {
        // The one file is copied into two folders and its original removed, so two candidates fit
        // it equally.
        LinkedFolder lf(1);
        const std::string a = lf.f.folder / "files/a/";
        const std::string b = lf.f.folder / "files/b/";
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
        std::filesystem::copy_file(lf.docs + "sub/file0.txt", a + "file0.txt");
        std::filesystem::copy_file(lf.docs + "sub/file0.txt", b + "file0.txt");
        std::remove((lf.docs + "sub/file0.txt").c_str());
        CMainFrame& frame = lf.OpenOnItem();
        std::string chosen;
        frame.LinkHealth()->SetDialogRunner([&](CRelinkDlg& dialog) {
            // Limits the search to files/, where both copies lie.
            dialog.SetRoots({lf.f.folder / "files/"});
            // Before any choice, row 0 must have both candidates, stay unchecked and yield no
            // move; otherwise the dialog is rejected and the stored path cannot match.
            if (!dialog.Search() || dialog.CandidatesOf(0).size() != 2 || dialog.IsChecked(0) ||
                !dialog.ChosenMoves().empty()) {
                return int(QDialog::Rejected);
            }
            // The candidates' order is not fixed, so the picked path is read back and either copy
            // is accepted below.
            dialog.ChooseCandidate(0, 1);
            chosen = dialog.CandidatesOf(0)[1].path;
            return int(QDialog::Accepted);
        });
        QVERIFY(frame.Commands().Execute(ID_LINK_RELINK));
        QVERIFY(chosen == a + "file0.txt" || chosen == b + "file0.txt");
        QCOMPARE(StoredPath(lf.lib, lf.ids[0]), chosen);
    }
};

TALLOWBY_GUI_TEST_MAIN(RelinkTest)
#include "RelinkTest.moc"
