#include "links/InitFilesIndexDlg.h"

#include "ui/FontScale.h"
#include "ui/GridLines.h"

#include "ui/AppTitle.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

CPathListModel::CPathListModel(bool sorted, QObject* parent)
    : QAbstractListModel(parent), m_sorted(sorted) {}

int CPathListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_paths.size());
}

QVariant CPathListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const std::string& path = m_paths[static_cast<std::size_t>(index.row())];
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

QVariant CPathListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return QStringLiteral("Index file name");
    }
    return {};
}

void CPathListModel::SetPaths(std::vector<std::string> paths) {
    beginResetModel();
    m_paths = std::move(paths);
    if (m_sorted) {
        std::sort(m_paths.begin(), m_paths.end());
    }
    endResetModel();
}

void CPathListModel::Insert(std::string path) {
    std::size_t at = m_paths.size();
    if (m_sorted) {
        at = static_cast<std::size_t>(std::lower_bound(m_paths.begin(), m_paths.end(), path) -
                                      m_paths.begin());
    }
    beginInsertRows({}, static_cast<int>(at), static_cast<int>(at));
    m_paths.insert(m_paths.begin() + static_cast<std::ptrdiff_t>(at), std::move(path));
    endInsertRows();
}

void CPathListModel::InsertMany(std::vector<std::string> paths) {
    if (!m_sorted) {
        std::vector<std::string> all = m_paths;
        all.insert(all.end(), paths.begin(), paths.end());
        SetPaths(std::move(all));
        return;
    }
    std::stable_sort(paths.begin(), paths.end());
    beginResetModel();
    std::vector<std::string> merged;
    merged.reserve(m_paths.size() + paths.size());
    std::size_t taken = 0;
    for (std::string& path : paths) {
        const auto at = static_cast<std::size_t>(
            std::lower_bound(m_paths.begin(), m_paths.end(), path) - m_paths.begin());
        while (taken < at && taken < m_paths.size()) {
            merged.push_back(std::move(m_paths[taken++]));
        }
        merged.push_back(std::move(path));
    }
    while (taken < m_paths.size()) {
        merged.push_back(std::move(m_paths[taken++]));
    }
    m_paths = std::move(merged);
    endResetModel();
}

void CPathListModel::Remove(const std::vector<int>& rows) {
    if (rows.empty()) {
        return;
    }
    // One pass for any number of rows, so clearing 100,000 rows stays quick.
    beginResetModel();
    std::vector<std::string> kept;
    kept.reserve(m_paths.size() - rows.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
            ++next;
        } else {
            kept.push_back(std::move(m_paths[i]));
        }
    }
    m_paths = std::move(kept);
    endResetModel();
}

void CPathListModel::Swap(int a, int b) {
    std::swap(m_paths[static_cast<std::size_t>(a)], m_paths[static_cast<std::size_t>(b)]);
    emit dataChanged(index(std::min(a, b)), index(std::max(a, b)));
}

namespace {

QTreeView* MakeList(QWidget* parent, CPathListModel* model, const QString& name) {
    auto* list = new QTreeView(parent);
    list->setObjectName(name);
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(true);
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, ScaledWidth(list->fontMetrics(), 445));
    list->setMinimumWidth(300);
    ShowGridLines(list);
    return list;
}

QPushButton* Button(const char* text, QWidget* parent) {
    return new QPushButton(QString::fromUtf8(text), parent);
}

} // namespace

