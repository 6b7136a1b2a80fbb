#pragma once

// The program's settings key and the small wrapper through which every registry access goes.
//
// The registry here is the file store of platform/registry; names and texts cross it as bytes in the
// system's code page (UTF-8). A value that is missing or cannot be read gives the empty value (0,
// empty text, empty list); a key that cannot be opened or created gives no key at all.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/registry/registry.h"

class RegistryKey {
  public:
    RegistryKey() = default;
    // Closes the key.
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Creates subkey under keyHandle, or opens it when it exists, for reading and writing; created
    // tells which. No key may be open.
    bool CreateKey(qvreg::HKEY keyHandle, const QString& subkey, bool* created = nullptr);
    // Deletes subkey under keyHandle (not under this object's key).
    bool DeleteKey(qvreg::HKEY keyHandle, const QString& subkey);
    bool DeleteValue(const QString& name);
    // No key may be open.
    bool OpenKey(qvreg::HKEY keyHandle, const QString& subkey, bool readOnly = false);
    void CloseKey();

    // The open key's handle, for keys below it; a key must be open.
    qvreg::HKEY Handle() const;
    bool Opened() const { return handle_ != 0; }
    bool ReadOnly() const { return readOnly_; }

    // A 32-bit number: only a value of exactly 4 bytes counts.
    int32_t Integers(const QString& name) const;
    void SetIntegers(const QString& name, int32_t value);
    // A text; the name "" is the key's default value.
    QString Strings(const QString& name) const;
    void SetStrings(const QString& name, const QString& value);
    // A list of texts, stored as a multi-string value.
    QStringList StringArrays(const QString& name) const;
    void SetStringArrays(const QString& name, const QStringList& values);

  private:
    std::optional<QByteArray> ReadValue(const QString& name, uint32_t initialSize) const;
    void WriteValue(const QString& name, uint32_t type, const QByteArray& data);

    qvreg::HKEY handle_ = 0;
    bool readOnly_ = false;
};

namespace QVRegistry {

// "Software\<BrandName>\<ProductName>" under the current user.
QString SettingsSubkey();
// Keeps the current user's settings in the edition's own hive file; called once at start.
void SelectUserHive();
// The settings key for reading; none when it does not exist.
std::unique_ptr<RegistryKey> OpenSettingsKeyReadOnly();
// The settings key for writing, made when it does not exist; none when that fails.
std::unique_ptr<RegistryKey> CreateSettingsKey();

}  // namespace QVRegistry

namespace Arrays {

QStringList EmptyStringArray();

}  // namespace Arrays
