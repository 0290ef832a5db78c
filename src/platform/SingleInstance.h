#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace channel {
class FrameReader;
}
class QLocalServer;
class QLocalSocket;

// Lets one copy of the program run per user. The first copy holds the lock file
// "quillon_Ostrel" and listens on a socket named after its window title; a later copy finds
// the lock taken, asks the running copy over the socket to show itself, and ends.
// Connections from other users, and requests that are not well formed, are refused.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // Answers a request of the given type; returns the reply status. Called on the
    // receiving copy's main thread; the sender waits for the reply.
    using RequestHandler = std::function<qint32(quint32 type, const QByteArray& payload)>;

    CSingleInstance(const QString& folder, const QString& title, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this copy now holds the lock (a lock left by a dead copy is taken over).
    bool TryLock();
    // The copy holding the lock starts answering requests.
    bool Listen(RequestHandler handler);
    // From a later copy: asks the running copy to show its window. True when it answered.
    bool AskRunningCopyToShow(int timeoutMs = 5000) const;

    QString SocketPath() const { return m_socketPath; }

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket, channel::FrameReader& reader);

    QString m_folder;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    RequestHandler m_handler;
};

// A request and its reply on a connected socket; the reply's status, or nothing when the
// other side did not answer in time or answered nonsense.
std::optional<qint32> SendRequest(QLocalSocket& socket, quint32 type, const QByteArray& payload,
                                  int timeoutMs);
