#include "platform/PortalHotKey.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPortal, "tallowby.hotkey")

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kShortcutId = QStringLiteral("show-window");
constexpr int kCallTimeoutMs = 3000;

// One shortcut as BindShortcuts takes it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& s) {
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& s) {
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

QString PortalTrigger(Qt::KeyboardModifiers modifiers, int qtKey) {
    QString trigger;
    if (modifiers & Qt::ControlModifier) {
        trigger += QStringLiteral("CTRL+");
    }
    if (modifiers & Qt::AltModifier) {
        trigger += QStringLiteral("ALT+");
    }
    if (modifiers & Qt::ShiftModifier) {
        trigger += QStringLiteral("SHIFT+");
    }
    if (modifiers & Qt::MetaModifier) {
        trigger += QStringLiteral("LOGO+");
    }
    trigger += QChar(u'a' + (qtKey - Qt::Key_A));
    return trigger;
}

CPortalGlobalHotKey::CPortalGlobalHotKey() {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

CPortalGlobalHotKey::~CPortalGlobalHotKey() {
    Unregister();
}

HotKeyResult CPortalGlobalHotKey::Register(Qt::KeyboardModifiers modifiers, int qtKey) {
    Unregister();
    if (qtKey < Qt::Key_A || qtKey > Qt::Key_Z) {
        return HotKeyResult::Unsupported;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return HotKeyResult::Unsupported;
    }
    // The portal is there when it tells the version of its GlobalShortcuts interface.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    if (bus.call(get, QDBus::Block, kCallTimeoutMs).type() != QDBusMessage::ReplyMessage) {
        return HotKeyResult::Unsupported;
    }
    bus.connect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
                SLOT(OnActivated(QDBusMessage)));
    m_trigger = PortalTrigger(modifiers, qtKey);
    const QString token = QStringLiteral("ostrel%1").arg(++m_token);
    m_step = Step::CreatingSession;
    if (!CallWithRequest(QStringLiteral("CreateSession"), {},
                         {{QStringLiteral("session_handle_token"), token}})) {
        m_step = Step::None;
        return HotKeyResult::Unsupported;
    }
    return HotKeyResult::Ok;
}

bool CPortalGlobalHotKey::CallWithRequest(const QString& method, QList<QVariant> arguments,
                                          QVariantMap options) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("ostrel%1").arg(++m_token);
    options.insert(QStringLiteral("handle_token"), token);
    // The request object's path is known before the call: the caller's unique name without
    // its colon and with its dots made underscores, then the token.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    if (!m_requestPath.isEmpty()) {
        bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                       SLOT(OnResponse(uint, QVariantMap)));
    }
    m_requestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                SLOT(OnResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, method);
    arguments << options;
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPortal) << "the desktop portal refused" << method << reply.errorMessage();
        return false;
    }
    return true;
}

void CPortalGlobalHotKey::OnResponse(uint response, const QVariantMap& results) {
    const Step step = m_step;
    m_step = Step::None;
    if (response != 0) {
        qCInfo(lcPortal) << "the desktop portal gave no global hot key; answer" << response;
        return;
    }
    if (step == Step::CreatingSession) {
        m_sessionPath = results.value(QStringLiteral("session_handle")).toString();
        if (m_sessionPath.isEmpty()) {
            m_sessionPath =
                qvariant_cast<QDBusObjectPath>(results.value(QStringLiteral("session_handle")))
                    .path();
        }
        Bind();
    } else if (step == Step::Binding) {
        m_bound = true;
    }
}

void CPortalGlobalHotKey::Bind() {
    if (m_sessionPath.isEmpty()) {
        return;
    }
    const QList<PortalShortcut> shortcuts{
        {kShortcutId,
         {{QStringLiteral("description"), QStringLiteral("Show or hide the Ostrel window")},
          {QStringLiteral("preferred_trigger"), m_trigger}}}};
    m_step = Step::Binding;
    if (!CallWithRequest(QStringLiteral("BindShortcuts"),
                         {QVariant::fromValue(QDBusObjectPath(m_sessionPath)),
                          QVariant::fromValue(shortcuts), QString()},
                         {})) {
        m_step = Step::None;
    }
}

void CPortalGlobalHotKey::OnActivated(const QDBusMessage& signal) {
    // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> args = signal.arguments();
    if (args.size() < 2 || !m_bound || !m_pressed) {
        return;
    }
    const QString session = qvariant_cast<QDBusObjectPath>(args[0]).path();
    if (session == m_sessionPath && args[1].toString() == kShortcutId) {
        m_pressed();
    }
}

void CPortalGlobalHotKey::Unregister() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_requestPath.isEmpty()) {
        bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                       SLOT(OnResponse(uint, QVariantMap)));
        m_requestPath.clear();
    }
    bus.disconnect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
                   SLOT(OnActivated(QDBusMessage)));
    if (!m_sessionPath.isEmpty()) {
        // Closing the session gives the shortcut back.
        bus.call(QDBusMessage::createMethodCall(kService, m_sessionPath,
                                                QStringLiteral("org.freedesktop.portal.Session"),
                                                QStringLiteral("Close")),
                 QDBus::Block, kCallTimeoutMs);
        m_sessionPath.clear();
    }
    m_step = Step::None;
    m_bound = false;
}
