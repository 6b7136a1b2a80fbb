#pragma once

// Reading and writing line files through the shared library's line-file exports.
//
// The library keeps one read store and one write store for the whole program, so at most one
// reader and one writer exist at a time; each empties its store when it is created and destroyed.

#include <QString>
#include <QStringList>
#include <cstdint>

class QVIOReader {
  public:
    QVIOReader();
    ~QVIOReader();
    QVIOReader(const QVIOReader&) = delete;
    QVIOReader& operator=(const QVIOReader&) = delete;

    // Reads the next line: its first argument into prefix, the others into args (args[0] is the
    // second argument of the line). A line without any argument comes from a damaged file: false,
    // prefix and args empty. More() must hold.
    bool ReadArray(QString& prefix, QStringList& args);
    // Loads a line file, once per reader: 0 loaded, 1 cannot open, 2 decompression error,
    // 3 malformed content.
    int32_t Load(const QString& path);
    // A line remains to be read.
    bool More() const;
    // The lines not read yet.
    int32_t Remaining() const;

  private:
    bool loaded_ = false;
    int32_t nextLine_ = 0;
};

class QVIOWriter {
  public:
    // What the library writes and reads back: a line file's bytes before compression stay below
    // kMaxBytes, and it has at most kMaxLines lines. A larger store is not saved.
    static constexpr int64_t kMaxBytes = int64_t{1} << 28;
    static constexpr int64_t kMaxLines = int64_t{1} << 22;
    // The bytes before compression that the line prefix, args[0], args[1], ... takes in a line file.
    static int64_t LineBytes(const QString& prefix, const QStringList& args);

    QVIOWriter();
    ~QVIOWriter();
    QVIOWriter(const QVIOWriter&) = delete;
    QVIOWriter& operator=(const QVIOWriter&) = delete;

    // Appends the line prefix, args[0], args[1], ... to the write store.
    void WriteArray(const QString& prefix, const QStringList& args);
    // Writes the store to the file: 0 saved, 1 cannot open, 2 compression error.
    int32_t Save(const QString& path);
};
