#include "search/SearchPanel.h"

#include "library/LibraryService.h"
#include "links/LinkListCtrl.h"
#include "search/SearchHistory.h"
#include "ui/FontScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr const char* kTitleSection = "TitleFind";
constexpr const char* kKeySection = "KeyFind";

QComboBox* MakeSearchBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    // The histories decide what the list holds; Enter searches and adds nothing itself.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setDuplicatesEnabled(true);
    box->setMaxVisibleItems(8);
    // The box is as wide as the panel; its texts (a history may hold a long one) are never
    // measured for its size.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    // The box shows what is typed; it completes nothing on its own.
    box->setCompleter(nullptr);
    return box;
}

} // namespace

CSearchPanel::CSearchPanel(const CLibraryService& service, std::string settingsPath,
                           QWidget* parent)
    : QWidget(parent), m_service(service), m_settingsPath(std::move(settingsPath)) {
    setObjectName(QStringLiteral("SearchPanel"));

    m_titleLabel = new QLabel(QStringLiteral("Search Title"), this);
    m_titleLabel->setObjectName(QStringLiteral("SearchTitleLabel"));
    m_titleBox = MakeSearchBox(this, "TitleBox");
    m_titleLabel->setBuddy(m_titleBox);
    m_titleSearch = new QPushButton(QStringLiteral("Search"), this);
    m_titleSearch->setObjectName(QStringLiteral("TitleSearchButton"));
    m_exact = new QCheckBox(QStringLiteral("Exact Match"), this);
    m_exact->setObjectName(QStringLiteral("ExactMatch"));
    m_keyLabel = new QLabel(QStringLiteral("Search Key Words"), this);
    m_keyLabel->setObjectName(QStringLiteral("SearchKeyLabel"));
    m_keyBox = MakeSearchBox(this, "KeyBox");
    m_keyLabel->setBuddy(m_keyBox);
    m_keySearch = new QPushButton(QStringLiteral("Search"), this);
    m_keySearch->setObjectName(QStringLiteral("KeySearchButton"));
    for (QPushButton* b : {m_titleSearch, m_keySearch}) {
        b->setAutoDefault(false);
    }
    m_titleSearch->setAccessibleName(QStringLiteral("Search Title"));
    m_keySearch->setAccessibleName(QStringLiteral("Search Key Words"));
    setTabOrder(m_titleBox, m_titleSearch);
    setTabOrder(m_titleSearch, m_exact);
    setTabOrder(m_exact, m_keyBox);
    setTabOrder(m_keyBox, m_keySearch);
    setFocusProxy(m_titleBox);

    connect(m_titleSearch, &QPushButton::clicked, this, &CSearchPanel::TitleSearch);
    connect(m_keySearch, &QPushButton::clicked, this, &CSearchPanel::KeyWordSearch);
    connect(m_exact, &QCheckBox::clicked, this, [this] { m_exactMatch = m_exact->isChecked(); });
    // Enter searches with the box that has the focus; Escape does nothing here.
    connect(m_titleBox->lineEdit(), &QLineEdit::returnPressed, this, &CSearchPanel::TitleSearch);
    connect(m_keyBox->lineEdit(), &QLineEdit::returnPressed, this, &CSearchPanel::KeyWordSearch);

    PlaceControls();
    LoadHistories();
}

void CSearchPanel::PlaceControls() {
    const QFontMetrics metrics = fontMetrics();
    const auto place = [&](QWidget* w, int x, int y, int width, int height) {
        QRect r = DialogUnitRect(metrics, x, y, width, height);
        const QSize hint = w->sizeHint();
        if (qobject_cast<QComboBox*>(w) != nullptr) {
            r.setHeight(hint.height()); // the table's height includes the drop-down list
        } else {
            r.setSize(r.size().expandedTo(hint));
        }
        w->setGeometry(r);
    };
    place(m_titleLabel, 2, 5, 48, 8);
    place(m_titleBox, 2, 16, 180, 123);
    place(m_titleSearch, 2, 34, 50, 14);
    place(m_exact, 2, 57, 67, 10);
    place(m_keyLabel, 2, 77, 67, 8);
    place(m_keyBox, 2, 88, 184, 111);
    place(m_keySearch, 2, 106, 50, 14);
}

void CSearchPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The two boxes span the panel; everything else keeps its place.
    const QRect area = contentsRect();
    for (QComboBox* box : {m_titleBox, m_keyBox}) {
        box->setGeometry(area.left(), box->y(), area.width(), box->height());
    }
}

void CSearchPanel::LoadHistories() {
    FillSortedHistory(m_titleBox, ReadHistory(m_settingsPath, kTitleSection));
    FillSortedHistory(m_keyBox, ReadHistory(m_settingsPath, kKeySection));
}

Outcome CSearchPanel::ShowResultRows(const std::vector<SearchKind>& kinds, const std::string& text,
                                     bool first) {
    // The results take the place of an item still loading; the tree must not reload the
    // list while they go in.
    if (first) {
        m_list->StopLoading();
    }
    m_list->SetBusy(true);
    const Outcome outcome = m_list->AppendLinkRowsFrom(
        [&](const std::function<void(const FileInfoRecord&)>& visit) {
            return m_service.SearchLinksInTurn(kinds, text, visit);
        },
        first);
    m_list->SetBusy(false);
    return outcome;
}

void CSearchPanel::TitleSearch() {
    const QString text = m_titleBox->currentText();
    if (text.isEmpty() || m_list == nullptr) {
        return;
    }
    // A library or statement that cannot be opened lists nothing; the log says why.
    ShowResultRows({m_exactMatch ? SearchKind::TitleExact : SearchKind::Title}, text.toStdString(),
                   true);
    if (m_list->RowCount() > 0) {
        AddToHistory(m_titleBox, kTitleSection, text);
    }
    emit SearchDone(m_list->RowCount());
}

void CSearchPanel::KeyWordSearch() {
    const QString text = m_keyBox->currentText();
    if (text.isEmpty() || m_list == nullptr) {
        return;
    }
    const std::string typed = text.toStdString();
    // The key words, title, author and path matches one after the other; the first search
    // decides whether they replace what the list showed.
    ShowResultRows({SearchKind::Key, SearchKind::Title, SearchKind::Author, SearchKind::Path},
                   typed, true);
    if (m_list->RowCount() > 0) {
        AddToHistory(m_keyBox, kKeySection, text);
    }
    emit SearchDone(m_list->RowCount());
}

void CSearchPanel::AddToHistory(QComboBox* box, const char* section, const QString& text) {
    PutOnTop(box, text);
    WriteHistory(m_settingsPath, section, FirstTexts(box, 20));
}
