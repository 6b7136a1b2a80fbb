#pragma once

// Path parts by plain text rules (no file-system access), with "/" as the only separator, and the
// full path of the running program.

#include <QString>

class File {
  public:
    File() = default;
    explicit File(const QString& path) : completePath_(path) {}

    QString CompletePath() const { return completePath_; }
    void SetCompletePath(const QString& path) { completePath_ = path; }

    // Up to and including the last "/"; empty when there is none.
    QString Directory() const;
    // In filename, the part after the last "." without the dot; empty when filename has no dot.
    QString Extension() const;
    // After the last "/"; the whole path when there is none.
    QString filename() const;

  private:
    QString completePath_;
};

namespace QVIO {

QString GetDirectory(const QString& path);
QString GetExtension(const QString& path);
QString GetFileName(const QString& path);

// The absolute path of the running program's file.
QString ProgramPath();

// The path without leading and trailing blanks (spaces only: tabs stay part of a path).
QString TrimBlanks(const QString& path);

}  // namespace QVIO
