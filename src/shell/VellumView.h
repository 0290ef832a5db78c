#pragma once

#include <QWidget>

class CLinkListCtrl;
class CMainFrame;

// The main view: its whole surface is the link list. The list is handed to the frame when
// the view is first shown, and the class tree's root is selected then.
class CVellumView : public QWidget {
    Q_OBJECT
public:
    explicit CVellumView(CMainFrame* frame);
    CLinkListCtrl* LinkList() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CMainFrame* m_frame;
    CLinkListCtrl* m_list;
    bool m_firstPaint = true;
};
