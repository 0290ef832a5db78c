#pragma once

#include "tree/ClassTreeText.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CLibraryService;
class QComboBox;
class QLabel;
class QListWidget;

// The "Index" page: every item of the class tree by name, in alphabetical order, under a
// "Find" box. Typing selects the first name that begins with the text and shows that item's
// links; clicking a name shows its links and keeps the name in the box's history. The class
// tree's selection never changes here.
class CFindPanel : public QWidget {
    Q_OBJECT
public:
    // settingsPath is the settings file ("DataSet.ini") that keeps the history.
    CFindPanel(const CLibraryService& service, std::string settingsPath, QWidget* parent = nullptr);

    // Both fill the list at once while the page is shown; while it is hidden they only note
    // what to fill from, and the list is filled when the page is next shown: every change of
    // the class tree refills the page, which holds as many rows as the tree has items.
    // Refills the item list from the class tree text stored in the library; a library
    // without one (or that cannot be read) leaves it empty.
    void FillFromLibrary();
    // Refills the item list from a class tree text.
    void FillFromText(const std::string& text);

    QComboBox* FindBox() const { return m_findBox; }
    QListWidget* ItemList() const { return m_items; }

signals:
    // The links of this item should be shown (-1: none fits, the list empties).
    void ItemLinksWanted(std::int32_t itemId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill(const std::string& text);
    void OnFindTextEdited(const QString& text);
    void OnItemChosen(int row);
    void SelectRow(int row);

    const CLibraryService& m_service;
    std::string m_settingsPath;
    // Set while the panel itself selects a row, so that only the user's choices count.
    bool m_selecting = false;
    // Set when a mouse press chose a name, so that the click that ends it does not again.
    bool m_chosenByPress = false;
    // What the list is to be filled from once the page shows.
    enum class Pending { None, Library, Text };
    Pending m_pending = Pending::None;
    std::string m_pendingText;
    // The item id of each row of the list.
    std::vector<std::int32_t> m_ids;

    QLabel* m_label;
    QComboBox* m_findBox;
    QListWidget* m_items;
};
