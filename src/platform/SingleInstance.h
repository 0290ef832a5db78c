#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace channel {
class FrameReader;
struct Frame;
} // namespace channel
class CPeerConnection;
class QSocketNotifier;
class QTimer;

// Lets one copy of the program run per user. The first copy holds the lock file
// "quillon_Ostrel" and listens on a socket named after its window title; a later copy finds
// the lock taken, asks the running copy over the socket to show itself, and ends.
// Connections from other users, and requests that are not well formed, are refused.
// A connection carries one request: once it is answered the running copy hangs up, and
// bytes sent after the first whole request are ignored.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // Answers a request of the given type; returns the reply status. Called on the
    // receiving copy's main thread from its event loop, never while the request is being
    // read, so it may run a modal dialog for as long as it likes; the sender waits for the
    // reply. A request arriving meanwhile is handled inside that dialog's event loop, so
    // the handler can be entered again before it returns.
    using RequestHandler = std::function<qint32(quint32 type, const QByteArray& payload)>;

    // How long a connected peer has to deliver its whole request before it is dropped.
    // Answering it is not limited.
    static constexpr int kDefaultRequestTimeoutMs = 10000;

    CSingleInstance(const QString& folder, const QString& title, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this copy may run: it now holds the lock (a dead copy holds none), or no
    // lock can be made here at all. False only while another copy holds it.
    bool TryLock();
    // The copy holding the lock starts answering requests.
    bool Listen(RequestHandler handler);
    // From a later copy: asks the running copy to show its window. True when it answered.
    bool AskRunningCopyToShow(int timeoutMs = 5000) const;

    QString SocketPath() const { return m_socketPath; }
    // Applies to connections accepted from now on.
    void SetRequestTimeout(int ms) { m_requestTimeoutMs = ms; }

    // At most this many connections are open at once; more wait in the listen queue.
    static constexpr int kMaxConnections = 32;
    bool IsListening() const { return m_listenFd >= 0; }

private:
    void OnNewConnection();
    void Accept(int fd);
    void ConnectionClosed();
    void OnReadable(CPeerConnection* peer, QTimer* deadline, channel::FrameReader& reader);
    void Answer(const QPointer<CPeerConnection>& peer, const channel::Frame& frame);

    QString m_folder;
    QString m_socketPath;
    // The lock file, held with flock() while this copy runs and removed when it ends; the
    // system lets go of it however the copy ends, so a copy that died holds nothing.
    QString m_lockPath;
    int m_lockFd = -1;
    // The listening socket is ours rather than a QLocalServer's: when accept() fails (the
    // process at its open-file limit) it stays open and accepting resumes a little later,
    // where a QLocalServer closes it and removes its file for good.
    int m_listenFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_retry = nullptr;
    int m_open = 0;
    RequestHandler m_handler;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
};

// A socket connected to the one at path, or -1; the caller closes it.
int ConnectToSocket(const QString& path, int timeoutMs);
