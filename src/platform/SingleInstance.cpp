#include "platform/SingleInstance.h"

#include "channel/ChannelExchange.h"
#include "channel/ChannelFrame.h"
#include "platform/RuntimeFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// After accept() failed for want of resources: try again after this long.
constexpr int kAcceptRetryMs = 250;

bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

// The socket path as an address; false when it is too long for one.
bool AddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray bytes = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

} // namespace

// One accepted connection. It reads one request, and once that is answered writes the
// reply and hangs up; bytes after the request are never read.
class CPeerConnection : public QObject {
public:
    CPeerConnection(int fd, QObject* parent)
        : QObject(parent), m_fd(fd),
          m_reading(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          m_writing(new QSocketNotifier(fd, QSocketNotifier::Write, this)) {
        m_writing->setEnabled(false);
        connect(m_writing, &QSocketNotifier::activated, this, &CPeerConnection::WriteRest);
    }
    ~CPeerConnection() override {
        // The notifiers go before the descriptor they watch.
        delete m_reading;
        delete m_writing;
        ::close(m_fd);
    }

    int Fd() const { return m_fd; }
    QSocketNotifier* Reading() const { return m_reading; }

    // Stops talking at once; the object goes when control is back in the event loop.
    void Drop() {
        m_reading->setEnabled(false);
        m_writing->setEnabled(false);
        shutdown(m_fd, SHUT_RDWR);
        deleteLater();
    }

    // While the request is answered: a peer that hangs up meanwhile is let go at once, so
    // that it holds no connection for as long as the answer takes. Bytes it sends after its
    // request are never read; once some wait, nothing more is watched.
    void WatchForHangUp() {
        disconnect(m_reading, &QSocketNotifier::activated, nullptr, nullptr);
        connect(m_reading, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            const ssize_t got = recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (got == 0 ||
                (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                Drop();
            } else if (got > 0) {
                m_reading->setEnabled(false);
            }
        });
        m_reading->setEnabled(true);
    }

    // Sends bytes, then hangs up.
    void ReplyAndClose(std::string bytes) {
        m_reading->setEnabled(false);
        m_unsent = std::move(bytes);
        WriteRest();
    }

private:
    void WriteRest() {
        while (!m_unsent.empty()) {
            const ssize_t sent =
                send(m_fd, m_unsent.data(), m_unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                m_unsent.erase(0, static_cast<std::size_t>(sent));
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                m_writing->setEnabled(true);
                return;
            } else {
                break; // the peer has gone: nothing more to send
            }
        }
        Drop();
    }

    int m_fd;
    QSocketNotifier* m_reading;
    QSocketNotifier* m_writing;
    std::string m_unsent;
};

CSingleInstance::CSingleInstance(const QString& folder, const QString& title, QObject* parent)
    : QObject(parent), m_folder(folder) {
    if (!m_folder.isEmpty()) {
        m_socketPath = SocketNameForTitle(m_folder, title);
        m_lockPath = m_folder + QStringLiteral("/quillon_Ostrel");
    }
}

CSingleInstance::~CSingleInstance() {
    if (m_listenFd >= 0) {
        delete m_notifier;
        m_notifier = nullptr;
        ::close(m_listenFd);
        unlink(QFile::encodeName(m_socketPath).constData());
    }
    // The file goes while it is still held: a copy that opened it just before locks a file
    // that is gone, sees that, and tries again.
    if (m_lockFd >= 0) {
        unlink(QFile::encodeName(m_lockPath).constData());
        ::close(m_lockFd);
    }
}

bool CSingleInstance::TryLock() {
    // Without a private folder there is nothing to coordinate through: run alone.
    if (m_lockPath.isEmpty() || m_lockFd >= 0) {
        return true;
    }
    const QByteArray path = QFile::encodeName(m_lockPath);
    // A copy that ends removes the file it held, so the file locked here may have been
    // removed meanwhile; then another copy can lock a new one, and this one tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // A lock that cannot be made coordinates nothing: run alone.
            std::fprintf(stderr, "ostrel: no single-copy lock at %s: %s\n", path.constData(),
                         std::strerror(errno));
            return true;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                return false; // another copy holds it
            }
            std::fprintf(stderr, "ostrel: no single-copy lock at %s: %s\n", path.constData(),
                         std::strerror(error));
            return true;
        }
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && stat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_lockFd = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool CSingleInstance::Listen(RequestHandler handler) {
    if (m_socketPath.isEmpty() || m_listenFd >= 0) {
        return false;
    }
    m_handler = std::move(handler);
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    if (!AddressOf(m_socketPath, address)) {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // We hold the lock, so a socket file left here belongs to a copy that died. Only this
    // user may connect (the folder is private too).
    unlink(path.constData());
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || chmod(path.constData(), 0600) != 0 || listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CSingleInstance::OnNewConnection);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        m_notifier->setEnabled(true);
        OnNewConnection();
    });
    return true;
}

