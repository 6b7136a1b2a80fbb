/*
 * Holds this edition's product table and registers each product's document type with the desktop.
 * The constructor offers fixed rows through AddProduct, which keeps only rows of this edition's
 * manufacturer. Lookups then pick a row by file extension, by a device's identification bytes or
 * by 1-based index. RegisterFileAssociations writes a MIME package and a desktop entry, each only
 * when its bytes differ from the file on disk, and runs a refresh tool only for a file it actually
 * wrote.
 */
#include "app/link/qv_products.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/core/branding.h"
#include "app/core/editor_class_names.h"
#include "app/core/program_path.h"
#include "app/core/qv_debug.h"
#include "app/link/qv_buffer.h"

namespace {

// toHtmlEscaped also escapes the double quote, so its result can go into element text and into the
// quoted attributes alike.
QString XmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A desktop entry's Exec argument: quoted, with the characters the quoting reserves escaped, "%"
// doubled, and the backslashes of the result escaped once more for the entry's string syntax.
QString QuotedExecArgument(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        // A lone % would be read as a field code like the %f the entry adds, so a literal one is
        // written as %%.
        if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // This second pass also doubles the escapes added above: /a$b%c becomes "/a\$b%%c", then
    // "/a\\$b%%c".
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

bool HasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        // Code points below 0x20 and DEL count as control characters; a newline in the path or
        // type name would split a line of the written files.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

QString DataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) {
        return configured;
    }
    const QString home = qEnvironmentVariable("HOME");
    // With neither variable there is nowhere to write, and the empty result makes
    // RegisterFileAssociations stop.
    if (home.isEmpty()) {
        return QString();
    }
    return home + QStringLiteral("/.local/share");
}

enum class WriteResult { Failed, Unchanged, Written };

// Writes the file atomically unless it already holds exactly these bytes.
WriteResult WriteIfChanged(const QString& path, const QByteArray& bytes) {
    QFile existing(path);
    // A missing or unreadable file fails this check and gets written. Only identical bytes skip
    // the write, which also keeps the refresh tools from running on every start.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
        return WriteResult::Unchanged;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves the
    // old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

// Refreshes a desktop database with its own tool when the machine has it; the result does not matter.
void RunRefreshTool(const QString& tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (!program.isEmpty()) {
        // QProcess::execute blocks until the tool exits; its exit code is ignored.
        QProcess::execute(program, {folder});
    }
}

}  // namespace

void QVProductProfile::Initialize(const QString& name, const QString& className, int32_t deviceMajorID,
                                  int32_t deviceMinorID, const QString& fileExtension,
                                  const QString& fileDescription, bool associateExtension) {
    name_ = name;
    class_ = className;
    deviceMajorID_ = deviceMajorID;
    deviceMinorID_ = deviceMinorID;
    fileExtension_ = fileExtension;
    fileDescription_ = fileDescription;
    associateExtension_ = associateExtension;
}

QString QVProductProfile::TypeName() const {
    return Branding::ProductName + QLatin1Char('.') + name_;
}

QString QVProductProfile::MimeType() const {
    return QStringLiteral("application/x-") + TypeName().toLower();
}

void QVProductProfile::RegisterFileAssociations() const {
    if (!associateExtension_) {
        return;
    }
    const QString dataHome = DataHome();
    const QString program = QVIO::ProgramPath();
    // TypeName becomes a file name below, so a slash in it would reach into another folder.
    if (dataHome.isEmpty() || HasControlCharacters(program) || HasControlCharacters(TypeName()) ||
        TypeName().contains(QLatin1Char('/'))) {
        return;
    }

    // The extension and its type, with the type's description.
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString packages = mimeFolder + QStringLiteral("/packages");
    if (!QDir().mkpath(packages)) {
        return;
    }
    const QString mimeXml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"%1\">\n"
            "    <comment>%2</comment>\n"
            "    <glob pattern=\"*.%3\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n")
            .arg(XmlEscaped(MimeType()), XmlEscaped(fileDescription_), XmlEscaped(fileExtension_));
    const WriteResult mime =
        WriteIfChanged(packages + QLatin1Char('/') + TypeName() + QStringLiteral(".xml"), mimeXml.toUtf8());
    // The desktop entry names this MIME type, so it is written only after the type's package is in
    // place.
    if (mime == WriteResult::Failed) {
        return;
    }

    // The command that opens such a file: this program with the file as its one argument.
    const QString applications = dataHome + QStringLiteral("/applications");
    if (!QDir().mkpath(applications)) {
        return;
    }
    // NoDisplay keeps the entry out of menus while it still opens files of the type; %f stands for
    // the opened file.
    const QString entry =
        QStringLiteral(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=%1\n"
            "Exec=%2 %f\n"
            "MimeType=%3;\n"
            "NoDisplay=true\n")
            .arg(Branding::ProductName, QVProducts::DesktopExecArgument(program), MimeType());
    const WriteResult desktop = WriteIfChanged(
        applications + QLatin1Char('/') + TypeName() + QStringLiteral(".desktop"), entry.toUtf8());
    if (desktop == WriteResult::Failed) {
        return;
    }
    // Each tool runs only for a folder whose file changed, so a start with both files unchanged
    // runs neither.
    if (mime == WriteResult::Written) {
        RunRefreshTool(QStringLiteral("update-mime-database"), mimeFolder);
    }
    if (desktop == WriteResult::Written) {
        RunRefreshTool(QStringLiteral("update-desktop-database"), applications);
    }
}

