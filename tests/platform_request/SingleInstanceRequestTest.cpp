// The running copy answers requests from other copies while its handler may run an event
// loop of its own. Clients are real: each runs in a thread of its own with blocking calls,
// as a second copy of the program does.
#include "channel/ChannelExchange.h"
#include "channel/ChannelFrame.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kConnectMs = 5000;

// Runs client on a thread of its own while the main thread keeps its event loop turning,
// as the running copy's does, until the client is done.
void WithClient(const std::function<void()>& client) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
        client();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) {
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec();
    thread.join();
}

// Lets the event loop run for a while (deferred deletions included).
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A show-window request from a client thread; the reply's status, if any.
std::optional<qint32> AskToShow(const QString& path) {
    std::optional<qint32> status;
    WithClient([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kConnectMs)) {
            status = channel::Exchange(static_cast<int>(socket.socketDescriptor()),
                                       channel::kShowWindow, {}, 10000);
        }
    });
    return status;
}

class RequestPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_instance = std::make_unique<CSingleInstance>(m_folder.path(), QStringLiteral("Title"));
        ASSERT_TRUE(m_instance->TryLock());
    }

    QString Path() const { return m_instance->SocketPath(); }

    QTemporaryDir m_folder;
    std::unique_ptr<CSingleInstance> m_instance;
};

// Runs a modal dialog for ms, then returns status.
qint32 ModalFor(int ms, qint32 status) {
    QDialog dialog;
    QTimer::singleShot(ms, &dialog, &QDialog::accept);
    dialog.exec();
    return status;
}

TEST_F(RequestPath, ReplyArrivesAfterAModalDialogOutlastingTheRequestTimeout) {
    static_assert(15000 > CSingleInstance::kDefaultRequestTimeoutMs);
    quint32 seenType = 0;
    QByteArray seenPayload;
    ASSERT_TRUE(m_instance->Listen([&](quint32 type, const QByteArray& payload) -> qint32 {
        seenType = type;
        seenPayload = payload;
        return ModalFor(15000, 7);
    }));

    std::optional<qint32> status;
    bool closedAfterReply = false;
    WithClient([&] {
        QLocalSocket socket;
        socket.connectToServer(Path());
        if (!socket.waitForConnected(kConnectMs)) {
            return;
        }
        status = channel::Exchange(static_cast<int>(socket.socketDescriptor()), channel::kAddFiles,
                                   "a\nb", 30000);
        // One request per connection: the running copy closes it once it has answered.
        closedAfterReply = socket.state() == QLocalSocket::UnconnectedState ||
                           socket.waitForDisconnected(kConnectMs);
    });

    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 7);
    EXPECT_EQ(seenType, channel::kAddFiles);
    EXPECT_EQ(seenPayload, QByteArrayLiteral("a\nb"));
    EXPECT_TRUE(closedAfterReply);
}

TEST_F(RequestPath, PeerThatLeavesDuringTheHandlerCostsNothing) {
    int calls = 0;
    ASSERT_TRUE(m_instance->Listen([&](quint32, const QByteArray&) -> qint32 {
        ++calls;
        return calls == 1 ? ModalFor(1500, 1) : 2;
    }));

    WithClient([&] {
        QLocalSocket socket;
        socket.connectToServer(Path());
        if (!socket.waitForConnected(kConnectMs)) {
            return;
        }
        const std::string request = channel::Encode(channel::kShowWindow, {});
        socket.write(request.data(), static_cast<qint64>(request.size()));
        socket.waitForBytesWritten(kConnectMs);
        // Give up before the dialog is closed.
        QThread::msleep(300);
        socket.abort();
    });
    // Let the dialog close and the reply be attempted on the vanished peer.
    Spin(2500);
    EXPECT_EQ(calls, 1);

    // The running copy still answers the next one.
    const std::optional<qint32> status = AskToShow(Path());
    EXPECT_EQ(status, std::optional<qint32>(2));
}

TEST_F(RequestPath, ALaterCopyAsksTheRunningOneToShow) {
    CSingleInstance later(m_folder.path(), QStringLiteral("Title"));
    ASSERT_FALSE(later.TryLock());
    bool answered = true;
    WithClient([&] { answered = later.AskRunningCopyToShow(2000); });
    EXPECT_FALSE(answered) << "nobody listens yet";

    quint32 seenType = 0;
    ASSERT_TRUE(m_instance->Listen([&](quint32 type, const QByteArray&) -> qint32 {
        seenType = type;
        return 0;
    }));
    WithClient([&] { answered = later.AskRunningCopyToShow(kConnectMs); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(seenType, channel::kShowWindow);
}

// Sends bytes that cannot start a request and reports whether the running copy hung up
// without writing anything back.
bool RefusedWithoutReply(const QString& path, const std::string& bytes) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs)) {
        return false;
    }
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket.waitForBytesWritten(kConnectMs);
    const bool hungUp =
        socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(kConnectMs);
    return hungUp && socket.readAll().isEmpty();
}