void CSingleInstance::OnNewConnection() {
    while (m_listenFd >= 0) {
        if (m_open >= kMaxConnections) {
            // The rest wait in the queue until a connection closes.
            m_notifier->setEnabled(false);
            return;
        }
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            Accept(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors or memory for now: the listening socket stays, and the
            // queue is taken up again shortly.
            m_notifier->setEnabled(false);
            m_retry->start(kAcceptRetryMs);
            return;
        default: // EAGAIN: nothing more waiting
            return;
        }
    }
}

void CSingleInstance::ConnectionClosed() {
    --m_open;
    if (m_notifier != nullptr && !m_notifier->isEnabled() && !m_retry->isActive()) {
        m_notifier->setEnabled(true);
        OnNewConnection();
    }
}

void CSingleInstance::Accept(int fd) {
    auto* peer = new CPeerConnection(fd, this);
    ++m_open;
    connect(peer, &QObject::destroyed, this, &CSingleInstance::ConnectionClosed);
    if (!PeerIsThisUser(fd)) {
        peer->Drop();
        return;
    }
    // Bounds only the arrival of the request, so a peer that connects and stays silent
    // cannot hold a connection; it is stopped before the request is answered.
    auto* deadline = new QTimer(peer);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, peer, &CPeerConnection::Drop);
    deadline->start(m_requestTimeoutMs);
    auto reader = std::make_shared<channel::FrameReader>();
    connect(peer->Reading(), &QSocketNotifier::activated, this,
            [this, peer, deadline, reader] { OnReadable(peer, deadline, *reader); });
}

void CSingleInstance::OnReadable(CPeerConnection* peer, QTimer* deadline,
                                 channel::FrameReader& reader) {
    channel::Frame frame;
    char buffer[16384];
    for (;;) {
        const ssize_t got = recv(peer->Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; // the rest of the request comes later
        }
        if (got <= 0) {
            peer->Drop(); // hung up, or the connection failed, before a whole request
            return;
        }
        reader.Append(std::string_view(buffer, static_cast<std::size_t>(got)));
        const auto state = reader.Next(frame);
        if (state == channel::FrameReader::State::Malformed) {
            peer->Drop();
            return;
        }
        if (state == channel::FrameReader::State::Ready) {
            break;
        }
    }
    deadline->stop();
    // This also releases the reader, which the lambda owns.
    peer->WatchForHangUp();
    // Not from inside the notifier: the handler may run an event loop, during which the
    // connection may be dropped and deleted.
    QMetaObject::invokeMethod(
        this,
        [this, guarded = QPointer<CPeerConnection>(peer), frame = std::move(frame)] {
            Answer(guarded, frame);
        },
        Qt::QueuedConnection);
}

void CSingleInstance::Answer(const QPointer<CPeerConnection>& peer, const channel::Frame& frame) {
    const QByteArray payload(frame.payload.data(), static_cast<qsizetype>(frame.payload.size()));
    // A copy, so that the handler outlives anything it does to this object.
    const RequestHandler handler = m_handler;
    const qint32 status = handler ? handler(frame.type, payload) : -1;
    if (!peer.isNull()) {
        // A peer that has gone meanwhile is simply dropped.
        peer->ReplyAndClose(channel::EncodeReply(frame.type, status));
    }
}

int ConnectToSocket(const QString& path, int timeoutMs) {
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        const int error = errno;
        ::close(fd);
        // A full listen queue: the running copy is busy accepting; try again shortly.
        if ((error != EAGAIN && error != EINTR) || clock.elapsed() >= timeoutMs) {
            return -1;
        }
        QThread::msleep(10);
    }
}

bool CSingleInstance::AskRunningCopyToShow(int timeoutMs) const {
    if (m_socketPath.isEmpty()) {
        return false;
    }
    const int fd = ConnectToSocket(m_socketPath, timeoutMs);
    if (fd < 0) {
        return false;
    }
    const bool answered = channel::Exchange(fd, channel::kShowWindow, {}, timeoutMs).has_value();
    ::close(fd);
    return answered;
}
