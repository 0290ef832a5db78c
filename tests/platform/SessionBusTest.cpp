// The desktop services reached over D-Bus, against fakes on a private session bus: the file
// manager's ShowItems and the portal's global shortcuts. Run by the CTest entry that starts
// the bus (dbus-run-session); skipped anywhere else, so that no real desktop is touched.
#include "platform/DesktopShell.h"
#include "platform/PortalHotKey.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

bool OnPrivateBus() {
    return qgetenv("TALLOWBY_PRIVATE_BUS") == "1";
}

bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A service of its own connection, served on a thread of its own so that the code under
// test may call it blocking from the main thread.
class FakeService : public QDBusVirtualObject {
public:
    FakeService(const QString& name, const QString& path)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)), m_name(name) {
        m_bus.registerVirtualObject(path, this, QDBusConnection::SubPath);
        m_thread.start();
        moveToThread(&m_thread);
        m_bus.registerService(name);
    }
    ~FakeService() override {
        m_bus.unregisterService(m_name);
        m_bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_name);
    }
    QString introspect(const QString&) const override { return {}; }
    QDBusConnection& Bus() { return m_bus; }

    // Every call received, as "interface.member path".
    QStringList Calls() {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

protected:
    void Record(const QDBusMessage& message) {
        QMutexLocker lock(&m_mutex);
        m_calls << message.interface() + u'.' + message.member() + u' ' + message.path();
    }
    QMutex m_mutex;

private:
    QThread m_thread;
    QDBusConnection m_bus;
    QString m_name;
    QStringList m_calls;
};

class FakeFileManager final : public FakeService {
public:
    FakeFileManager()
        : FakeService(QStringLiteral("org.freedesktop.FileManager1"),
                      QStringLiteral("/org/freedesktop/FileManager1")) {}
    QStringList Shown() {
        QMutexLocker lock(&m_mutex);
        return shown;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        Record(message);
        if (message.member() != QLatin1String("ShowItems")) {
            return false;
        }
        {
            QMutexLocker lock(&m_mutex);
            shown << message.arguments().value(0).toStringList();
        }
        connection.send(message.createReply());
        return true;
    }

private:
    QStringList shown;
};

// The portal's GlobalShortcuts: sessions made and closed, shortcuts bound (or refused), and
// a way to press the shortcut.
class FakePortal final : public FakeService {
public:
    FakePortal()
        : FakeService(QStringLiteral("org.freedesktop.portal.Desktop"),
                      QStringLiteral("/org/freedesktop/portal/desktop")) {}
    uint bindAnswer = 0; // 0 granted, 1 cancelled by the user
    QStringList triggers;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        Record(message);
        const QString member = message.member();
        if (member == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (member == QLatin1String("Close")) {
            connection.send(message.createReply());
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        if (member == QLatin1String("CreateSession")) {
            const QString session =
                QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            response << 0u << QVariantMap{{QStringLiteral("session_handle"), session}};
        } else if (member == QLatin1String("BindShortcuts")) {
            // a(sa{sv}): read by hand.
            const QDBusArgument list = message.arguments().value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                QMutexLocker lock(&m_mutex);
                triggers << id + u' ' +
                                properties.value(QStringLiteral("preferred_trigger")).toString() +
                                u' ' + properties.value(QStringLiteral("description")).toString();
            }
            list.endArray();
            response << bindAnswer << QVariantMap();
        } else {
            return false;
        }
        connection.send(response);
        return true;
    }

    QString Triggers() {
        QMutexLocker lock(&m_mutex);
        return triggers.join(u'|');
    }
    void Press(const QString& session, const QString& id) {
        QDBusMessage activated = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1)
                  << QVariantMap();
        Bus().send(activated);
    }
    // The session paths this program is given, up to the token.
    static QString SessionPrefix() {
        QString sender = QDBusConnection::sessionBus().baseService().mid(1);
        sender.replace(u'.', u'_');
        return QStringLiteral("/org/freedesktop/portal/desktop/session/%1/").arg(sender);
    }
};

