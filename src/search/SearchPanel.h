#pragma once

#include <QWidget>

// The "Search" page: finds links by title, key words, author or path.
class CSearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit CSearchPanel(QWidget* parent = nullptr);
};
