#include "platform/SingleInstance.h"

#include "channel/ChannelFrame.h"
#include "platform/RuntimeFolder.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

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
    if (m_server != nullptr) {
        m_server->close();
    }
}

bool CSingleInstance::TryLock() {
    // Without a private folder there is nothing to coordinate through: run alone.
    return !m_lock || m_lock->tryLock(0);
}

bool CSingleInstance::Listen(RequestHandler handler) {
    if (m_socketPath.isEmpty()) {
        return false;
    }
    m_handler = std::move(handler);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here belongs to a copy that died.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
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
