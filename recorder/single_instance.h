// One recorder per user: a second start hands its path to the running one
// over a per-user local socket and ends.
#pragma once

#include <QLocalServer>
#include <QObject>

namespace hlrec {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Longest path accepted, in bytes of UTF-8.
    static constexpr quint32 MAX_PATH_BYTES = 4096;

    explicit SingleInstance(const QString &key, QObject *parent = nullptr);

    // Gives the path (empty: only raise) to a running instance; false when none took it.
    bool hand_over(const QString &path, int timeout_ms = 3000) const;

    // Becomes the running instance; false when the socket cannot be made.
    bool listen();

    // The socket file: in the user's runtime directory, else a per-user name
    // in the temporary directory.
    QString socket_path() const;

signals:
    void path_received(const QString &path);

private:
    void accept();

    QString key_;
    QLocalServer server_;
};

}  // namespace hlrec
