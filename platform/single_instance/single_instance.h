#pragma once

// One running instance per user, and the hand-over of a document from a later one.
//
// The first instance holds a lock file for its whole run (so the test for an earlier instance has no
// race) and, once its main window exists, publishes it as a per-user local socket named after the
// window property. A later instance finds that socket, asks the first to come to the foreground and
// hands it copy-data messages (a tag and bytes), each answered only after the first has handled it.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace qvinstance {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // name: the window property, "Wyndle.Application".
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other instance runs; this one then holds the lock until it is destroyed.
    bool AcquireFirstInstanceLock();

    // The first instance: make its window findable (set the property) and stop (remove it).
    bool Publish();
    void Unpublish();

    // A later instance: whether the first instance's window can be reached.
    bool FindPrevious() const;
    // Asks the first instance to come to the foreground.
    bool RequestForeground() const;
    // Sends one copy-data message and waits until the first instance handled it.
    bool SendCopyData(quint32 tag, const QByteArray& data) const;

    // Where the lock file and the socket live: $XDG_RUNTIME_DIR, else a private folder in /tmp, else
    // (when that name is taken by someone else) one in the user's cache folder.
    static QString RuntimeFolder();
    QString SocketPath() const;

signals:
    void ForegroundRequested();
    void CopyDataReceived(quint32 tag, const QByteArray& data);

private:
    void OnConnection();
    bool Send(char kind, quint32 tag, const QByteArray& data) const;

    QString name_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace qvinstance
