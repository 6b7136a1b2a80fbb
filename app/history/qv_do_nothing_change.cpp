/*
 * Accepts any Marker line whatever its arguments, and writes it back as Marker, Nothing.
 */
#include "app/history/qv_do_nothing_change.h"

bool QVDoNothingChange::Deserialize(History&, QString&, QStringList&) {
    return true;
}

void QVDoNothingChange::Serialize(QString& prefix, QStringList& args) {
    prefix = QStringLiteral("Marker");
    args = QStringList{QStringLiteral("Nothing")};
}
