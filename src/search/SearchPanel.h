#pragma once

#include "store/Outcome.h"
#include "store/Statements.h"

#include <QWidget>

#include <string>
#include <vector>

class CLibraryService;
class CLinkListCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The "Search" page: finds links by a part of their title or the whole of it, or by a text
// in their key words, title, author or path, and shows them in the link list. Each box
// keeps the texts that found something, in the settings file, most recent first.
class CSearchPanel : public QWidget {
    Q_OBJECT
public:
    // settingsPath is the settings file ("DataSet.ini") the histories are read from now
    // and written to after each search that finds something.
    CSearchPanel(const CLibraryService& service, std::string settingsPath,
                 QWidget* parent = nullptr);

    // The list the results go to; searches do nothing until it is set.
    void SetLinkList(CLinkListCtrl* list) { m_list = list; }

    // The searches of the two buttons: no text, no search.
    void TitleSearch();
    void KeyWordSearch();

    QComboBox* TitleBox() const { return m_titleBox; }
    QComboBox* KeyBox() const { return m_keyBox; }

signals:
    // A search has run; the link list now shows that many rows.
    void SearchDone(int rowsListed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts the links of searches of the kinds after the rows listed; with first, in place of
    // them when the first search can be run.
    Outcome ShowResultRows(const std::vector<SearchKind>& kinds, const std::string& text,
                           bool first);
    // Puts text on top of the box's list once, and writes the box's first 20 texts to
    // the section of the settings file.
    void AddToHistory(QComboBox* box, const char* section, const QString& text);
    void LoadHistories();
    void PlaceControls();

    const CLibraryService& m_service;
    std::string m_settingsPath;
    CLinkListCtrl* m_list = nullptr;
    bool m_exactMatch = false;

    QLabel* m_titleLabel;
    QComboBox* m_titleBox;
    QPushButton* m_titleSearch;
    QCheckBox* m_exact;
    QLabel* m_keyLabel;
    QComboBox* m_keyBox;
    QPushButton* m_keySearch;
};
