#include "shell/VellumView.h"

#include "links/LinkListCtrl.h"
#include "shell/MainFrame.h"

#include <QVBoxLayout>

CVellumView::CVellumView(CMainFrame* frame)
    : QWidget(frame), m_frame(frame), m_list(new CLinkListCtrl(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CVellumView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstPaint) {
        m_firstPaint = false;
        m_frame->AttachLinkList(m_list);
    }
}
