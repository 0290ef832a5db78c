#pragma once

#include <QWidget>

// The "Index" page: finds items by name as the user types.
class CFindPanel : public QWidget {
    Q_OBJECT
public:
    explicit CFindPanel(QWidget* parent = nullptr);
};
