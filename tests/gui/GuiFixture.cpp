#include "gui/GuiFixture.h"

#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"

#include "store/QuerySets.h"
#include "store/Statements.h"
#include "tree/ClassTreeText.h"

void StoreTreeText(const std::string& library, const std::string& text) {
    if (!WriteClassTreeText(library, text).Ok()) {
        qFatal("cannot store the tree text");
    }
}

std::vector<std::int32_t> StoreLinks(const std::string& library,
                                     std::vector<FileInfoRecord> links) {
    CFileInfoSet set;
    set.SetLibraryPath(library);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        qFatal("cannot open the library");
    }
    std::int32_t next = set.NextNewId();
    std::vector<std::int32_t> ids;
    for (auto& link : links) {
        set.m_record = link;
        set.m_record.nId = next;
        if (link.nIndex == 0) {
            set.m_record.nIndex = next;
        }
        if (set.Insert() != kStatusOk) {
            qFatal("cannot store a link");
        }
        ids.push_back(next++);
    }
    return ids;
}

FileInfoRecord MakeLink(std::int32_t item, const std::string& title, const std::string& path,
                        std::int64_t size, double date) {
    FileInfoRecord r;
    r.nClassId = item;
    r.chTitle = title;
    r.chPath = path;
    const auto dot = path.rfind('.');
    r.chExt = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    r.chAuthor = "Ann";
    r.chKey = "key";
    r.nDataSize = size;
    r.nDate = date;
    return r;
}

std::vector<std::int32_t> StoredLinkIds(const std::string& library, std::int32_t item) {
    CFileInfoSet set(FillIds(kLinksOfItemInOrder, {item}));
    set.SetLibraryPath(library);
    std::vector<std::int32_t> ids;
    if (set.OpenLibrary() >= 0 && set.OpenRows() == kStatusOk) {
        while (set.MoveNext() == kStatusOk) {
            ids.push_back(set.m_record.nId);
        }
    }
    return ids;
}

QStringList Titles(CLinkListCtrl* list) {
    QStringList titles;
    for (int r = 0; r < list->RowCount(); ++r) {
        titles << list->model()->index(r, CLinkListModel::kTitle).data().toString();
    }
    return titles;
}

void Select(QAbstractItemView* view, std::initializer_list<int> rows) {
    view->selectionModel()->clearSelection();
    for (int r : rows) {
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}
