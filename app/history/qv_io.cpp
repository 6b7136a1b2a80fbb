#include "app/history/qv_io.h"

#include <QFile>
#include <algorithm>
#include <string>

#include "app/core/qv_debug.h"
#include "app/qvlib/qvlib.h"
#include "platform/memory/large_block.h"
#include "platform/strings/bstr.h"

namespace {

// One of each may be alive: a second one would empty the store the first one works on.
bool readerAlive = false;
bool writerAlive = false;

// Arguments may be pictures of tens of megabytes: they cross between the QString and the library's
// string with one copy, never through a string between.
std::u16string_view Units(const QString& text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<size_t>(text.size()));
}

QString Text(const qvstr::OwnedBstr& units) {
    const auto size = static_cast<qsizetype>(SysStringLen(units.get()));
    QString text(size, Qt::Uninitialized);
    qvmem::AdviseLargeBlock(text.data(), static_cast<size_t>(size) * sizeof(QChar));
    std::copy_n(units.get(), size, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

// Paths cross the boundary as this platform's file-name bytes.
std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A length is one byte up to 254, else a marker byte and four bytes.
int64_t LengthFormBytes(int64_t value) {
    return value <= 254 ? 1 : 5;
}

// Its count, a flag byte and its units: two bytes each when any unit is above 255, else one.
int64_t ArgumentBytes(const QString& text) {
    const std::u16string_view units = Units(text);
    // Scanned in blocks without an early exit inside one, so that a picture's tens of megabytes are
    // read at the memory's pace.
    constexpr size_t kBlock = 4096;
    bool wide = false;
    for (size_t start = 0; start < units.size() && !wide; start += kBlock) {
        char16_t high = 0;
        const size_t end = std::min(units.size(), start + kBlock);
        for (size_t i = start; i < end; ++i) {
            high |= units[i];
        }
        wide = high > 0xFF;
    }
    const auto count = static_cast<int64_t>(units.size());
    return LengthFormBytes(count) + 1 + count * (wide ? 2 : 1);
}

void SetArgument(int32_t index, const QString& text) {
    qvstr::OwnedBstr argument(Units(text));
    QVLib::SerLineArgSet(index, argument.address());
}

}  // namespace

QVIOReader::QVIOReader() {
    QVDebug::Assert(!readerAlive, QString());
    QVLib::SerReadClear();
    readerAlive = true;
}

QVIOReader::~QVIOReader() {
    readerAlive = false;
    try {
        // The line read last holds on to the file's bytes (all of them) until it is cleared too.
        QVLib::SerLineClear();
        QVLib::SerReadClear();
    } catch (const QVLib::BindingError&) {
        // Without the library there is no store to empty.
    }
}

int32_t QVIOReader::Load(const QString& path) {
    QVDebug::Assert(!loaded_, QString());
    const int32_t status = QVLib::SerReadLoad(PathBytes(path).c_str());
    if (status == 0) {
        loaded_ = true;
        nextLine_ = 0;
    }
    return status;
}

bool QVIOReader::More() const {
    return Remaining() > 0;
}

int32_t QVIOReader::Remaining() const {
    return loaded_ ? QVLib::SerReadLineCount() - nextLine_ : 0;
}

bool QVIOReader::ReadArray(QString& prefix, QStringList& args) {
    QVDebug::Assert(More(), QString());
    prefix.clear();
    args.clear();
    QVLib::SerReadLineGet(nextLine_);
    ++nextLine_;
    const int32_t count = QVLib::SerLineArgCount();
    if (count < 1) {
        return false;
    }
    for (int32_t index = 0; index < count; ++index) {
        qvstr::OwnedBstr argument;
        QVLib::SerLineArgGet(index, argument.address());
        if (index == 0) {
            prefix = Text(argument);
        } else {
            args.append(Text(argument));
        }
    }
    return true;
}

QVIOWriter::QVIOWriter() {
    QVDebug::Assert(!writerAlive, QString());
    QVLib::SerWriteClear();
    writerAlive = true;
}

QVIOWriter::~QVIOWriter() {
    writerAlive = false;
    try {
        QVLib::SerWriteClear();
    } catch (const QVLib::BindingError&) {
        // Without the library there is no store to empty.
    }
}

void QVIOWriter::WriteArray(const QString& prefix, const QStringList& args) {
    QVLib::SerLineClear();
    SetArgument(0, prefix);
    int32_t index = 1;
    for (const QString& argument : args) {
        SetArgument(index++, argument);
    }
    QVLib::SerWriteAddLine();
    // The store has the line now: its arguments (a picture's text) are not held on to through the save.
    QVLib::SerLineClear();
}

int32_t QVIOWriter::Save(const QString& path) {
    return QVLib::SerWriteSave(PathBytes(path).c_str());
}

int64_t QVIOWriter::LineBytes(const QString& prefix, const QStringList& args) {
    int64_t body = ArgumentBytes(prefix);
    for (const QString& argument : args) {
        body += ArgumentBytes(argument);
    }
    return LengthFormBytes(body) + body;
}
