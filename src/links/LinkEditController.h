#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class CCommandRegistry;
class CLibraryService;
class CLinkListCtrl;

// The commands that change links without touching their files: Cut Link and Paste Link
// (moving links to another item), Delete Link, and Move Link Up, Down and To Top (the
// stored order). Each writes through the library service first and changes the list only
// when the file took the change; a write that fails is shown to the user.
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

private:
    CLinkListCtrl* m_list;
    CLibraryService& m_service;
    SelectedItem m_selectedItem;
    Question m_askDelete;
};