TEST_F(RequestPath, MalformedFramesAreRefused) {
    int calls = 0;
    ASSERT_TRUE(m_instance->Listen([&](quint32, const QByteArray&) -> qint32 {
        ++calls;
        return 0;
    }));
    bool tooShort = false;
    bool tooLong = false;
    WithClient([&] {
        // A length that leaves no room for the type, and one over the largest frame.
        tooShort = RefusedWithoutReply(Path(), std::string("\x02\x00\x00\x00\x18\x00", 6));
        tooLong = RefusedWithoutReply(Path(), std::string("\xff\xff\xff\x7f\x18\x00\x00\x00", 8));
    });
    EXPECT_TRUE(tooShort);
    EXPECT_TRUE(tooLong);
    EXPECT_EQ(calls, 0);
}

// Connects, sends bytes (maybe none), and reports after how many milliseconds the running
// copy hung up, or nothing when it did not within limitMs.
std::optional<qint64> DroppedAfter(const QString& path, const std::string& bytes, int limitMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs)) {
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    if (!bytes.empty()) {
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket.waitForBytesWritten(kConnectMs);
    }
    if (socket.state() != QLocalSocket::UnconnectedState && !socket.waitForDisconnected(limitMs)) {
        return std::nullopt;
    }
    return clock.elapsed();
}

TEST_F(RequestPath, PeerThatDoesNotDeliverAWholeRequestIsDropped) {
    m_instance->SetRequestTimeout(400);
    int calls = 0;
    ASSERT_TRUE(m_instance->Listen([&](quint32, const QByteArray&) -> qint32 {
        ++calls;
        return 0;
    }));
    std::optional<qint64> silent;
    std::optional<qint64> partial;
    WithClient([&] {
        silent = DroppedAfter(Path(), {}, 10000);
        // The length and the type of a request, but not its payload.
        const std::string request = channel::Encode(channel::kAddFiles, "some/file");
        partial = DroppedAfter(Path(), request.substr(0, 8), 10000);
    });
    ASSERT_TRUE(silent.has_value());
    ASSERT_TRUE(partial.has_value());
    // Dropped by the timeout, not at once.
    EXPECT_GE(*silent, 300);
    EXPECT_GE(*partial, 300);
    EXPECT_EQ(calls, 0);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// Connects a raw socket to path without a new descriptor: fd was made beforehand.
bool ConnectRaw(int fd, const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

// At the open-file limit accept() fails. The running copy must keep its socket and answer
// again once descriptors are free, and it never holds more than its share of connections.
TEST_F(RequestPath, KeepsListeningThroughTheOpenFileLimit) {
    ASSERT_TRUE(m_instance->Listen([](quint32, const QByteArray&) -> qint32 { return 5; }));
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_GE(clients.back(), 0);
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // No descriptor above the highest one open now can be made.
    int highest = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
        highest = std::max(highest, entry.toInt());
    }
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(highest + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int fd : clients) {
        EXPECT_TRUE(ConnectRaw(fd, Path()));
    }
    Spin(300); // the running copy tries to accept them and cannot
    for (int fd : clients) {
        ::close(fd);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(m_instance->IsListening());
    EXPECT_TRUE(QFileInfo::exists(Path()));

    const std::optional<qint32> status = AskToShow(Path());
    EXPECT_EQ(status, std::optional<qint32>(5));
}

// More silent peers than the running copy keeps open at once: the ones over the cap wait
// in the queue and are taken as the others are dropped; none is refused for good.
TEST_F(RequestPath, ConnectionsBeyondTheCapWaitTheirTurn) {
    m_instance->SetRequestTimeout(300);
    ASSERT_TRUE(m_instance->Listen([](quint32, const QByteArray&) -> qint32 { return 9; }));
    std::vector<int> silent;
    for (int i = 0; i < CSingleInstance::kMaxConnections + 5; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_TRUE(ConnectRaw(fd, Path()));
        silent.push_back(fd);
        if (i % 8 == 7) {
            Spin(20); // taken up to the cap; the rest stay in the listen queue
        }
    }
    const std::optional<qint32> status = AskToShow(Path());
    EXPECT_EQ(status, std::optional<qint32>(9));
    for (int fd : silent) {
        ::close(fd);
    }
}

// The lock is held for exactly as long as its holder lives: a copy that ended, even one
// killed without cleaning up, leaves it free for the next copy.
TEST(SingleInstanceLock, IsFreedWhenItsHolderEndsInAnyWay) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        CSingleInstance first(folder.path(), QStringLiteral("Title"));
        ASSERT_TRUE(first.TryLock());
        EXPECT_TRUE(first.TryLock()) << "taking it again keeps it";
        CSingleInstance second(folder.path(), QStringLiteral("Title"));
        EXPECT_FALSE(second.TryLock());
    }
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/quillon_Ostrel")))
        << "a copy that ends removes its lock file";
    {
        CSingleInstance afterEnd(folder.path(), QStringLiteral("Title"));
        EXPECT_TRUE(afterEnd.TryLock());
    }

    // Another process takes the lock and is killed while holding it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSingleInstance holder(folder.path(), QStringLiteral("Title"));
        const char byte = holder.TryLock() ? '1' : '0';
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    ::close(ready[1]);
    // The child goes whatever this test finds.
    struct Killed {
        pid_t pid;
        void Now() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        ~Killed() { Now(); }
    } holder{child};
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, '1');
    CSingleInstance whileHeld(folder.path(), QStringLiteral("Title"));
    EXPECT_FALSE(whileHeld.TryLock());
    holder.Now();
    EXPECT_TRUE(whileHeld.TryLock()) << "a killed holder's lock is taken over";
}
