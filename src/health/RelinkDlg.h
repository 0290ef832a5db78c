#pragma once

#include "health/RelinkFinder.h"
#include "library/LibraryService.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Relink…": proposes new paths for broken links, by folders that moved as a whole and by
// files found again under search roots, and lets the user choose which to apply. Nothing is
// written here: the chosen moves are read with ChosenMoves once the dialog is accepted.
class CRelinkDlg : public QDialog {
    Q_OBJECT
public:
    CRelinkDlg(std::vector<BrokenLink> broken, std::vector<std::string> roots,
               std::function<std::optional<std::string>(const BrokenLink&)> printOf,
               QWidget* parent = nullptr);

    const std::vector<BrokenLink>& Broken() const { return m_broken; }
    const std::vector<MovedFolder>& Folders() const { return m_folders; }
    std::vector<std::string> Roots() const;
    void SetRoots(const std::vector<std::string>& roots);

    // Walks the roots on a worker thread, with progress and Cancel; a cancelled search
    // changes nothing. False when cancelled.
    bool Search();
    // The moved folder's new place: each of its links whose file is found there (or by a
    // shorter tail of its old path) is proposed and checked.
    void SetFolderPlace(std::size_t folder, const std::string& newPlace);
    std::string FolderPlace(std::size_t folder) const { return m_places[folder]; }

    // The proposal of a broken link (in the order given).
    std::string NewPathOf(std::size_t link) const;
    bool IsChecked(std::size_t link) const;
    void SetChecked(std::size_t link, bool checked);
    // The candidates found for a link, best first.
    const std::vector<Candidate>& CandidatesOf(std::size_t link) const;
    // Takes another candidate for a link and checks it. When the link lies under a moved
    // folder whose place is not known yet and the choice tells it, asks (the question hook)
    // whether to move every broken link under that folder the same way.
    void ChooseCandidate(std::size_t link, std::size_t candidate);

    // The checked proposals, for the links that have one.
    std::vector<LinkMove> ChosenMoves() const;

    using Question = std::function<bool(const QString&)>;
    void SetQuestion(Question ask) { m_ask = std::move(ask); }

private:
    struct Choice {
        std::string newPath;
        QString foundBy;
        bool checked = false;
    };
    // Proposes anew for every link: by its folder's place when that finds the file, else
    // by the search's candidates.
    void RefreshAll();
    void RefreshFolder(std::size_t folder);
    void Refresh(std::size_t link, const std::string& placed);
    void ShowRow(std::size_t link);
    void ShowFolder(std::size_t folder);
    void AddRoot();
    void ChoosePlace();
    void UpdateSummary();

    std::vector<BrokenLink> m_broken;
    std::vector<MovedFolder> m_folders;
    std::vector<std::string> m_places;        // per folder, "" while unknown
    std::vector<int> m_folderOf;              // per link, -1 for none
    std::vector<std::size_t> m_placeInFolder; // per link, its index in its folder's links
    std::vector<RelinkProposal> m_found;      // per link, after a search
    std::vector<std::size_t> m_picked;        // per link, the candidate taken
    std::vector<bool> m_touched;              // per link, checked, unchecked or picked by hand
    std::vector<Choice> m_choices;            // per link
    std::function<std::optional<std::string>(const BrokenLink&)> m_printOf;
    Question m_ask;
    bool m_filling = false;

    QLabel* m_summary;
    QListWidget* m_roots;
    QTreeWidget* m_folderList;
    QTreeWidget* m_preview;
    QPushButton* m_relink;
};
