#include "search/FindPanel.h"

#include "library/LibraryService.h"
#include "search/SearchHistory.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kHistorySection = "DataIndex";
constexpr int kHistoryLength = 20;

} // namespace

CFindPanel::CFindPanel(const CLibraryService& service, std::string settingsPath, QWidget* parent)
    : QWidget(parent), m_service(service), m_settingsPath(std::move(settingsPath)) {
    setObjectName(QStringLiteral("FindPanel"));
    m_label = new QLabel(QStringLiteral("Find"), this);
    m_label->setObjectName(QStringLiteral("FindLabel"));
    m_findBox = new QComboBox(this);
    m_findBox->setObjectName(QStringLiteral("FindBox"));
    m_findBox->setEditable(true);
    m_findBox->setInsertPolicy(QComboBox::NoInsert);
    m_findBox->setDuplicatesEnabled(true);
    m_findBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_findBox->setMinimumContentsLength(8);
    // Typing searches; picking a text from the drop-down only puts it in the box.
    m_findBox->setCompleter(nullptr);
    m_label->setBuddy(m_findBox);
    m_items = new QListWidget(this);
    m_items->setObjectName(QStringLiteral("ItemList"));
    m_items->setUniformItemSizes(true);
    m_items->setSelectionMode(QAbstractItemView::SingleSelection);
    m_items->setAccessibleName(QStringLiteral("Items"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_findBox);
    layout->addWidget(m_items, 1);
    setFocusProxy(m_findBox);

    connect(m_findBox->lineEdit(), &QLineEdit::textEdited, this, &CFindPanel::OnFindTextEdited);
    // A name selected with the keyboard or the mouse counts; so does a click on the name
    // that is already selected, which changes no selection. The keyboard entering the list
    // only marks a row as current, and chooses nothing.
    connect(m_items, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = m_items->selectedItems();
        if (!m_selecting && selected.size() == 1) {
            m_chosenByPress = QApplication::mouseButtons() != Qt::NoButton;
            OnItemChosen(m_items->row(selected.front()));
        }
    });
    connect(m_items, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!std::exchange(m_chosenByPress, false)) {
            OnItemChosen(m_items->row(item));
        }
    });

    // Stored top first; each is put on top in turn, so the drop-down shows them reversed.
    for (const std::string& text : ReadHistory(m_settingsPath, kHistorySection)) {
        m_findBox->insertItem(0, QString::fromStdString(text));
    }
    m_findBox->setCurrentIndex(-1);
}

void CFindPanel::FillFromLibrary() {
    if (!isVisible()) {
        m_pending = Pending::Library;
        m_pendingText.clear();
        return;
    }
    std::string text;
    if (m_service.ReadClassTree(text) != TreeTextRead::Ok) {
        text.clear();
    }
    m_pending = Pending::None;
    Fill(text);
}

void CFindPanel::FillFromText(const std::string& text) {
    if (!isVisible()) {
        m_pending = Pending::Text;
        m_pendingText = text;
        return;
    }
    m_pending = Pending::None;
    Fill(text);
}

void CFindPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    switch (std::exchange(m_pending, Pending::None)) {
    case Pending::None:
        break;
    case Pending::Library:
        FillFromLibrary();
        break;
    case Pending::Text:
        Fill(std::exchange(m_pendingText, std::string()));
        break;
    }
}

void CFindPanel::Fill(const std::string& text) {
    std::vector<TreeItemEntry> entries = ListTreeItems(text);
    std::vector<std::pair<QString, std::int32_t>> names;
    names.reserve(entries.size());
    for (TreeItemEntry& e : entries) {
        names.emplace_back(QString::fromStdString(e.name), e.itemId);
    }
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    // The rows go in as one insertion, and the ids beside them: a row added or changed
    // one at a time is announced to the view each time.
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(names.size()));
    m_ids.clear();
    m_ids.reserve(names.size());
    for (auto& [name, id] : names) {
        labels.append(std::move(name));
        m_ids.push_back(id);
    }
    m_selecting = true;
    m_items->clear();
    m_items->addItems(labels);
    m_selecting = false;
}

void CFindPanel::SelectRow(int row) {
    m_selecting = true;
    if (row < 0) {
        m_items->setCurrentRow(-1);
        m_items->clearSelection();
    } else {
        m_items->setCurrentRow(row);
        m_items->scrollToItem(m_items->item(row));
    }
    m_selecting = false;
}

void CFindPanel::OnFindTextEdited(const QString& text) {
    // From the second name to the end, then the first: the first name fits only when no
    // later one does.
    const int count = m_items->count();
    int found = -1;
    for (int k = 1; k <= count && found < 0; ++k) {
        const int row = k % count;
        if (m_items->item(row)->text().startsWith(text, Qt::CaseInsensitive)) {
            found = row;
        }
    }
    SelectRow(found);
    emit ItemLinksWanted(found < 0 ? -1 : m_ids[static_cast<std::size_t>(found)]);
}

void CFindPanel::OnItemChosen(int row) {
    const QString name = m_items->item(row)->text();
    const std::int32_t id = m_ids[static_cast<std::size_t>(row)];
    // Putting the name in the box is not typing: it does not search.
    m_findBox->setEditText(name);
    emit ItemLinksWanted(id);
    PutOnTop(m_findBox, name);
    WriteHistory(m_settingsPath, kHistorySection, FirstTexts(m_findBox, kHistoryLength));
}
