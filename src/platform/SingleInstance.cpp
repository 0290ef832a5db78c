#include "platform/SingleInstance.h"

#include "channel/ChannelFrame.h"
#include "platform/RuntimeFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// After accept() failed for want of resources: try again after this long.
constexpr int kAcceptRetryMs = 250;

bool PeerIsThisUser(QLocalSocket* socket) {
    ucred cred{};
    socklen_t length = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
           cred.uid == getuid();
}

} // namespace

CSingleInstance::CSingleInstance(const QString& folder, const QString& title, QObject* parent)
    : QObject(parent), m_folder(folder) {
    if (!m_folder.isEmpty()) {
        m_socketPath = SocketNameForTitle(m_folder, title);
        m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/quillon_Ostrel"));
        // Only a lock whose owner has died is stale, however old it is.
        m_lock->setStaleLockTime(0);
    }
}

CSingleInstance::~CSingleInstance() {
    if (m_listenFd >= 0) {
        delete m_notifier;
        m_notifier = nullptr;
        ::close(m_listenFd);
        unlink(QFile::encodeName(m_socketPath).constData());
    }
}

bool CSingleInstance::TryLock() {
    // Without a private folder there is nothing to coordinate through: run alone.
    return !m_lock || m_lock->tryLock(0);
}

bool CSingleInstance::Listen(RequestHandler handler) {
    if (m_socketPath.isEmpty() || m_listenFd >= 0) {
        return false;
    }
    m_handler = std::move(handler);
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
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
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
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
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, &CSingleInstance::ConnectionClosed);
    if (!PeerIsThisUser(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bounds only the arrival of the request, so a peer that connects and stays silent
    // cannot hold a connection; it is stopped before the request is answered.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    deadline->start(m_requestTimeoutMs);
    auto reader = std::make_shared<channel::FrameReader>();
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, deadline, reader] { OnReadyRead(socket, deadline, *reader); });
    if (socket->bytesAvailable() > 0) {
        OnReadyRead(socket, deadline, *reader);
    }
}

void CSingleInstance::OnReadyRead(QLocalSocket* socket, QTimer* deadline,
                                  channel::FrameReader& reader) {
    const QByteArray bytes = socket->readAll();
    reader.Append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    channel::Frame frame;
    const auto state = reader.Next(frame);
    if (state == channel::FrameReader::State::NeedMore) {
        return;
    }
    if (state == channel::FrameReader::State::Malformed) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    deadline->stop();
    // This disconnect also releases the reader, which the lambda owns.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // Not from inside readyRead: the handler may run an event loop, during which the peer
    // can hang up and the socket be deleted.
    QMetaObject::invokeMethod(
        this,
        [this, guarded = QPointer<QLocalSocket>(socket), frame = std::move(frame)] {
            Answer(guarded, frame);
        },
        Qt::QueuedConnection);
}

void CSingleInstance::Answer(const QPointer<QLocalSocket>& socket, const channel::Frame& frame) {
    const QByteArray payload(frame.payload.data(), static_cast<qsizetype>(frame.payload.size()));
    // A copy, so that the handler outlives anything it does to this object.
    const RequestHandler handler = m_handler;
    const qint32 status = handler ? handler(frame.type, payload) : -1;
    if (socket.isNull()) {
        return;
    }
    if (socket->state() != QLocalSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    const std::string reply = channel::EncodeReply(frame.type, status);
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    // Sends what is pending, then closes; "disconnected" deletes the socket.
    socket->disconnectFromServer();
}

std::optional<qint32> SendRequest(QLocalSocket& socket, quint32 type, const QByteArray& payload,
                                  int timeoutMs) {
    const std::string request = channel::Encode(
        type, std::string_view(payload.constData(), static_cast<size_t>(payload.size())));
    socket.write(request.data(), static_cast<qint64>(request.size()));
    QElapsedTimer clock;
    clock.start();
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return std::nullopt;
    }
    channel::FrameReader reader;
    channel::Frame frame;
    while (clock.elapsed() < timeoutMs) {
        const auto state = reader.Next(frame);
        if (state == channel::FrameReader::State::Ready) {
            return frame.type == type ? channel::DecodeReplyStatus(frame) : std::nullopt;
        }
        if (state == channel::FrameReader::State::Malformed ||
            !socket.waitForReadyRead(static_cast<int>(timeoutMs - clock.elapsed()))) {
            return std::nullopt;
        }
        const QByteArray bytes = socket.readAll();
        reader.Append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    return std::nullopt;
}

bool CSingleInstance::AskRunningCopyToShow(int timeoutMs) const {
    if (m_socketPath.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    return SendRequest(socket, channel::kShowWindow, {}, timeoutMs).has_value();
}
