/*
 * Emits MessageReceived with the caller's own e, so handlers may overwrite it.
 */
#include "app/history/messenger.h"

void Messenger::Notify(const QString& messageType, QObject* sender, QVariant& e) {
    emit MessageReceived(messageType, sender, e);
}
