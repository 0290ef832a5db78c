#include "shell/OptionsController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopIntegration.h"
#include "shell/MainFrame.h"
#include "shell/OptionsDlg.h"
#include "ui/AppTitle.h"
#include "ui/FailureReport.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QSettings>

QString HotKeyProblem(HotKeyResult result, const OptionsRecord& options) {
    const std::optional<HotKeyCombination> combination = HotKeyOf(options);
    if (result != HotKeyResult::Taken || !combination) {
        return {};
    }
    const QString name = QKeySequence(QKeyCombination(combination->modifiers,
                                                      static_cast<Qt::Key>(combination->key)))
                             .toString(QKeySequence::NativeText);
    return QStringLiteral("The hot key %1 is held by another program and does not work now. "
                          "It is kept as chosen.")
        .arg(name);
}

COptionsController::COptionsController(CCommandRegistry& registry, CMainFrame& frame,
                                       QSettings& settings, IDesktopIntegration* desktop,
                                       QObject* parent)
    : QObject(parent), m_frame(frame), m_settings(settings), m_desktop(desktop) {
    registry.SetHandler(ID_VIEW_OPTIONS, {[this] { Run(); }, {}, {}});
    m_ask = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent, AppTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

void COptionsController::Run() {
    const QString note = m_frame.LastHotKeyResult() == HotKeyResult::Unsupported
                             ? QStringLiteral("This desktop session gives no global hot key; "
                                              "the choice is kept for a session that does.")
                             : QString();
    COptionsDlg dialog(
        m_frame.m_options, [this](COptionsDlg& confirmed) { Apply(confirmed); }, note, &m_frame);
    dialog.exec();
}

void COptionsController::Apply(COptionsDlg& dialog) {
    m_frame.m_options = dialog.Chosen(m_frame.m_options);
    // Another program's entry under the autostart entry's name is replaced only when the
    // user says so; otherwise the program does not start with the session.
    bool changeAutostart = m_desktop != nullptr;
    if (changeAutostart && m_frame.m_options.autoRun && m_desktop->AutostartHeldByAnother() &&
        !m_ask(&dialog,
               QStringLiteral("Another program's entry for starting with the desktop session "
                              "is already at\n%1\nReplace it with this program's?")
                   .arg(AutostartEntryPath()))) {
        m_frame.m_options.autoRun = false;
        changeAutostart = false;
    }
    SaveOptions(m_settings, m_frame.m_options);
    m_settings.sync();

    const QString problem = HotKeyProblem(m_frame.RegisterShowHotKey(), m_frame.m_options);
    if (!problem.isEmpty()) {
        ShowFailure(&dialog, problem, std::string());
    }

    if (changeAutostart) {
        const bool on = m_frame.m_options.autoRun;
        if (!m_desktop->SetAutostart(on, QCoreApplication::applicationFilePath())) {
            ShowFailure(&dialog,
                        on ? QStringLiteral("The program could not be set to start with the "
                                            "desktop session.")
                           : QStringLiteral("The program could not be kept from starting with "
                                            "the desktop session."),
                        AutostartEntryPath().toStdString());
        }
    }
    // The Minimize flag is read at the next start; the window stays as it is.
}
