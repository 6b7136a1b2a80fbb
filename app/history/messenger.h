#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Passes a typed note from whoever holds it to every handler of MessageReceived, at once. A handler
// may answer by assigning e; the caller of Notify reads it after the call.
class Messenger : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    void Notify(const QString& messageType, QObject* sender, QVariant& e);

  signals:
    // Connect directly: handlers run inside Notify and may write into e.
    void MessageReceived(const QString& messageType, QObject* sender, QVariant& e);
};
