/*
 * Wraps one qvreg key handle and turns typed values into the bytes the store keeps. A key is
 * opened by CreateKey or OpenKey, which both require that no key be open, and is closed by
 * CloseKey or the destructor. Every typed getter and setter goes through ReadValue and WriteValue
 * on the open handle. The QVRegistry functions select the user's hive and open or create the
 * settings key under the current user, handing back an owned key or nullptr.
 */
#include "app/shell/registry_key.h"

#include <QtEndian>

#include "app/core/branding.h"
#include "app/core/qv_debug.h"

namespace {

// These are first guesses at a value's size; a larger value is read a second time at the size the
// first query reports.
constexpr uint32_t kNumberBuffer = 4;
constexpr uint32_t kTextBuffer = 1024;

// Names and texts cross the registry as UTF-8 bytes.
std::string Bytes(const QString& text) {
    return text.toStdString();
}

}  // namespace

RegistryKey::~RegistryKey() {
    CloseKey();
}

// created is cleared first, so it reads false on every failure path and also when the key was only
// opened.
bool RegistryKey::CreateKey(qvreg::HKEY keyHandle, const QString& subkey, bool* created) {
    QVDebug::Assert(!Opened());
    if (created) {
        *created = false;
    }
    qvreg::HKEY result = 0;
    uint32_t disposition = 0;
    if (qvreg::RegCreateKeyEx(keyHandle, Bytes(subkey), qvreg::KEY_ALL_ACCESS_RW, &result, &disposition) ==
        qvreg::ERROR_SUCCESS) {
        handle_ = result;
        readOnly_ = false;
        if (created) {
            *created = disposition == qvreg::REG_CREATED_NEW_KEY;
        }
        return true;
    }
    // When creating fails, the key may still exist, so it is opened read-write instead; created
    // then stays false.
    return OpenKey(keyHandle, subkey, false);
}

bool RegistryKey::DeleteKey(qvreg::HKEY keyHandle, const QString& subkey) {
    return qvreg::RegDeleteKey(keyHandle, Bytes(subkey)) == qvreg::ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const QString& name) {
    return qvreg::RegDeleteValue(handle_, Bytes(name)) == qvreg::ERROR_SUCCESS;
}

bool RegistryKey::OpenKey(qvreg::HKEY keyHandle, const QString& subkey, bool readOnly) {
    QVDebug::Assert(!Opened());
    qvreg::HKEY result = 0;
    const uint32_t access = readOnly ? qvreg::KEY_READ : qvreg::KEY_ALL_ACCESS_RW;
    if (qvreg::RegOpenKeyEx(keyHandle, Bytes(subkey), access, &result) == qvreg::ERROR_SUCCESS) {
        handle_ = result;
        readOnly_ = readOnly;
        return true;
    }
    // A failed open leaves the object closed, so Opened() answers false and a later OpenKey or
    // CreateKey passes its assertion.
    handle_ = 0;
    readOnly_ = false;
    return false;
}

// A second call only resets the fields again, so the destructor may follow an explicit close.
void RegistryKey::CloseKey() {
    if (handle_ != 0) {
        qvreg::RegCloseKey(handle_);
    }
    handle_ = 0;
    readOnly_ = false;
}

qvreg::HKEY RegistryKey::Handle() const {
    QVDebug::Assert(Opened());
    return handle_;
}

// Reads a value's raw bytes in at most two queries. The first uses initialSize bytes; if the store
// reports more data, size holds the needed length and the buffer grows to it for one retry. The
// result is cut to the reported byte count, and a failure or a count beyond the buffer gives
// nullopt.
std::optional<QByteArray> RegistryKey::ReadValue(const QString& name, uint32_t initialSize) const {
    QByteArray buffer(static_cast<qsizetype>(initialSize), '\0');
    uint32_t size = initialSize;
    int32_t result = qvreg::RegQueryValueEx(handle_, Bytes(name), nullptr, buffer.data(), &size);
    if (result == qvreg::ERROR_MORE_DATA) {
        buffer.resize(static_cast<qsizetype>(size));
        result = qvreg::RegQueryValueEx(handle_, Bytes(name), nullptr, buffer.data(), &size);
    }
    if (result != qvreg::ERROR_SUCCESS || size > static_cast<uint32_t>(buffer.size())) {
        return std::nullopt;
    }
    buffer.truncate(static_cast<qsizetype>(size));
    return buffer;
}

