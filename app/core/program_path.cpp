/*
 * Reads the /proc/self/exe link and decodes it with the file-name encoding.
 */
#include "app/core/program_path.h"

#include <unistd.h>

#include <QFile>

#include "app/core/qv_debug.h"

namespace QVIO {

QString ProgramPath() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink returns -1 on failure and fills the whole buffer when truncated, so both are
    // rejected.
    QVDebug::Assert(length >= 1 && length <= 4095);
    return QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
}

}  // namespace QVIO
