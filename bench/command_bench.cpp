// One update of every command's state with a whole item of links selected: the main
// window as it runs, with the link commands' rules registered as the link features
// register them. Against it, what listing the selected rows alone costs (what a rule that
// walks the selection would pay per command).
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "links/LinkCommandRules.h"
#include "links/LinkListCtrl.h"
#include "platform/FakePlatform.h"
#include "shell/MainFrame.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/WriteBatch.h"
#include "tree/ClassTreeCtrl.h"
#include "tree/ClassTreeText.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The one item's id, used both in the tree text and as every link's nClassId, so all links fall
// under the item "Reports".
constexpr int kItem = 11;

// Writes a tree of one item, then inserts count links with ids and indexes 0 to count - 1 into it;
// any failure ends the program with status 1.
void Fill(const std::string& path, int count) {
    if (!WriteClassTreeText(path, "(Index Directory\r\nReports\r\n11\r\n)\r\n").Ok()) {
        std::exit(1);
    }
    CFileInfoSet set;
    set.SetLibraryPath(path);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        std::exit(1);
    }
    CWriteBatch batch(set);
    for (int i = 0; i < count; ++i) {
        // Each pass fills the same m_record, so fields not set here keep what the record held
        // before.
        FileInfoRecord& r = set.m_record;
        r.nId = i;
        r.nIndex = i;
        r.nClassId = kItem;
        r.chExt = "pdf";
        r.chTitle = "Quarterly report " + std::to_string(i);
        r.chPath = "/home/user/Documents/report " + std::to_string(i) + ".pdf";
        // Every insert happens between the batch's creation and its Commit.
        if (set.Insert() != kStatusOk) {
            std::exit(1);
        }
    }
    batch.Commit();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path dir = BenchFolderPath();
    const std::string folder = MakeBenchProgramFolder(dir);
    QApplication app(argc, argv);
    // The library is filled before the window opens, so the window finds every link already
    // stored.
    Fill(folder + kLibraryFileName, count);

    BenchWindow window;
    if (!window.Open(folder)) {
        return 1;
    }
    CMainFrame& frame = *window.frame;
    frame.show();
    app.processEvents();
    CLinkListCtrl* list = frame.m_pLinkList;
    // The link commands as their features register them: a rule that reads the list's state.
    CCommandRegistry& commands = frame.Commands();
    for (int command :
         {ID_FILE_OPEN_FILE, ID_FILE_GO_TO_FOLDER, ID_FILE_MOVE_TO, ID_FILE_COPY_TO,
          ID_FILE_DELETE_FILES, ID_EDIT_CUT_LINK, ID_EDIT_PASTE_LINK, ID_EDIT_DELETE_LINK,
          ID_EDIT_CREATE_HTML, ID_EDIT_ADD_TO_BOOKMARK, ID_EDIT_MOVE_UP, ID_EDIT_MOVE_DOWN,
          ID_EDIT_MOVE_TO_TOP, ID_EDIT_LIST_INFO}) {
        // Each of these fourteen commands gets an empty action and a rule that reads the list's
        // whole state and the tree's selected kind, which is what every command update pays per
        // command.
        commands.SetHandler(command, {[] {},
                                      [list, &frame, command] {
                                          LinkListState state = list->State();
                                          state.itemSelected =
                                              frame.m_pClassTree->SelectedNodeKind() ==
                                              NodeKind::Item;
                                          return LinkCommandEnabled(command, false, state);
                                      },
                                      {}});
    }
    // Selecting the root's first child, the item "Reports", makes the list show its links; the row
    // count checks that they all arrived.
    frame.m_pClassTree->setCurrentItem(frame.m_pClassTree->topLevelItem(0)->child(0));
    if (list->RowCount() != count) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", list->RowCount(), count);
        return 1;
    }
    // With every row selected, each rule sees the largest selection.
    list->selectAll();
    // One update is short, so it is measured ten times as often; 3 runs give the best of 30.
    const double update =
        Best(runs * 10, [&] { return Seconds([&] { frame.UpdateCommandUi(); }); });
    std::size_t listed = 0;
    const double listing = Best(runs, [&] {
        // Adding the counts into listed keeps the listing's result in use; the exit status
        // requires it to be above zero.
        return Seconds([&] { listed += list->selectionModel()->selectedRows().size(); });
    });
    // With all links of an item selected, the registered rules are expected to enable Open File
    // and Create HTML and to disable Delete Link.
    const bool right = frame.Action(ID_FILE_OPEN_FILE)->isEnabled() &&
                       !frame.Action(ID_EDIT_DELETE_LINK)->isEnabled() &&
                       frame.Action(ID_EDIT_CREATE_HTML)->isEnabled();
    std::printf("%d links selected, best of %d runs\n", count, runs * 10);
    std::printf(
        "%-44s ours %8.3f ms   (goal <= 5 ms) %s; listing the selected rows once: %.1f ms\n",
        "one update of every command's state", update * 1000, update * 1000 <= 5 ? "ok" : "OVER",
        listing * 1000);
    frame.close();
    // The error_code overload keeps a failed removal from throwing.
    std::error_code ignored; // a worker may still be closing its journal
    fs::remove_all(dir, ignored);
    // Succeeds only when the three command states came out as expected and the listing saw rows.
    return right && listed > 0 ? 0 : 1;
}
