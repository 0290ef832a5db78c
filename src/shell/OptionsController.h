#pragma once

#include "platform/GlobalHotKey.h"
#include "shell/OptionsRecord.h"

#include <QObject>
#include <QString>

#include <functional>

class CCommandRegistry;
class CMainFrame;
class COptionsDlg;
class IDesktopIntegration;
class QSettings;
class QWidget;

// What the user is told about a hot key that did not take: empty when there is nothing to
// say.
QString HotKeyProblem(HotKeyResult result, const OptionsRecord& options);

// The Setup command: the options dialog, and on "Ok" the record saved, the hot key
// registered anew and the start with the session turned on or off.
class COptionsController : public QObject {
    Q_OBJECT
public:
    // desktop may be null (no way to start with the session).
    COptionsController(CCommandRegistry& registry, CMainFrame& frame, QSettings& settings,
                       IDesktopIntegration* desktop, QObject* parent = nullptr);

    // Runs the dialog modally.
    void Run();
    // Asks whether to go on; the default asks in a message box.
    using Question = std::function<bool(QWidget* parent, const QString& question)>;
    void SetQuestion(Question ask) { m_ask = std::move(ask); }

private:
    void Apply(COptionsDlg& dialog);

    CMainFrame& m_frame;
    QSettings& m_settings;
    IDesktopIntegration* m_desktop;
    Question m_ask;
};
