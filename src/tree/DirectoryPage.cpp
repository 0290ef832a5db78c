#include "tree/DirectoryPage.h"

#include "tree/ClassTreeCtrl.h"
#include "ui/Pictures.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* FlatButton(QWidget* parent, const char* icon, const char* tip) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(pictures::ToolbarIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QString::fromLatin1(tip));
    // A picture alone says nothing to a screen reader.
    button->setAccessibleName(QString::fromLatin1(tip));
    return button;
}
} // namespace

CDirectoryPage::CDirectoryPage(QWidget* parent)
    : QWidget(parent), m_tree(new CClassTreeCtrl(this)),
      m_up(FlatButton(this, "move-up", "Move Up")),
      m_down(FlatButton(this, "move-down", "Move Down")) {
    m_up->setObjectName(QStringLiteral("MoveUpButton"));
    m_down->setObjectName(QStringLiteral("MoveDownButton"));
    connect(m_up, &QToolButton::clicked, m_tree, &CClassTreeCtrl::OnMoveUp);
    connect(m_down, &QToolButton::clicked, m_tree, &CClassTreeCtrl::OnMoveDown);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->setSpacing(2);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buttons);
    layout->addWidget(m_tree, 1);
}