int CloseCount(FakePortal& portal) {
    int n = 0;
    for (const QString& call : portal.Calls()) {
        n += call.startsWith(QLatin1String("org.freedesktop.portal.Session.Close")) ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(SessionBus, ShowInFolderAsksTheFileManagerForTheFileAndSaysWhenNoneAnswers) {
    if (!OnPrivateBus()) {
        GTEST_SKIP() << "needs a private session bus (the unit.session_bus entry)";
    }
    CLinuxDesktopShell shell;
    {
        FakeFileManager manager;
        ASSERT_TRUE(WaitUntil([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.FileManager1"));
        }));
        EXPECT_TRUE(shell.ShowInFolder("/tmp/a b/caf\xE9.txt"));
        EXPECT_EQ(manager.Shown(), QStringList{QStringLiteral("file:///tmp/a%20b/caf%E9.txt")});
    }
    // No file manager on the bus: the caller opens the folder instead.
    EXPECT_FALSE(shell.ShowInFolder("/tmp/x.txt"));
}

TEST(SessionBus, PortalShortcutIsBoundAskedForAgainOnChangeAndCallsTheHandler) {
    if (!OnPrivateBus()) {
        GTEST_SKIP() << "needs a private session bus (the unit.session_bus entry)";
    }
    {
        CPortalGlobalHotKey none; // no portal on the bus
        EXPECT_EQ(none.Register(Qt::ControlModifier, Qt::Key_K), HotKeyResult::Unsupported);
    }
    FakePortal portal;
    ASSERT_TRUE(WaitUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop"));
    }));
    CPortalGlobalHotKey key;
    int pressed = 0;
    key.SetHandler([&] { ++pressed; });
    ASSERT_EQ(key.Register(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K), HotKeyResult::Ok);
    ASSERT_TRUE(WaitUntil([&] { return key.IsBound(); }));
    EXPECT_EQ(portal.Triggers(),
              QStringLiteral("show-window CTRL+ALT+k Show or hide the Ostrel window"));

    const QString session = FakePortal::SessionPrefix() + QStringLiteral("ostrel1");
    portal.Press(session, QStringLiteral("another"));
    portal.Press(QStringLiteral("/org/freedesktop/portal/desktop/session/x/y"),
                 QStringLiteral("show-window"));
    portal.Press(session, QStringLiteral("show-window"));
    ASSERT_TRUE(WaitUntil([&] { return pressed > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed, 1) << "only our session's shortcut counts";

    // Another key: the old session is closed and a new one asks for the new trigger.
    ASSERT_EQ(key.Register(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_J), HotKeyResult::Ok);
    ASSERT_TRUE(WaitUntil([&] { return key.IsBound(); }));
    EXPECT_EQ(CloseCount(portal), 1);
    EXPECT_TRUE(portal.Triggers().endsWith(
        QStringLiteral("show-window CTRL+SHIFT+j Show or hide the Ostrel window")));
    key.Unregister();
    EXPECT_EQ(CloseCount(portal), 2);
    EXPECT_FALSE(key.IsBound());

    // The user turns the shortcut down: it is never bound and never fires.
    portal.bindAnswer = 1;
    ASSERT_EQ(key.Register(Qt::ControlModifier, Qt::Key_K), HotKeyResult::Ok);
    ASSERT_TRUE(WaitUntil([&] { return portal.Triggers().count(u'|') == 2; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(key.IsBound());
}

TEST(PortalTrigger, NamesModifiersAndTheLetterAsTheShortcutsFormatDoes) {
    EXPECT_EQ(PortalTrigger(Qt::ControlModifier, Qt::Key_K), QStringLiteral("CTRL+k"));
    EXPECT_EQ(PortalTrigger(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_Z),
              QStringLiteral("ALT+SHIFT+z"));
    EXPECT_EQ(PortalTrigger(Qt::NoModifier, Qt::Key_A), QStringLiteral("a"));
}
