#include "links/LinkListModel.h"

#include "ui/Pictures.h"

#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cctype>

std::string TypeKeyOfPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= start) {
        return {};
    }
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

CLinkListModel::CLinkListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CLinkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CLinkListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

LinkRowView CLinkListModel::Shown(int row) const {
    const Row key = m_rows[static_cast<std::size_t>(row)];
    if (!m_shown.empty()) {
        if (const auto found = m_shown.find(key); found != m_shown.end()) {
            return LinkRowView::Of(found->second);
        }
    }
    return m_table[key];
}

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QIcon CLinkListModel::IconFor(std::string_view path) const {
    const std::string type = TypeKeyOfPath(path);
    const auto it = m_icons.find(type);
    if (it != m_icons.end()) {
        return it->second;
    }
    // By name only: the file need not exist.
    static const QMimeDatabase mimes;
    const QMimeType mime = mimes.mimeTypeForFile(
        QStringLiteral("x.") + QString::fromStdString(type), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) {
        icon = QIcon::fromTheme(mime.genericIconName());
    }
    if (icon.isNull()) {
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    }
    if (icon.isNull()) {
        icon = pictures::Icon(QStringLiteral("item"));
    }
    m_icons.emplace(type, icon);
    return icon;
}

QIcon CLinkListModel::MissingIconFor(std::string_view path) const {
    const std::string type = TypeKeyOfPath(path);
    const auto it = m_missingIcons.find(type);
    if (it != m_missingIcons.end()) {
        return it->second;
    }
    // The type's picture, faded, with a red mark in its lower right corner.
    const QIcon base = IconFor(path);
    QIcon marked;
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.6);
        base.paint(&painter, 0, 0, size, size);
        painter.setOpacity(1.0);
        const qreal d = size * 0.5;
        const QRectF mark(size - d, size - d, d, d);
        painter.setPen(QPen(Qt::white, size / 16.0));
        painter.setBrush(QColor(0xc0, 0x1c, 0x28));
        painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(Qt::white, size / 10.0, Qt::SolidLine, Qt::RoundCap));
        const qreal inset = d * 0.3;
        const QRectF cross = mark.adjusted(inset, inset, -inset, -inset);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
        painter.end();
        marked.addPixmap(pixmap);
    }
    m_missingIcons.emplace(type, marked);
    return marked;
}

void CLinkListModel::ForgetPresence() {
    m_presence.Clear();
    if (!m_rows.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1),
                         {Qt::DecorationRole, Qt::ForegroundRole});
    }
}

