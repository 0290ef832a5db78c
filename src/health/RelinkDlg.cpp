/*
 * Runs the relink dialog: broken links are grouped into moved folders, and each link gets a
 * preview row whose proposed path, check state and candidate drop-down come from per-link vectors
 * indexed by the link's position. Search walks the roots on a worker and fills m_found and the
 * folder places; SetFolderPlace and ChooseCandidate set proposals by hand. Refresh rebuilds a
 * link's Choice and ShowRow copies it into the tree. m_filling is raised while the code itself
 * writes rows, so the itemChanged handler records only the user's own check changes in m_touched.
 * ChosenMoves gathers the checked rows once the dialog is accepted.
 */
#include "health/RelinkDlg.h"

#include "ui/AppTitle.h"
#include "ui/WorkerProgress.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Paths are bytes; they are shown as the file system's names decode.
QString Shown(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The inverse of Shown: a folder picked in a dialog is turned back into file-system bytes, so
// roots and places are kept as bytes.
std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Appends '/' unless the path already ends with one; an empty path becomes "/".
std::string AsFolder(std::string path) {
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

// Size heads the list whatever the bits are; e.g. kMatchName | kMatchTime gives "size, name,
// date", and a basis of 0 gives "size".
QString FoundBy(unsigned basis) {
    QStringList parts{QStringLiteral("size")};
    if ((basis & kMatchName) != 0) {
        parts << QStringLiteral("name");
    }
    if ((basis & kMatchTime) != 0) {
        parts << QStringLiteral("date");
    }
    if ((basis & kMatchPrint) != 0) {
        parts << QStringLiteral("content");
    }
    if ((basis & kMatchTail) != 0) {
        parts << QStringLiteral("folder names");
    }
    return parts.join(QStringLiteral(", "));
}

// Singular only for exactly one: 0 gives "0 links", and 1234 gives "1,234 links" in an English
// locale.
QString Links(std::size_t n) {
    return n == 1 ? QStringLiteral("1 link")
                  : QStringLiteral("%1 links").arg(QLocale().toString(static_cast<qulonglong>(n)));
}

} // namespace

// Every per-link vector is sized to m_broken and every per-folder one to m_folders before any row
// is shown, since ShowRow and ShowFolder index them directly.
CRelinkDlg::CRelinkDlg(std::vector<BrokenLink> broken, std::vector<std::string> roots,
                       std::function<std::optional<std::string>(const BrokenLink&)> printOf,
                       QWidget* parent)
    : QDialog(parent), m_broken(std::move(broken)), m_printOf(std::move(printOf)) {
    setWindowTitle(QStringLiteral("Relink"));
    setObjectName(QStringLiteral("relinkDialog"));
    // Inverts each folder's link list: m_folderOf maps a link to its folder and m_placeInFolder to
    // its index there; links under no moved folder keep -1.
    m_folders = FindMovedFolders(m_broken);
    m_places.assign(m_folders.size(), std::string());
    m_folderOf.assign(m_broken.size(), -1);
    m_placeInFolder.assign(m_broken.size(), 0);
    for (std::size_t f = 0; f < m_folders.size(); ++f) {
        for (std::size_t i = 0; i < m_folders[f].links.size(); ++i) {
            m_folderOf[m_folders[f].links[i]] = static_cast<int>(f);
            m_placeInFolder[m_folders[f].links[i]] = i;
        }
    }
    m_found.assign(m_broken.size(), RelinkProposal{});
    m_picked.assign(m_broken.size(), 0);
    m_touched.assign(m_broken.size(), false);
    m_choices.assign(m_broken.size(), Choice{});
    // The default hook is a modal Yes/No box; SetQuestion replaces it.
    m_ask = [this](const QString& question) {
        return QMessageBox::question(this, AppTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };

    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(m_summary);

    auto* rootsBox = new QGroupBox(QStringLiteral("Search &in these folders"), this);
    auto* rootsLayout = new QHBoxLayout(rootsBox);
    m_roots = new QListWidget(rootsBox);
    m_roots->setObjectName(QStringLiteral("roots"));
    m_roots->setMaximumHeight(90);
    rootsLayout->addWidget(m_roots, 1);
    auto* rootButtons = new QVBoxLayout;
    auto* add = new QPushButton(QStringLiteral("&Add Folder..."), rootsBox);
    add->setObjectName(QStringLiteral("addRoot"));
    auto* remove = new QPushButton(QStringLiteral("Re&move"), rootsBox);
    remove->setObjectName(QStringLiteral("removeRoot"));
    auto* search = new QPushButton(QStringLiteral("&Search"), rootsBox);
    search->setObjectName(QStringLiteral("search"));
    rootButtons->addWidget(add);
    rootButtons->addWidget(remove);
    rootButtons->addWidget(search);
    rootButtons->addStretch();
    rootsLayout->addLayout(rootButtons);
    layout->addWidget(rootsBox);
    connect(add, &QPushButton::clicked, this, &CRelinkDlg::AddRoot);
    // Deletes the selected list items; Roots reads whatever items are left.
    connect(remove, &QPushButton::clicked, this, [this] { qDeleteAll(m_roots->selectedItems()); });
    // Search's result is not needed here: a cancelled search has already left the rows as they
    // were.
    connect(search, &QPushButton::clicked, this, [this] { Search(); });

    auto* foldersBox = new QGroupBox(QStringLiteral("Moved &folders"), this);
    auto* foldersLayout = new QHBoxLayout(foldersBox);
    m_folderList = new QTreeWidget(foldersBox);
    m_folderList->setObjectName(QStringLiteral("folders"));
    m_folderList->setRootIsDecorated(false);
    m_folderList->setHeaderLabels(
        {QStringLiteral("Old folder"), QStringLiteral("Links"), QStringLiteral("New place")});
    m_folderList->setMaximumHeight(120);
    foldersLayout->addWidget(m_folderList, 1);
    auto* place = new QPushButton(QStringLiteral("&New Place..."), foldersBox);
    place->setObjectName(QStringLiteral("choosePlace"));
    auto* placeButtons = new QVBoxLayout;
    placeButtons->addWidget(place);
    placeButtons->addStretch();
    foldersLayout->addLayout(placeButtons);
    layout->addWidget(foldersBox);
    connect(place, &QPushButton::clicked, this, &CRelinkDlg::ChoosePlace);
    connect(m_folderList, &QTreeWidget::itemDoubleClicked, this, &CRelinkDlg::ChoosePlace);
    // Hidden when no broken link lies under a missing folder.
    foldersBox->setVisible(!m_folders.empty());

    auto* previewBox = new QGroupBox(QStringLiteral("&Proposed new paths"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    m_preview = new QTreeWidget(previewBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setRootIsDecorated(false);
    m_preview->setUniformRowHeights(true);
    m_preview->setHeaderLabels(
        {QStringLiteral("Old path"), QStringLiteral("New path"), QStringLiteral("Found by")});
    previewLayout->addWidget(m_preview);
    layout->addWidget(previewBox, 1);
    // Only the user's edits of the check column count: rows the code writes are written with
    // m_filling set, and other columns are ignored. The row's UserRole holds the link index, so
    // the choice is reached without a lookup.
    connect(m_preview, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || column != 0) {
            return;
        }
        const auto link = item->data(0, Qt::UserRole).toULongLong();
        m_choices[link].checked = item->checkState(0) == Qt::Checked;
        m_touched[link] = true;
        UpdateSummary();
    });

    auto* buttons = new QDialogButtonBox(this);
    m_relink = buttons->addButton(QStringLiteral("&Relink"), QDialogButtonBox::AcceptRole);
    m_relink->setObjectName(QStringLiteral("relink"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Rows are made in the order of m_folders and m_broken, so a row's index is its folder's or
    // link's index; ShowRow, ShowFolder and SetChecked rely on that through topLevelItem.
    m_filling = true;
    for (std::size_t f = 0; f < m_folders.size(); ++f) {
        auto* item = new QTreeWidgetItem(m_folderList);
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(f));
        ShowFolder(f);
    }
    // With no search yet, every row shows "(not found)" and has no check box.
    for (std::size_t i = 0; i < m_broken.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_preview);
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
        item->setText(0, Shown(m_broken[i].chPath));
        ShowRow(i);
    }
    m_filling = false;
    for (int c = 0; c < 3; ++c) {
        m_preview->header()->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    m_preview->header()->resizeSection(0, 330);
    m_preview->header()->resizeSection(1, 330);
    m_folderList->header()->resizeSection(0, 330);
    SetRoots(roots);
    UpdateSummary();
    resize(900, 600);
}

// Reads the bytes kept in UserRole, not the shown text, so a name that does not decode comes back
// unchanged; each root ends with '/'.
std::vector<std::string> CRelinkDlg::Roots() const {
    std::vector<std::string> roots;
    for (int i = 0; i < m_roots->count(); ++i) {
        roots.push_back(AsFolder(m_roots->item(i)->data(Qt::UserRole).toByteArray().toStdString()));
    }
    return roots;
}

void CRelinkDlg::SetRoots(const std::vector<std::string>& roots) {
    m_roots->clear();
    for (const std::string& root : roots) {
        auto* item = new QListWidgetItem(Shown(root), m_roots);
        item->setData(Qt::UserRole, QByteArray::fromStdString(root)); // the bytes, as given
    }
}

// A cancelled folder dialog gives an empty string and leaves the roots as they were. The list is
// rebuilt from Roots plus the new folder, so every earlier root also gains its trailing '/'.
void CRelinkDlg::AddRoot() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Search in"));
    if (folder.isEmpty()) {
        return;
    }
    std::vector<std::string> roots = Roots();
    roots.push_back(AsFolder(Bytes(folder)));
    SetRoots(roots);
}

// Acts on the current folder row, reached by the button or a double-click; the dialog opens at the
// nearest existing ancestor of the old folder.
void CRelinkDlg::ChoosePlace() {
    QTreeWidgetItem* item = m_folderList->currentItem();
    if (item == nullptr) {
        return;
    }
    const auto folder = item->data(0, Qt::UserRole).toULongLong();
    const QString place = QFileDialog::getExistingDirectory(
        this, QStringLiteral("The new place of %1").arg(Shown(m_folders[folder].oldFolder)),
        Shown(m_folders[folder].nearestExisting));
    if (!place.isEmpty()) {
        SetFolderPlace(folder, AsFolder(Bytes(place)));
    }
}

// The search runs on a worker through RunBeside, while the second callback relabels the progress
// dialog with the folder count kept in walked.
bool CRelinkDlg::Search() {
    QProgressDialog progress(QStringLiteral("Searching for the moved files..."),
                             QStringLiteral("Cancel"), 0, 0, this);
    PrepareWorkerProgress(progress);
    std::atomic<std::size_t> walked{0};
    RelinkFound found;
    const std::vector<std::string> roots = Roots();
    RunBeside(
        progress,
        [&](std::atomic<bool>& cancel) {
            RelinkSearch search;
            search.roots = roots;
            search.printOf = m_printOf;
            // Each report stores the count for the label and tells the search to stop once Cancel
            // is pressed.
            search.progress = [&](std::size_t folders) {
                walked = folders;
                return !cancel;
            };
            found = SearchMovedFiles(m_broken, m_folders, search);
            // A Cancel that arrives after the search has finished still discards its result.
            if (cancel) {
                found.cancelled = true;
            }
        },
        [&] {
            progress.setLabelText(QStringLiteral("Searching for the moved files... %1 folders")
                                      .arg(QLocale().toString(static_cast<qulonglong>(walked))));
        });
    if (found.cancelled) {
        return false;
    }
    // The drop-downs list the candidates of the last search: they are made anew.
    for (int i = 0; i < m_preview->topLevelItemCount(); ++i) {
        // The drop-downs are removed before m_found is replaced; otherwise ShowRow would reuse a
        // box that lists the old search's candidates.
        m_preview->removeItemWidget(m_preview->topLevelItem(i), 1);
    }
    m_found = std::move(found.files);
    // Keeps m_found indexable by every link even if the result holds fewer entries.
    m_found.resize(m_broken.size());
    // Every link goes back to its best candidate.
    std::fill(m_picked.begin(), m_picked.end(), 0);
    // A folder place is proposed only when at least two of the folder's files are there and
    // no other place holds as many: one file of the same name proves nothing.
    for (std::size_t f = 0; f < m_folders.size() && f < found.folderPlaces.size(); ++f) {
        const auto& places = found.folderPlaces[f];
        // e.g. scores 3 and 2 propose the first place, while 2 and 2, or a lone 1, propose none. A
        // place already set, by hand or otherwise, is kept.
        if (m_places[f].empty() && !places.empty() && places[0].score >= 2 &&
            (places.size() == 1 || places[0].score > places[1].score)) {
            m_places[f] = AsFolder(places[0].path);
            ShowFolder(f);
        }
    }
    RefreshAll();
    return true;
}

// AsFolder makes the place end with '/' before it is stored, shown and used to look for the links'
// files.
void CRelinkDlg::SetFolderPlace(std::size_t folder, const std::string& newPlace) {
    m_places[folder] = AsFolder(newPlace);
    ShowFolder(folder);
    RefreshFolder(folder);
}

// With no place known, every link gets an empty placement and falls back to its search candidates.
void CRelinkDlg::RefreshFolder(std::size_t folder) {
    const MovedFolder& moved = m_folders[folder];
    // One look per link of the folder, for all of them at once.
    const std::vector<std::string> placed =
        m_places[folder].empty() ? std::vector<std::string>(moved.links.size())
                                 : PlaceFolderMove(moved, m_broken, m_places[folder]);
    // The caller's flag is restored, so when RefreshAll calls this, m_filling stays raised until
    // RefreshAll ends.
    const bool wasFilling = m_filling;
    m_filling = true;
    for (std::size_t i = 0; i < moved.links.size(); ++i) {
        // PlaceFolderMove returns one entry per link of the folder, in the order of moved.links,
        // "" where no file was found.
        Refresh(moved.links[i], placed[i]);
    }
    m_filling = wasFilling;
    UpdateSummary();
}

// Folders first, then the links under no folder, so each link is refreshed exactly once.
void CRelinkDlg::RefreshAll() {
    m_filling = true;
    for (std::size_t f = 0; f < m_folders.size(); ++f) {
        RefreshFolder(f);
    }
    for (std::size_t i = 0; i < m_broken.size(); ++i) {
        if (m_folderOf[i] < 0) {
            Refresh(i, std::string());
        }
    }
    m_filling = false;
    UpdateSummary();
}

// Rebuilds the choice from scratch. A folder placement wins over the search and is checked;
// otherwise the picked candidate is proposed, and it is checked only when the search called it
// unique and the best one is picked. With neither, the path stays empty and the row unchecked.
void CRelinkDlg::Refresh(std::size_t link, const std::string& placed) {
    Choice& choice = m_choices[link];
    const bool wasChecked = choice.checked;
    choice = Choice{};
    // A row the user checked or unchecked keeps that, whatever is proposed anew.
    const auto settle = [&] {
        // The user's earlier check state survives only when a path is proposed; with no path, the
        // row stays unchecked.
        if (m_touched[link] && !choice.newPath.empty()) {
            choice.checked = wasChecked;
        }
    };
    if (!placed.empty()) {
        choice.newPath = placed;
        choice.foundBy = QStringLiteral("folder moved");
        choice.checked = true;
        settle();
        ShowRow(link);
        return;
    }
    const RelinkProposal& found = m_found[link];
    // With no candidates, a pick of 0 fails this test and no path is proposed.
    if (m_picked[link] < found.candidates.size()) {
        const Candidate& best = found.candidates[m_picked[link]];
        choice.newPath = best.path;
        choice.foundBy = FoundBy(best.basis);
        choice.checked = found.unique && m_picked[link] == 0;
    }
    settle();
    ShowRow(link);
}

// A drop-down takes the place of the path text only when there are several candidates and the path
// did not come from the folder move; a box already there is reused as it is.
void CRelinkDlg::ShowRow(std::size_t link) {
    QTreeWidgetItem* item = m_preview->topLevelItem(static_cast<int>(link));
    const Choice& choice = m_choices[link];
    const bool wasFilling = m_filling;
    m_filling = true;
    const auto& candidates = m_found[link].candidates;
    const bool choosable =
        candidates.size() > 1 && choice.foundBy != QStringLiteral("folder moved");
    if (choosable) {
        auto* box = qobject_cast<QComboBox*>(m_preview->itemWidget(item, 1));
        if (box == nullptr) {
            box = new QComboBox(m_preview);
            for (const Candidate& c : candidates) {
                box->addItem(Shown(c.path));
            }
            m_preview->setItemWidget(item, 1, box);
            connect(box, &QComboBox::activated, this, [this, link](int index) {
                ChooseCandidate(link, static_cast<std::size_t>(index));
            });
        }
        // QComboBox emits activated only on the user's choice, so this does not call
        // ChooseCandidate.
        box->setCurrentIndex(static_cast<int>(m_picked[link]));
        item->setText(1, QString());
    } else {
        m_preview->removeItemWidget(item, 1);
        item->setText(1, choice.newPath.empty() ? QStringLiteral("(not found)")
                                                : Shown(choice.newPath));
    }
    // e.g. three candidates, the picked one found by size and name, show "size, name (3
    // candidates: choose)".
    item->setText(2, candidates.size() > 1 && choosable
                         ? choice.foundBy +
                               QStringLiteral(" (%1 candidates: choose)").arg(candidates.size())
                         : choice.foundBy);
    // Clearing CheckStateRole removes the check box itself, not just the tick, so a row with no
    // path cannot be checked.
    if (choice.newPath.empty()) {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(0, Qt::CheckStateRole, QVariant());
    } else {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, choice.checked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = wasFilling;
}

// Column 2 shows "(not known)" while the folder's place is an empty string.
void CRelinkDlg::ShowFolder(std::size_t folder) {
    QTreeWidgetItem* item = m_folderList->topLevelItem(static_cast<int>(folder));
    item->setText(0, Shown(m_folders[folder].oldFolder));
    item->setText(1, QLocale().toString(static_cast<qulonglong>(m_folders[folder].links.size())));
    item->setText(2, m_places[folder].empty() ? QStringLiteral("(not known)")
                                              : Shown(m_places[folder]));
}

std::string CRelinkDlg::NewPathOf(std::size_t link) const {
    return m_choices[link].newPath;
}

// A checked flag without a path never counts, so ChosenMoves and the summary skip such links.
bool CRelinkDlg::IsChecked(std::size_t link) const {
    return m_choices[link].checked && !m_choices[link].newPath.empty();
}

// Goes through the tree item, so the itemChanged handler updates the choice and marks the link
// touched just as a click would; a link with no path is left as it is.
void CRelinkDlg::SetChecked(std::size_t link, bool checked) {
    if (m_choices[link].newPath.empty()) {
        return;
    }
    m_preview->topLevelItem(static_cast<int>(link))
        ->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

const std::vector<Candidate>& CRelinkDlg::CandidatesOf(std::size_t link) const {
    return m_found[link].candidates;
}

void CRelinkDlg::ChooseCandidate(std::size_t link, std::size_t candidate) {
    const auto& candidates = m_found[link].candidates;
    // An index past the candidates is ignored.
    if (candidate >= candidates.size()) {
        return;
    }
    m_picked[link] = candidate;
    m_touched[link] = true;
    Choice& choice = m_choices[link];
    choice.newPath = candidates[candidate].path;
    choice.foundBy = FoundBy(candidates[candidate].basis);
    // A candidate taken by hand is always checked, even when the search did not call it unique.
    choice.checked = true;
    ShowRow(link);
    UpdateSummary();
    // The choice may tell where the link's whole folder went: the old path's tail below the
    // moved folder, or a shorter tail of it, ends the chosen path.
    const int folder = m_folderOf[link];
    // Only a folder with no place yet is asked about; a place already set stays as it is.
    if (folder < 0 || !m_places[static_cast<std::size_t>(folder)].empty()) {
        return;
    }
    const MovedFolder& moved = m_folders[static_cast<std::size_t>(folder)];
    const std::string& oldPath = m_broken[link].chPath;
    // e.g. old folder /a/old/ and old path /a/old/x/f.jpg give tail x/f.jpg; a chosen
    // /b/new/x/f.jpg ends with it after a '/', so the place is /b/new/. Were there no match, the
    // tail would shorten to f.jpg and be tried again.
    std::string tail = oldPath.substr(moved.oldFolder.size());
    for (;;) {
        const std::string& chosen = choice.newPath;
        if (chosen.size() > tail.size() &&
            chosen.compare(chosen.size() - tail.size(), tail.size(), tail) == 0 &&
            chosen[chosen.size() - tail.size() - 1] == '/') {
            const std::string place = chosen.substr(0, chosen.size() - tail.size());
            // The question names only the other links; a folder with a single link, or a No, sets
            // no place.
            if (moved.links.size() > 1 &&
                m_ask(QStringLiteral("Move the other %1 under %2 to %3 the same way?")
                          .arg(Links(moved.links.size() - 1), Shown(moved.oldFolder),
                               Shown(place)))) {
                SetFolderPlace(static_cast<std::size_t>(folder), place);
            }
            return;
        }
        const std::size_t slash = tail.find('/');
        // Once even the bare file name fails to end the chosen path, no place can be told.
        if (slash == std::string::npos) {
            return;
        }
        tail.erase(0, slash + 1);
    }
}

// Pairs each checked link's id with its proposed path, in the order of m_broken.
std::vector<LinkMove> CRelinkDlg::ChosenMoves() const {
    std::vector<LinkMove> moves;
    for (std::size_t i = 0; i < m_broken.size(); ++i) {
        if (IsChecked(i)) {
            moves.push_back({m_broken[i].nId, m_choices[i].newPath});
        }
    }
    return moves;
}

// Counts proposed and checked rows over all links, e.g. "10 links broken; a new path is proposed
// for 7, and 5 will be relinked."; Relink is enabled only while at least one row is checked.
void CRelinkDlg::UpdateSummary() {
    std::size_t proposed = 0;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < m_broken.size(); ++i) {
        proposed += m_choices[i].newPath.empty() ? 0 : 1;
        checked += IsChecked(i) ? 1 : 0;
    }
    m_summary->setText(QStringLiteral("%1 broken; a new path is proposed for %2, and %3 will be "
                                      "relinked.")
                           .arg(Links(m_broken.size()),
                                QLocale().toString(static_cast<qulonglong>(proposed)),
                                QLocale().toString(static_cast<qulonglong>(checked))));
    m_relink->setEnabled(checked > 0);
}
