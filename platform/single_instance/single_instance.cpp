#include "platform/single_instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QtEndian>

namespace qvinstance {
namespace {

// Each message: one kind byte ('F' foreground, 'C' copy-data), the tag and the byte count as 32-bit
// little-endian numbers, then the bytes. The receiver answers each message with one byte.
constexpr char kForeground = 'F';
constexpr char kCopyData = 'C';
constexpr int kHeader = 9;
constexpr int kConnectTimeoutMs = 1000;
// The first instance may be inside a message box while it opens the document.
constexpr int kHandledTimeoutMs = 120000;
constexpr quint32 kMaxData = 1 << 20;

// A real folder (not a link) that only this user owns and can enter.
bool IsPrivateFolder(const QString& folder) {
    struct stat info {};
    return lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

SingleInstance::~SingleInstance() {
    Unpublish();
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

QString SingleInstance::RuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists()) {
        return QString::fromLocal8Bit(runtime);
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/qv-") + QString::number(getuid());
    mkdir(QFile::encodeName(folder).constData(), 0700);
    if (IsPrivateFolder(folder)) {
        return folder;
    }
    // The name in /tmp is taken by someone else (or open to others): use a folder in our own home.
    const QString own =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/qv-run");
    QDir().mkpath(own);
    chmod(QFile::encodeName(own).constData(), 0700);
    return own;
}

QString SingleInstance::SocketPath() const {
    return RuntimeFolder() + QLatin1Char('/') + name_;
}

bool SingleInstance::AcquireFirstInstanceLock() {
    if (lockFd_ >= 0) {
        return true;
    }
    const QByteArray path = QFile::encodeName(SocketPath() + QStringLiteral(".lock"));
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return true;  // no lock possible: behave as the only instance rather than never starting
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool SingleInstance::Publish() {
    if (server_) {
        return true;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind is from an instance that died.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath())) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    return true;
}

void SingleInstance::Unpublish() {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->bytesAvailable() >= kHeader) {
                char header[kHeader];
                if (socket->peek(header, kHeader) != kHeader) {
                    return;
                }
                const char kind = header[0];
                const quint32 tag = qFromLittleEndian<quint32>(header + 1);
                const quint32 length = qFromLittleEndian<quint32>(header + 5);
                if ((kind != kForeground && kind != kCopyData) || length > kMaxData) {
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < kHeader + static_cast<qint64>(length)) {
                    return;
                }
                socket->read(kHeader);
                const QByteArray data = socket->read(length);
                // Handled from the event loop, not inside the socket's own signal: a handler may run an
                // event loop (a prompt while the document opens) in which the sender quits or dies and
                // its socket is deleted. The answer goes only to a sender still there.
                const QPointer<QLocalSocket> from(socket);
                QMetaObject::invokeMethod(
                    this,
                    [this, from, kind, tag, data] {
                        if (kind == kForeground) {
                            emit ForegroundRequested();
                        } else {
                            emit CopyDataReceived(tag, data);
                        }
                        if (from && from->state() == QLocalSocket::ConnectedState) {
                            from->write("\1", 1);
                            from->flush();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    }
}

bool SingleInstance::FindPrevious() const {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    const bool found = socket.waitForConnected(kConnectTimeoutMs);
    socket.abort();
    return found;
}

bool SingleInstance::Send(char kind, quint32 tag, const QByteArray& data) const {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    char header[kHeader];
    header[0] = kind;
    qToLittleEndian<quint32>(tag, header + 1);
    qToLittleEndian<quint32>(static_cast<quint32>(data.size()), header + 5);
    socket.write(header, kHeader);
    socket.write(data);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs) && socket.bytesToWrite() > 0) {
        return false;
    }
    const bool handled = socket.waitForReadyRead(kHandledTimeoutMs);
    socket.disconnectFromServer();
    return handled;
}

bool SingleInstance::RequestForeground() const {
    return Send(kForeground, 0, {});
}

bool SingleInstance::SendCopyData(quint32 tag, const QByteArray& data) const {
    if (static_cast<quint32>(data.size()) > kMaxData) {
        return false;
    }
    return Send(kCopyData, tag, data);
}

}  // namespace qvinstance
