#pragma once

// The recently used document files, kept per product class in the settings key's "MRUList" value.
//
// The entries of every class are stored together, oldest first; the ones shown are those of the
// hosted editor's class, newest first, at most CountLimit of them. The list is read once when it is
// made and written once when it goes, and only when it changed in between.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>

class QVInterface;

class MRUList : public QObject {
    Q_OBJECT
  public:
    explicit MRUList(QObject* parent = nullptr);
    // Writes the entries to the settings key when they changed.
    ~MRUList() override;

    void Initialize(QVInterface* i);
    void AddFile(const QString& filename);
    void RenameFile(const QString& oldFilename, const QString& newFilename);
    void RemoveFile(const QString& filename);

    int32_t Count() const { return static_cast<int32_t>(shown_.size()); }
    int32_t CountLimit() const { return 4; }
    // Shown entry index, 1 being the newest; index must lie in 1..Count().
    QString filename(int32_t index) const;

    // Every stored entry, oldest first.
    const QStringList& Entries() const { return entries_; }

    // Two paths name the same file when they are equal once outer blanks are trimmed; file names on
    // this system are case-sensitive.
    static bool SamePath(const QString& a, const QString& b);
    // The product class of a path, by its extension; empty for none.
    static QString ProductClass(const QString& path);

  signals:
    void Changed();

  private:
    bool Add(const QString& filename);
    bool Remove(const QString& filename);
    void Refresh();

    QStringList entries_;
    QStringList shown_;
    QPointer<QVInterface> MyInterface;
    bool changed_ = false;
};
