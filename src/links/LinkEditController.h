#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CCommandRegistry;
class CLibraryService;
class CLinkListCtrl;

// The commands that change links without touching their files: Cut Link and Paste Link
// (moving links to another item), Delete Link, Move Link Up, Down and To Top (the stored
// order), and Edit List Info (editing titles, authors and key words in place). Each writes through
// the library service first and changes the list only when the file took the change; a write that
// fails is shown to the user.
class CLinkEditController : public QObject {
    Q_OBJECT
public:
    using SelectedItem = std::function<std::optional<std::int32_t>()>;
    CLinkEditController(CCommandRegistry& registry, CLinkListCtrl* list, CLibraryService& service,
                        SelectedItem selectedItem, QObject* parent = nullptr);

    // Asks whether to delete links; the default asks in a message box.
    using Question = std::function<bool(const QString& question)>;
    void SetDeleteQuestion(Question ask) { m_askDelete = std::move(ask); }

    void OnCutLink();
    void OnPasteLink();
    void OnDeleteLink();
    // step -1 moves the selected link up, +1 down.
    void OnMoveLink(int step);
    void OnMoveLinkToTop();
    // Links dragged onto an item move there as a cut and a paste would move them; their
    // rows leave the list.
    void MoveLinksOnto(const std::vector<std::int32_t>& linkIds, std::int32_t itemId);

private:
    CLinkListCtrl* m_list;
    CLibraryService& m_service;
    SelectedItem m_selectedItem;
    Question m_askDelete;
};
