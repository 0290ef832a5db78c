#pragma once

#include "platform/GlobalHotKey.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The trigger text of the freedesktop shortcuts format for a combination: "CTRL+ALT+k".
QString PortalTrigger(Qt::KeyboardModifiers modifiers, int qtKey);

// The key through the desktop portal's GlobalShortcuts, for sessions (Wayland) where no
// program may grab keys itself. The portal asks the user to accept or change the key, so
// the binding completes later; Register only says whether the portal is there to ask.
class CPortalGlobalHotKey final : public QObject, public IGlobalHotKey {
    Q_OBJECT
public:
    CPortalGlobalHotKey();
    ~CPortalGlobalHotKey() override;

    HotKeyResult Register(Qt::KeyboardModifiers modifiers, int qtKey) override;
    void Unregister() override;
    void SetHandler(std::function<void()> pressed) override { m_pressed = std::move(pressed); }

    // The session is made and the shortcut bound (for tests and the log).
    bool IsBound() const { return m_bound; }

private slots:
    void OnResponse(uint response, const QVariantMap& results);
    void OnActivated(const QDBusMessage& signal);

private:
    enum class Step { None, CreatingSession, Binding };
    // Calls a portal method that answers through a Request object, listening on that object
    // before the call so that no answer is missed. False when the call failed.
    bool CallWithRequest(const QString& method, QList<QVariant> arguments, QVariantMap options);
    void Bind();

    Step m_step = Step::None;
    QString m_requestPath;
    QString m_sessionPath;
    QString m_trigger;
    bool m_bound = false;
    int m_token = 0;
    std::function<void()> m_pressed;
};
