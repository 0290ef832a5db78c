#pragma once

#include "shell/OptionsRecord.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;

// The "Setup" dialog: the hot key's modifiers and letter, and the two start options.
// Filled from a record; on "Ok" the confirm callback carries out the choice while the
// dialog is still open, so that what went wrong is said over the dialog the user just
// confirmed.
class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    using Confirm = std::function<void(COptionsDlg& dialog)>;
    // hotKeyNote, when not empty, is shown under the hot key group (a session that has no
    // global hot key).
    COptionsDlg(const OptionsRecord& options, Confirm confirm, const QString& hotKeyNote = {},
                QWidget* parent = nullptr);

    // The record with the dialog's choices copied in. With no letter chosen the record's
    // letter stays.
    OptionsRecord Chosen(OptionsRecord options) const;

    QCheckBox* CtrlBox() const { return m_ctrl; }
    QCheckBox* ShiftBox() const { return m_shift; }
    QCheckBox* AltBox() const { return m_alt; }
    QComboBox* LetterList() const { return m_letter; }
    QCheckBox* AutoRunBox() const { return m_autoRun; }
    QCheckBox* MinimizeBox() const { return m_minimize; }

    void accept() override;

private:
    Confirm m_confirm;
    QCheckBox* m_ctrl = nullptr;
    QCheckBox* m_shift = nullptr;
    QCheckBox* m_alt = nullptr;
    QComboBox* m_letter = nullptr;
    QCheckBox* m_autoRun = nullptr;
    QCheckBox* m_minimize = nullptr;
};
