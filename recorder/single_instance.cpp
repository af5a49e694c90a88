/*
 * Lets a second start pass its path to the running instance over a local socket that both find
 * from the same key. hand_over sends, and returns false where nobody answers; listen claims the
 * socket, after which accept reads each connection and emits path_received. hand_over has to be
 * tried before listen, because listen removes a name it cannot take without asking whether an
 * instance still answers there.
 */
#include "recorder/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace hlrec {

namespace {

// The kernel supplies the peer's user id, not the peer itself; a failed query counts as another
// user.
bool peer_is_this_user(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) ==
               0 &&
           credentials.uid == ::getuid();
}

constexpr int HEADER_BYTES = 4;

}  // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent), key_(key)
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::socket_path() const
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(key_);
    // The temporary directory is shared between users, so the user id keeps their sockets apart:
    // key "x" for user 1000 gives "x-1000".
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(key_).arg(::getuid()));
}

// The message: the path's length as 32 bits, big-endian, then its UTF-8 bytes.
bool SingleInstance::hand_over(const QString &path, int timeout_ms) const
{
    const QByteArray bytes = path.toUtf8();
    // The receiver drops longer messages, which the sender would not notice.
    if (static_cast<quint32>(bytes.size()) > MAX_PATH_BYTES)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socket_path());
    // The timeout applies to this wait and to the one for writing separately, so the call can last
    // twice as long.
    if (!socket.waitForConnected(timeout_ms))
        return false;
    QByteArray message;
    QDataStream(&message, QIODevice::WriteOnly) << static_cast<quint32>(bytes.size());
    // Appended raw, as streaming the array would add a second length: "/a.wav" becomes 00 00 00 06
    // and six bytes.
    message += bytes;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    // What was written stays readable for the running instance after we close.
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    const QString name = socket_path();
    if (server_.listen(name))
        return true;
    // A socket left behind by an instance that ended without removing it.
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        // Connected ahead of the user check, so that a socket aborted there is deleted too.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peer_is_this_user(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < HEADER_BYTES)
                return;
            // Data may come in pieces. Peeking leaves the header in place, so each readyRead
            // starts over until the whole message is there: a six-byte path needs ten bytes.
            quint32 length = 0;
            QDataStream(socket->peek(HEADER_BYTES)) >> length;
            if (length > MAX_PATH_BYTES) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < HEADER_BYTES + qint64{length})
                return;
            socket->skip(HEADER_BYTES);
            const QString path = QString::fromUtf8(socket->read(length));
            socket->disconnectFromServer();
            emit path_received(path);
        });
    }
}

}  // namespace hlrec
