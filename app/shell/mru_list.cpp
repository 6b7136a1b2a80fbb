/*
 * Reads the stored recent-file entries from the settings key once, when the list is made, leaving
 * out unusable ones, and writes them back when it goes, but only if a change was made in between.
 * AddFile, RenameFile and RemoveFile edit the stored entries through Add and Remove, then Refresh
 * rebuilds the shown entries for the interface's class and emits Changed. Until Initialize names
 * an interface, only entries with no product class can be shown, and nothing is shown before the
 * first Refresh.
 */
#include "app/shell/mru_list.h"

#include "app/core/qv_debug.h"
#include "app/core/qv_paths.h"
#include "app/link/qv_interface.h"
#include "app/link/qv_products.h"
#include "app/shell/registry_key.h"

namespace {

const QString kValueName = QStringLiteral("MRUList");

// An entry the settings file may hold but no file name can: it is left out of the list.
bool Unusable(const QString& entry) {
    if (entry.isEmpty()) {
        return true;
    }
    // Any character below 0x20, or DEL (0x7f), marks the entry unusable; a name holding a tab, for
    // example, is dropped.
    for (const QChar c : entry) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace

MRUList::MRUList(QObject* parent) : QObject(parent) {
    if (std::unique_ptr<RegistryKey> key = QVRegistry::OpenSettingsKeyReadOnly()) {
        // Entries keep their stored order, oldest first.
        for (const QString& entry : key->StringArrays(kValueName)) {
            if (!Unusable(entry)) {
                entries_.append(entry);
            }
        }
        key->CloseKey();
    }
}

MRUList::~MRUList() {
    // An unchanged list leaves the settings key untouched.
    if (!changed_) {
        return;
    }
    if (std::unique_ptr<RegistryKey> key = QVRegistry::CreateSettingsKey()) {
        key->SetStringArrays(kValueName, entries_);
        key->CloseKey();
    }
}

void MRUList::Initialize(QVInterface* i) {
    QVDebug::Assert(i != nullptr);
    // A second Initialize cuts the old interface's connection, so only the newest interface's
    // changes trigger Refresh.
    if (MyInterface) {
        disconnect(MyInterface, nullptr, this, nullptr);
    }
    MyInterface = i;
    connect(i, &QVInterface::InterfaceChanged, this, &MRUList::Refresh);
    Refresh();
}

void MRUList::AddFile(const QString& filename) {
    // Add returns false when the file is already the newest entry; nothing is refreshed or marked
    // changed then.
    if (Add(filename)) {
        Refresh();
        changed_ = true;
    }
}

void MRUList::RenameFile(const QString& oldFilename, const QString& newFilename) {
    if (SamePath(oldFilename, newFilename)) {
        return;
    }
    // The new name is added even when the old name was not stored.
    Remove(oldFilename);
    Add(newFilename);
    Refresh();
    changed_ = true;
}

void MRUList::RemoveFile(const QString& filename) {
    Remove(filename);
    Refresh();
    changed_ = true;
}

QString MRUList::filename(int32_t index) const {
    QVDebug::Assert(index >= 1 && index <= Count());
    // Refresh fills shown_ newest first, so index 1 maps to shown_[0].
    return shown_[index - 1];
}

bool MRUList::SamePath(const QString& a, const QString& b) {
    return QVIO::TrimBlanks(a) == QVIO::TrimBlanks(b);
}

QString MRUList::ProductClass(const QString& path) {
    const QVProductProfile* row = QVProducts::ProductList().ByExtension(QVIO::GetExtension(path));
    return row ? row->Class() : QString();
}

bool MRUList::Add(const QString& filename) {
    if (!entries_.isEmpty() && SamePath(filename, entries_.last())) {
        return false;
    }
    // Removing an earlier copy and appending moves a reopened file to the newest place.
    Remove(filename);
    entries_.append(filename);

    // Each class keeps its own newest entries; the others are neither counted nor removed.
    const QString productClass = ProductClass(filename);
    // Drops the oldest entry of the same class until at most CountLimit remain; with that class at
    // indices 0, 2, 3 and 5 and a fifth appended, the count is 5, index 0 goes, and the next pass
    // counts 4 and stops.
    for (;;) {
        qsizetype count = 0;
        qsizetype oldest = -1;
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (ProductClass(entries_[i]) == productClass) {
                if (oldest < 0) {
                    oldest = i;
                }
                ++count;
            }
        }
        if (count <= CountLimit()) {
            break;
        }
        entries_.removeAt(oldest);
    }
    return true;
}

bool MRUList::Remove(const QString& filename) {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (SamePath(entries_[i], filename)) {
            entries_.removeAt(i);
            return true;
        }
    }
    return false;
}

void MRUList::Refresh() {
    shown_.clear();
    const QString current = MyInterface ? MyInterface->InterfaceClass() : QString();
    // Walks from newest to oldest and stops once CountLimit entries of the current class are
    // taken.
    for (qsizetype i = entries_.size() - 1; i >= 0 && shown_.size() < CountLimit(); --i) {
        if (ProductClass(entries_[i]) == current) {
            shown_.append(entries_[i]);
        }
    }
    // Changed is emitted on every Refresh, even when the shown entries are the same.
    emit Changed();
}