CInitFilesIndexDlg::CInitFilesIndexDlg(std::vector<std::string> candidates, QWidget* parent)
    : QDialog(parent), m_leftModel(new CPathListModel(true, this)),
      m_rightModel(new CPathListModel(false, this)) {
    setWindowTitle(QStringLiteral("Init Files Index"));
    setObjectName(QStringLiteral("InitFilesIndex"));
    m_notify = [this](const QString& text) { QMessageBox::information(this, AppTitle(), text); };

    m_left = MakeList(this, m_leftModel, QStringLiteral("FileIndex"));
    m_right = MakeList(this, m_rightModel, QStringLiteral("NewFileIndex"));
    m_leftModel->SetPaths(std::move(candidates));

    auto* leftDelete = Button("Delete", this);
    auto* leftUp = Button("Move Up", this);
    auto* leftDown = Button("Move Down", this);
    auto* rightDelete = Button("Delete", this);
    auto* rightUp = Button("Move Up", this);
    auto* rightDown = Button("Move Down", this);
    auto* moveRight = Button("Move Right", this);
    auto* moveLeft = Button("Move Left", this);
    connect(leftDelete, &QPushButton::clicked, this, [this] { DeleteSelected(m_left); });
    connect(leftUp, &QPushButton::clicked, this, [this] { MoveUp(m_left); });
    connect(leftDown, &QPushButton::clicked, this, [this] { MoveDown(m_left); });
    connect(rightDelete, &QPushButton::clicked, this, [this] { DeleteSelected(m_right); });
    connect(rightUp, &QPushButton::clicked, this, [this] { MoveUp(m_right); });
    connect(rightDown, &QPushButton::clicked, this, [this] { MoveDown(m_right); });
    connect(moveRight, &QPushButton::clicked, this, &CInitFilesIndexDlg::MoveRight);
    connect(moveLeft, &QPushButton::clicked, this, &CInitFilesIndexDlg::MoveLeft);
    connect(m_left, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Transfer(m_left, true, {index.row()}); });
    connect(m_right, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Transfer(m_right, false, {index.row()}); });

    m_keyWords = new QLineEdit(this);
    m_keyWords->setObjectName(QStringLiteral("KeyWords"));
    m_keyWords->setMaxLength(100);
    m_author = new QLineEdit(this);
    m_author->setObjectName(QStringLiteral("Author"));
    m_author->setMaxLength(50);
    m_useTitle = new QCheckBox(QStringLiteral("Use file title name as index name"), this);

    auto* note = new QLabel(
        QStringLiteral("Note: If both columns has files, only the files in right column will be "
                       "added to the Program.  If the right column is empty, then the files from "
                       "the left column will be added into the program."),
        this);
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* load = buttons->addButton(QStringLiteral("Load"), QDialogButtonBox::AcceptRole);
    load->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CInitFilesIndexDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const auto row = [this](std::initializer_list<QWidget*> widgets) {
        auto* layout = new QHBoxLayout;
        for (QWidget* w : widgets) {
            layout->addWidget(w);
        }
        layout->addStretch();
        return layout;
    };
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(moveRight);
    middle->addWidget(moveLeft);
    middle->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("File Index"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("New File Index"), this), 0, 2);
    grid->addWidget(m_left, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_right, 1, 2);
    grid->addLayout(row({leftDelete, leftUp, leftDown}), 2, 0);
    grid->addLayout(row({rightDelete, rightUp, rightDown}), 2, 2);
    grid->addWidget(note, 3, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Key Words"), this), 0, 0);
    fields->addWidget(m_keyWords, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Author"), this), 1, 0);
    fields->addWidget(m_author, 1, 1);
    fields->addWidget(m_useTitle, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    resize(960, 620);
}

std::string CInitFilesIndexDlg::KeyWords() const {
    return m_keyWords->text().toStdString();
}
std::string CInitFilesIndexDlg::Author() const {
    return m_author->text().toStdString();
}
bool CInitFilesIndexDlg::UseTitleName() const {
    return m_useTitle->isChecked();
}

CPathListModel* CInitFilesIndexDlg::ModelOf(const QTreeView* list) const {
    return list == m_left ? m_leftModel : m_rightModel;
}

std::vector<int> CInitFilesIndexDlg::SelectedRows(const QTreeView* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CInitFilesIndexDlg::SelectOnly(QTreeView* list, int row) {
    const QModelIndex index = ModelOf(list)->index(row);
    list->selectionModel()->select(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void CInitFilesIndexDlg::DeleteSelected(QTreeView* list) {
    ModelOf(list)->Remove(SelectedRows(list));
}

void CInitFilesIndexDlg::MoveUp(QTreeView* list) {
    const std::vector<int> rows = SelectedRows(list);
    if (rows.size() >= 2) {
        m_notify(QStringLiteral("one item per move!"));
        return;
    }
    if (rows.empty() || rows[0] == 0) {
        return;
    }
    ModelOf(list)->Swap(rows[0], rows[0] - 1);
    SelectOnly(list, rows[0] - 1);
}

void CInitFilesIndexDlg::MoveDown(QTreeView* list) {
    const std::vector<int> rows = SelectedRows(list);
    if (rows.size() >= 2) {
        m_notify(QStringLiteral("一次只能移动一项！"));
        return;
    }
    if (rows.empty() || rows[0] == ModelOf(list)->rowCount() - 1) {
        return;
    }
    ModelOf(list)->Swap(rows[0], rows[0] + 1);
    SelectOnly(list, rows[0] + 1);
}

void CInitFilesIndexDlg::Transfer(QTreeView* from, bool toRight, const std::vector<int>& rows) {
    CPathListModel* source = ModelOf(from);
    CPathListModel* target = toRight ? m_rightModel : m_leftModel;
    std::vector<std::string> moved;
    moved.reserve(rows.size());
    for (int r : rows) {
        moved.push_back(source->Paths()[static_cast<std::size_t>(r)]);
    }
    // The right list takes them at its end in ascending row order, the left list by its order.
    if (moved.size() == 1 && !toRight) {
        target->Insert(std::move(moved[0]));
    } else {
        target->InsertMany(std::move(moved));
    }
    source->Remove(rows);
}

void CInitFilesIndexDlg::MoveRight() {
    Transfer(m_left, true, SelectedRows(m_left));
}
void CInitFilesIndexDlg::MoveLeft() {
    Transfer(m_right, false, SelectedRows(m_right));
}

void CInitFilesIndexDlg::accept() {
    m_files = m_rightModel->rowCount() > 0 ? m_rightModel->Paths() : m_leftModel->Paths();
    QDialog::accept();
}
