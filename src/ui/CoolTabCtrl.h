#pragma once

#include <QTabWidget>

// The workspace's tab control: one page at a time, each tab with its text and small icon.
class CCoolTabCtrl : public QTabWidget {
    Q_OBJECT
public:
    explicit CCoolTabCtrl(QWidget* parent = nullptr);

    // Shows page index (0 … count - 1); nothing happens when it is already current.
    void SetActivePage(int index);
    int GetActivePage() const { return currentIndex(); }
};
