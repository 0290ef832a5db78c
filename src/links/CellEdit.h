#pragma once

#include <QLineEdit>

class CCellEditListCtrl;

// A one-line editor over one cell of a list. It commits when it loses the focus, cancels on
// Escape, and moves to another cell on the navigation keys (the move commits it through the
// focus loss). While it has the focus, its keys never reach the window's shortcuts. It
// deletes itself once its edit has ended.
class CCellEdit : public QLineEdit {
    Q_OBJECT
public:
    CCellEdit(CCellEditListCtrl* list, int row, int column, const QString& text);

    int Row() const { return m_row; }
    int Column() const { return m_column; }

signals:
    // The edit is over: the text, or nothing when it was cancelled. Sent once.
    void Ended(int row, int column, const QString& text, bool cancelled);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Another cell from the keys: -1 for none.
    void MoveTo(int row, int column);
    void End();
    void Widen();

    CCellEditListCtrl* m_list;
    int m_row;
    int m_column;
    bool m_cancelled = false;
    bool m_ended = false;
};
