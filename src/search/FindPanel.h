#pragma once

#include <QWidget>

#include <string>

// The "Index" page: finds items by name as the user types.
class CFindPanel : public QWidget {
    Q_OBJECT
public:
    explicit CFindPanel(QWidget* parent = nullptr);

    // Refills the panel's item list from a class tree text. The panel has no list yet, so
    // there is nothing to refill.
    void FillFromText(const std::string& text) { Q_UNUSED(text); }
};
