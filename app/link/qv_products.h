#pragma once

// The products this edition knows: each one's editor class, the identification by which the device
// names itself on the link, and its document file type.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QVBuffer;

class QVProductProfile {
  public:
    void Initialize(const QString& name, const QString& className, int32_t deviceMajorID,
                    int32_t deviceMinorID, const QString& fileExtension, const QString& fileDescription,
                    bool associateExtension);

    QString Class() const { return class_; }
    int32_t deviceMajorID() const { return deviceMajorID_; }
    int32_t deviceMinorID() const { return deviceMinorID_; }
    QString fileDescription() const { return fileDescription_; }
    QString fileExtension() const { return fileExtension_; }
    QString name() const { return name_; }

    // "<ProductName>.<name>": the name the document type is registered under.
    QString TypeName() const;
    // The MIME type the document type is registered as.
    QString MimeType() const;

    // Registers the document type with the desktop under ${XDG_DATA_HOME:-~/.local/share}: a
    // shared-mime-info package that maps "*.<extension>" to the type and carries its description, and
    // a desktop entry that opens such a file with this program. Failures end it silently.
    void RegisterFileAssociations() const;

  private:
    QString name_;
    QString class_;
    int32_t deviceMajorID_ = 0;
    int32_t deviceMinorID_ = 0;
    QString fileExtension_;
    QString fileDescription_;
    bool associateExtension_ = false;
};

class QVProductList {
  public:
    // Offers the Lumet row and this edition's row; only those of this edition's manufacturer stay.
    QVProductList();

    int32_t Size() const { return static_cast<int32_t>(rows_.size()); }
    // The first row whose extension equals `extension` ignoring case; null for none.
    const QVProductProfile* ByExtension(const QString& extension) const;
    // The row named by a 5-byte identification (major, minor, version major, version minor, and the
    // whole-number sum of the four); null for a short buffer, a bad checksum or an unknown device.
    const QVProductProfile* ByIdentificationBuffer(const QVBuffer& buffer) const;
    // The row at a 1-based index in 1..Size (checked by assertion).
    const QVProductProfile& ByIndex(int32_t index) const;
    void AddProduct(const QString& manufacturerID, const QString& name, const QString& className,
                    int32_t deviceMajorID, int32_t deviceMinorID, const QString& fileExtension,
                    const QString& fileDescription, bool associate);

  private:
    std::vector<std::unique_ptr<QVProductProfile>> rows_;
};

namespace QVProducts {

// The one product list, made at first use.
QVProductList& ProductList();

// A desktop entry's Exec argument for a program path: one quoted argument whatever it holds.
QString DesktopExecArgument(const QString& path);

}  // namespace QVProducts