void RegistryKey::WriteValue(const QString& name, uint32_t type, const QByteArray& data) {
    QVDebug::Assert(!readOnly_);
    qvreg::RegSetValueEx(handle_, Bytes(name), type, data.constData(), static_cast<uint32_t>(data.size()));
}

// A 4-byte value is read little-endian. A longer value is re-read in full by ReadValue and then
// rejected here, so it gives 0, as a missing value does.
int32_t RegistryKey::Integers(const QString& name) const {
    const std::optional<QByteArray> data = ReadValue(name, kNumberBuffer);
    if (!data || data->size() != 4) {
        return 0;
    }
    return qFromLittleEndian<int32_t>(data->constData());
}

void RegistryKey::SetIntegers(const QString& name, int32_t value) {
    QByteArray data(4, '\0');
    qToLittleEndian<int32_t>(value, data.data());
    WriteValue(name, qvreg::REG_DWORD, data);
}

// The last byte is dropped as the terminator that SetStrings appends: "ab" is stored as 3 bytes
// and read back as "ab".
QString RegistryKey::Strings(const QString& name) const {
    const std::optional<QByteArray> data = ReadValue(name, kTextBuffer);
    if (!data || data->isEmpty()) {
        return QString();
    }
    return QString::fromUtf8(data->left(data->size() - 1));
}

void RegistryKey::SetStrings(const QString& name, const QString& value) {
    QByteArray data = value.toUtf8();
    data.append('\0');
    WriteValue(name, qvreg::REG_SZ, data);
}

// The stored form ends in two NULs, which are dropped before splitting: ["a","b"] is stored as a,
// NUL, b, NUL, NUL (5 bytes), cut to a, NUL, b and split back into two texts.
QStringList RegistryKey::StringArrays(const QString& name) const {
    const std::optional<QByteArray> data = ReadValue(name, kTextBuffer);
    if (!data || data->size() < 2) {
        return Arrays::EmptyStringArray();
    }
    const QString text = QString::fromUtf8(data->left(data->size() - 2));
    if (text.isEmpty()) {
        return Arrays::EmptyStringArray();
    }
    return text.split(QChar(u'\0'));
}

// Each text is followed by a NUL and one more NUL closes the list. An empty list becomes two NULs,
// which StringArrays reads as empty; a list of one empty text is stored the same way and so also
// reads back empty.
void RegistryKey::SetStringArrays(const QString& name, const QStringList& values) {
    QString text;
    for (const QString& value : values) {
        text += value + QChar(u'\0');
    }
    if (text.isEmpty()) {
        text = QChar(u'\0');
    }
    QByteArray data = text.toUtf8();
    data.append('\0');
    WriteValue(name, qvreg::REG_MULTI_SZ, data);
}

namespace QVRegistry {

QString SettingsSubkey() {
    return Branding::SettingsKey();
}

void SelectUserHive() {
    // The hive folder is named BrandName/ProductName.
    qvreg::SetUserHiveFolder((Branding::BrandName + QLatin1Char('/') + Branding::ProductName).toStdString());
}

// Gives nullptr when the key does not exist or cannot be opened for reading.
std::unique_ptr<RegistryKey> OpenSettingsKeyReadOnly() {
    auto key = std::make_unique<RegistryKey>();
    if (!key->OpenKey(qvreg::HKEY_CURRENT_USER, SettingsSubkey(), true)) {
        return nullptr;
    }
    return key;
}

// CreateKey opens the key when it already exists, so this fails only when neither creating nor
// opening works.
std::unique_ptr<RegistryKey> CreateSettingsKey() {
    auto key = std::make_unique<RegistryKey>();
    if (!key->CreateKey(qvreg::HKEY_CURRENT_USER, SettingsSubkey())) {
        return nullptr;
    }
    return key;
}

}  // namespace QVRegistry

namespace Arrays {

QStringList EmptyStringArray() {
    return QStringList();
}

}  // namespace Arrays
