#pragma once

#include <QObject>

#include <cstdint>

class CBookmarkListCtrl;
class CCommandRegistry;
class CCoolTabCtrl;
class CLibraryService;
class CLinkListCtrl;

// The bookmarks' commands: "Add To Bookmark" from the main window (the link list's single
// selected link), and the bookmark list's own menu ("&Bookmark" jumps to the selected
// bookmark's link, "Delete Bookmark" deletes it), which a double click on the list also
// reaches. A jump shows the bookmarked item's links in the link list and leaves the class
// tree's selection alone. The list shows only what the library file holds: a row is added
// after its Book row was stored, and removed once its Book row is gone.
class CBookmarkController : public QObject {
    Q_OBJECT
public:
    CBookmarkController(CCommandRegistry& registry, CBookmarkListCtrl* bookmarks,
                        CCoolTabCtrl* tabs, CLibraryService& service, QObject* parent = nullptr);

    // The link list exists only once the view shows; until then nothing can be bookmarked
    // and a jump has nowhere to go.
    void SetLinkList(CLinkListCtrl* links) { m_links = links; }

    void AddToBookmark();
    void Jump(std::int32_t itemId, std::int32_t linkId);
    void DeleteSelected();

private:
    void JumpToSelected();
    void ShowContextMenu(const QPoint& globalPos);

    CCommandRegistry& m_registry;
    CBookmarkListCtrl* m_bookmarks;
    CCoolTabCtrl* m_tabs;
    CLibraryService& m_service;
    CLinkListCtrl* m_links = nullptr;
};