QVariant CLinkListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const LinkRowView e = Shown(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case kTitle:
            return Text(e.chTitle);
        case kSize:
            return QString::fromStdString(FormatSizeKb(e.nDataSize));
        case kModified:
            return FormatLinkDate(e.nDate);
        case kAuthor:
            return Text(e.chAuthor);
        case kDirectory:
            return Text(e.chPath);
        case kKeyWords:
            return Text(e.chKey);
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == kType) {
        return m_presence.IsMissing(e.chPath) ? MissingIconFor(e.chPath) : IconFor(e.chPath);
    }
    if (role == Qt::ForegroundRole) {
        if (!m_presence.IsMissing(e.chPath)) {
            return {};
        }
        return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    }
    if (role == Qt::AccessibleDescriptionRole && index.column() == kType) {
        return m_presence.IsMissing(e.chPath) ? QStringLiteral("missing") : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(index.column() == kSize ? Qt::AlignRight | Qt::AlignVCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant CLinkListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        static const char* const titles[kColumnCount] = {
            "", "Title", "Size", "Modified", "Author", "Directory", "Key Words"};
        return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::DecorationRole && section == kType) {
        return pictures::Icon(QStringLiteral("item"));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(section == kSize ? Qt::AlignRight | Qt::AlignVCenter
                                                    : Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

void CLinkListModel::Clear() {
    beginResetModel();
    m_presence.Clear();
    m_rows.clear();
    m_shown.clear();
    m_table.Clear();
    m_listedEntries = 0;
    endResetModel();
}

void CLinkListModel::AppendRow(const FileInfoRecord& record, int position) {
    ListUnlisted();
    position = std::clamp(position, 0, rowCount());
    beginInsertRows({}, position, position);
    const std::size_t key = m_table.Append(record);
    m_listedEntries = m_table.Size();
    m_rows.insert(m_rows.begin() + position, RowOf(key));
    endInsertRows();
}

void CLinkListModel::RefreshRow(const FileInfoRecord& record, int position) {
    if (position < 0 || position >= rowCount()) {
        return;
    }
    m_shown.insert_or_assign(m_rows[static_cast<std::size_t>(position)],
                             LinkRowEntry::From(record));
    emit dataChanged(index(position, 0), index(position, kColumnCount - 1));
}

void CLinkListModel::AppendEntries(std::vector<LinkRowEntry>&& entries, bool dropListed) {
    ListUnlisted();
    if (entries.empty() && (!dropListed || m_rows.empty())) {
        return;
    }
    beginResetModel();
    if (dropListed) {
        m_rows.clear();
        m_shown.clear();
    }
    m_rows.reserve(m_rows.size() + entries.size());
    for (LinkRowEntry& e : entries) {
        m_rows.push_back(RowOf(m_table.Append(e)));
    }
    m_listedEntries = m_table.Size();
    endResetModel();
}

void CLinkListModel::RemoveRows(const std::vector<int>& ascending) {
    beginResetModel();
    std::size_t next = 0; // the next row to remove, in ascending
    std::size_t kept = 0;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (next < ascending.size() && static_cast<std::size_t>(ascending[next]) == row) {
            ++next;
            m_shown.erase(m_rows[row]);
            continue;
        }
        m_rows[kept++] = m_rows[row];
    }
    m_rows.resize(kept);
    endResetModel();
}

void CLinkListModel::SwapRows(int a, int b) {
    if (a < 0 || b < 0 || a >= rowCount() || b >= rowCount() || a == b) {
        return;
    }
    std::swap(m_rows[static_cast<std::size_t>(a)], m_rows[static_cast<std::size_t>(b)]);
    emit dataChanged(index(std::min(a, b), 0), index(std::max(a, b), kColumnCount - 1));
}

void CLinkListModel::MoveRowToTop(int position) {
    if (position <= 0 || position >= rowCount()) {
        return;
    }
    beginMoveRows({}, position, position, {}, 0);
    std::rotate(m_rows.begin(), m_rows.begin() + position, m_rows.begin() + position + 1);
    endMoveRows();
}

void CLinkListModel::RemoveRow(int position) {
    if (position < 0 || position >= rowCount()) {
        return;
    }
    beginRemoveRows({}, position, position);
    m_shown.erase(m_rows[static_cast<std::size_t>(position)]);
    m_rows.erase(m_rows.begin() + position);
    endRemoveRows();
}

void CLinkListModel::BeginBulk() {
    ListUnlisted();
    beginResetModel();
}

void CLinkListModel::AppendBulk(const FileInfoRecord& record) {
    m_rows.push_back(RowOf(m_table.Append(record)));
}

void CLinkListModel::EndBulk() {
    m_listedEntries = m_table.Size();
    endResetModel();
}

void CLinkListModel::AppendUnlisted(const FileInfoRecord& record) {
    m_table.Append(record);
}

void CLinkListModel::AppendUnlisted(LinkRowPage& page) {
    m_table.Take(page);
}

void CLinkListModel::ListUnlisted() {
    const std::size_t unlisted = UnlistedCount();
    if (unlisted == 0) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(unlisted) - 1);
    m_rows.reserve(m_rows.size() + unlisted);
    for (std::size_t key = m_listedEntries; key < m_table.Size(); ++key) {
        m_rows.push_back(RowOf(key));
    }
    m_listedEntries = m_table.Size();
    endInsertRows();
}

void CLinkListModel::Sort(int column, bool ascending) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> order(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = CompareEntries(m_table[m_rows[a]], m_table[m_rows[b]], column);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newPosition(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newPosition[order[i]] = static_cast<int>(i);
        sorted.push_back(m_rows[order[i]]);
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.append(index(newPosition[static_cast<std::size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

Qt::ItemFlags CLinkListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid()) {
        // A flat list: the view need not ask each row for children when it lays them out.
        f |= Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    }
    return f;
}