QVProductList::QVProductList() {
    // Offered under manufacturer "QV", this row stays only in an edition whose ManufacturerID is
    // that. Its device is 1,1 and its files end in .lumet.
    AddProduct(QStringLiteral("QV"), QStringLiteral("Lumet"), EditorClass::kLumet, 1, 1,
               QStringLiteral("lumet"), QStringLiteral("Lumet File"), true);
    // This row carries the edition's own ManufacturerID, so it always passes AddProduct's check,
    // which the assertion relies on.
    AddProduct(Branding::ManufacturerID, Branding::ProductName, Branding::DefaultClass, 100, 1,
               Branding::ProductName, QStringLiteral("Wyndle File"), true);
    QVDebug::Assert(!rows_.empty());
}

const QVProductProfile* QVProductList::ByExtension(const QString& extension) const {
    const QString wanted = extension.toLower();
    for (const auto& row : rows_) {
        if (row->fileExtension().toLower() == wanted) {
            return row.get();
        }
    }
    return nullptr;
}

const QVProductProfile* QVProductList::ByIdentificationBuffer(const QVBuffer& buffer) const {
    if (buffer.Length() < 5) {
        return nullptr;
    }
    const int major = buffer.data(1);
    const int minor = buffer.data(2);
    const int versionMajor = buffer.data(3);
    const int versionMinor = buffer.data(4);
    const int checksum = buffer.data(5);
    // The checksum is the plain whole-number sum. For example, device 100,1 with version 2.3 needs
    // checksum 106.
    if (checksum != major + minor + versionMajor + versionMinor) {
        QVDebug::DebugWriteLine(QStringLiteral("Bad product checksum %1 (device %2,%3 version %4.%5)")
                                    .arg(checksum)
                                    .arg(major)
                                    .arg(minor)
                                    .arg(versionMajor)
                                    .arg(versionMinor));
        return nullptr;
    }
    const QVProductProfile* found = nullptr;
    // The loop does not stop at a match, so when IDs are duplicated the last matching row wins.
    for (const auto& row : rows_) {
        if (row->deviceMinorID() == minor && row->deviceMajorID() == major) {
            found = row.get();
        }
    }
    return found;
}

const QVProductProfile& QVProductList::ByIndex(int32_t index) const {
    QVDebug::Assert(index >= 1 && index <= Size());
    return *rows_[static_cast<size_t>(index - 1)];
}

void QVProductList::AddProduct(const QString& manufacturerID, const QString& name, const QString& className,
                               int32_t deviceMajorID, int32_t deviceMinorID, const QString& fileExtension,
                               const QString& fileDescription, bool associate) {
    // Rows of another manufacturer are dropped silently, so Size counts only this edition's rows.
    if (manufacturerID != Branding::ManufacturerID) {
        return;
    }
    auto row = std::make_unique<QVProductProfile>();
    row->Initialize(name, className, deviceMajorID, deviceMinorID, fileExtension, fileDescription, associate);
    rows_.push_back(std::move(row));
}

namespace QVProducts {

QVProductList& ProductList() {
    // As a function-local static, the list is built on the first call, and C++ runs that
    // construction once even with concurrent callers.
    static QVProductList list;
    return list;
}

QString DesktopExecArgument(const QString& path) {
    return QuotedExecArgument(path);
}

}  // namespace QVProducts
