/*
 * Splits paths by text alone, with "/" as the only separator. Directory and filename cut at the
 * same last slash, and Extension searches only the filename part. Each QVIO wrapper builds a
 * temporary File for one call, and ProgramPath reads the /proc/self/exe link.
 */
#include "app/core/qv_paths.h"

#include <unistd.h>

#include <QFile>

#include "app/core/qv_debug.h"

QString File::Directory() const {
    const qsizetype slash = completePath_.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : completePath_.left(slash + 1);
}

QString File::Extension() const {
    // Searching only the filename keeps a dot in a folder name out of the result: "a.b/c" gives an
    // empty extension, and "x.tar.gz" gives "gz".
    const QString name = filename();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString File::filename() const {
    const qsizetype slash = completePath_.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? completePath_ : completePath_.mid(slash + 1);
}

namespace QVIO {

QString GetDirectory(const QString& path) {
    return File(path).Directory();
}
QString GetExtension(const QString& path) {
    return File(path).Extension();
}
QString GetFileName(const QString& path) {
    return File(path).filename();
}

QString ProgramPath() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating null and fails with -1. A length of 4096 fills the whole buffer
    // and may be a cut path, so only 1 to 4095 passes; otherwise Assert throws before the length
    // is used.
    QVDebug::Assert(length >= 1 && length <= 4095);
    return QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
}

QString TrimBlanks(const QString& path) {
    qsizetype first = 0;
    qsizetype last = path.size();
    while (first < last && path.at(first) == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && path.at(last - 1) == QLatin1Char(' ')) {
        --last;
    }
    return path.mid(first, last - first);
}

}  // namespace QVIO
