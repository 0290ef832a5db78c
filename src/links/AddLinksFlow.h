#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CLibraryService;
class CLinkListCtrl;
class QWidget;
struct Outcome;

// The filters of the "add from files" dialog, in order: documents, HTML, pictures, all.
inline constexpr const char* kAddFilesFilter =
    "Doc files(*.txt;*.doc;*.dot;*.rtf;*.pdf)|*.txt;*.doc;*.dot;*.rtf;*.pdf|HTML "
    "files(*.html;*.htm;*.mht)|*.html;*.htm;*.mht|Bmp files(*.bmp;*.gif;*.jpg;*.jpeg)|*.bmp;*.gif;"
    "*.jpg;*.jpeg|All files(*.*)|*.*||";

// Files chosen in the file dialog, as the dialog reports them; empty when cancelled.
std::vector<std::string> ChooseFiles(QWidget* parent);

// Every file below folder, collected with a progress dialog that can cancel the walk.
// False when cancelled.
bool CollectFilesWithProgress(QWidget* parent, const std::string& folder,
                              std::vector<std::string>& files);

// Shows the candidates in the "Init Files Index" form and, when it is confirmed, adds the
// chosen files to the item with progress shown, appending the new links to the list.
// titleOption takes the form's check box on confirmation. The adding runs on a worker
// thread with a connection of its own; the window stays alive meanwhile, and no event is
// handled inside the open transaction. A failure is reported to the user; the outcome is
// Cancelled when the form or the progress was cancelled.
Outcome ReviewAndAddFiles(QWidget* parent, std::vector<std::string> candidates,
                          const CLibraryService& service, std::int32_t itemId, bool& titleOption,
                          CLinkListCtrl* list);
// The same, for an item that is found or made only once the form is confirmed: target gets
// the form's title option and gives the item's id, or nothing to add nothing.
using TargetItem = std::function<std::optional<std::int32_t>(bool titleOption)>;
Outcome ReviewAndAddFilesTo(QWidget* parent, std::vector<std::string> candidates,
                            const CLibraryService& service, const TargetItem& target,
                            bool& titleOption, CLinkListCtrl* list);
