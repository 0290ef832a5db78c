#pragma once

#include "health/PresenceCache.h"
#include "links/LinkRowTable.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The rows of the link list. Each row is a key into the row table; its texts are the
// entry's, unless RefreshRow gave the row texts of its own. Pictures are shared per file
// type and made only for rows that are shown.
class CLinkListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kType, kTitle, kSize, kModified, kAuthor, kDirectory, kKeyWords, kColumnCount };

    explicit CLinkListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows can be dragged onto the items of the class tree.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Empties rows and row table alike, as a node load does.
    void Clear();
    // Inserts a record as a new row at position (the row count appends) with a new entry.
    void AppendRow(const FileInfoRecord& record, int position);
    // Shows a record's texts in an existing row; its key and entry stay.
    void RefreshRow(const FileInfoRecord& record, int position);
    void RemoveRow(int position);
    // Removes many rows at once (ascending row numbers): no signal per row.
    void RemoveRows(const std::vector<int>& ascending);
    // Exchanges two rows with their keys and texts.
    void SwapRows(int a, int b);
    // Moves a row, with its key, to the top.
    void MoveRowToTop(int position);

    // Many rows at once: no signal per row.
    void BeginBulk();
    void AppendBulk(const FileInfoRecord& record);
    // Puts entries after the rows listed, in one step; with dropListed, in place of them
    // (the row table keeps their entries). Nothing happens when nothing changes.
    void AppendEntries(std::vector<LinkRowEntry>&& entries, bool dropListed);
    void EndBulk();
    // Rows arriving in steps: a page of entries is put into the row table as it is read
    // (and emptied), and the entries not yet listed become rows after the last one with
    // ListUnlisted, as inserted rows (the selection, the current row and the scroll position stay).
    // Any other change of the rows lists them first.
    void AppendUnlisted(const FileInfoRecord& record);
    void AppendUnlisted(LinkRowPage& page);
    std::size_t UnlistedCount() const { return m_table.Size() - m_listedEntries; }
    void ListUnlisted();

    std::size_t KeyOf(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    LinkRowView EntryOf(int row) const { return m_table[KeyOf(row)]; }
    const LinkRowTable& Table() const { return m_table; }
    // The full path shown in the "Directory" column.
    std::string PathOf(int row) const { return std::string(Shown(row).chPath); }
    // The title shown in the "Title" column.
    std::string TitleOf(int row) const { return std::string(Shown(row).chTitle); }

    // Whether the file of a row is gone: such a row is drawn greyed, its picture marked.
    // Looked at when the row is first drawn, and remembered until the rows are cleared or
    // ForgetPresence.
    bool IsMissingRow(int row) const { return m_presence.IsMissing(Shown(row).chPath); }
    // Looks at the files anew as the rows are drawn again.
    void ForgetPresence();

    // How many file-type pictures the model holds: one per type shown so far.
    std::size_t PictureCount() const { return m_icons.size(); }

    // Orders the rows by comparing their entries.
    void Sort(int column, bool ascending);

private:
    // A row is the key of its entry: keys are below 2^32, and each belongs to one row only.
    using Row = std::uint32_t;
    static Row RowOf(std::size_t key) { return static_cast<Row>(key); }
    LinkRowView Shown(int row) const;
    QIcon IconFor(std::string_view path) const;
    QIcon MissingIconFor(std::string_view path) const;

    LinkRowTable m_table;
    std::vector<Row> m_rows;
    // The texts RefreshRow gave rows, by the rows' keys; few rows have any.
    std::unordered_map<Row, LinkRowEntry> m_shown;
    std::size_t m_listedEntries = 0; // entries of the table that have rows or had them
    mutable std::unordered_map<std::string, QIcon> m_icons;        // by lower-case extension
    mutable std::unordered_map<std::string, QIcon> m_missingIcons; // the same, marked
    CPresenceCache m_presence;
};

// The extension of the file name in a path, lower case; empty when it has none.
std::string TypeKeyOfPath(std::string_view path);
