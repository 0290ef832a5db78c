#include "shell/OptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

COptionsDlg::COptionsDlg(const OptionsRecord& options, Confirm confirm, const QString& hotKeyNote,
                         QWidget* parent)
    : QDialog(parent), m_confirm(std::move(confirm)) {
    setWindowTitle(QStringLiteral("Setup"));
    setObjectName(QStringLiteral("OptionsDlg"));

    auto* group = new QGroupBox(QStringLiteral("Hot key Setup"), this);
    m_ctrl = new QCheckBox(QStringLiteral("Ctrl"), group);
    m_shift = new QCheckBox(QStringLiteral("Shift"), group);
    m_alt = new QCheckBox(QStringLiteral("Alt"), group);
    auto* label = new QLabel(QStringLiteral("Hot key"), group);
    m_letter = new QComboBox(group);
    m_letter->setEditable(false);
    for (char c = 'A'; c <= 'Z'; ++c) {
        m_letter->addItem(QString(QLatin1Char(c)));
    }
    label->setBuddy(m_letter);
    m_letter->setAccessibleName(QStringLiteral("Hot key"));
    auto* modifiers = new QHBoxLayout;
    modifiers->addWidget(m_ctrl);
    modifiers->addWidget(m_shift);
    modifiers->addWidget(m_alt);
    modifiers->addStretch();
    auto* letterRow = new QHBoxLayout;
    letterRow->addWidget(label);
    letterRow->addWidget(m_letter);
    letterRow->addStretch();
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(modifiers);
    groupLayout->addLayout(letterRow);
    if (!hotKeyNote.isEmpty()) {
        auto* note = new QLabel(hotKeyNote, group);
        note->setObjectName(QStringLiteral("HotKeyNote"));
        note->setWordWrap(true);
        groupLayout->addWidget(note);
    }

    m_autoRun = new QCheckBox(QStringLiteral("Auto Run"), this);
    m_minimize = new QCheckBox(QStringLiteral("Minimize"), this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_autoRun);
    layout->addWidget(m_minimize);
    layout->addWidget(buttons);

    m_ctrl->setChecked(options.ctrl);
    m_shift->setChecked(options.shift);
    m_alt->setChecked(options.alt);
    m_autoRun->setChecked(options.autoRun);
    m_minimize->setChecked(options.minimize);
    // A stored letter outside the list selects nothing.
    m_letter->setCurrentIndex(
        options.hotKeyLetter >= 0 && options.hotKeyLetter < 26 ? options.hotKeyLetter : -1);
}

OptionsRecord COptionsDlg::Chosen(OptionsRecord options) const {
    options.ctrl = m_ctrl->isChecked();
    options.shift = m_shift->isChecked();
    options.alt = m_alt->isChecked();
    options.autoRun = m_autoRun->isChecked();
    options.minimize = m_minimize->isChecked();
    if (m_letter->currentIndex() >= 0) {
        options.hotKeyLetter = m_letter->currentIndex();
    }
    return options;
}

void COptionsDlg::accept() {
    if (m_confirm) {
        m_confirm(*this);
    }
    QDialog::accept();
}
