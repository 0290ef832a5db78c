/*
 * Builds a fixed-size About box showing the program's icon, its name in bold, and the given web
 * address as a link that the system opens when clicked.
 */
#include "shell/AboutDlg.h"

#include "ui/Pictures.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(const QString& webpage, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tallowby"));
    auto* icon = new QLabel(this);
    icon->setPixmap(pictures::ProgramIcon().pixmap(48, 48));
    auto* name = new QLabel(QStringLiteral("Tallowby 2.00"), this);
    QFont font = name->font();
    font.setBold(true);
    name->setFont(font);
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("WebpageLink"));
    // Both %1 markers get the escaped address, so the same text is the link's target and what it
    // shows; its <, >, & and quote characters appear as text.
    link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(webpage.toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setOpenExternalLinks(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The dialog takes the layout's preferred size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The icon spans the name and link rows in column 0, and the button box spans both columns
    // below them.
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(link, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    layout->setHorizontalSpacing(16);
}
