/*
 * Builds, checks and persists a simulated chip's state: a factory-fresh EEPROM and device memory
 * from the product kind, the EEPROM as a key=value text file and back, and a folder where each
 * chip's EEPROM and memory files are read and replaced. Strings are percent-escaped on the way out
 * and unescaped with field-size checks on the way in, and parsing works on a copy so a malformed
 * file changes nothing. Files are replaced by writing a temporary beside them and renaming it over
 * the old one. Failures to use the folder or its files are reported on standard error, not thrown.
 */
#include "platform/d2xxsim/chip_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/d2xxsim/d2xx_api.h"

namespace d2xxsim {
namespace {

constexpr uint16_t kVendorId = 0x0403;
constexpr uint16_t kProductId = 0x6001;
// The CBUS functions a chip leaves the factory with; none of them is I/O mode.
constexpr uint8_t kFactoryCbus[5] = {3, 2, 4, 1, 5};

// Zero-fills the field and copies at most size - 1 bytes, so the result is always terminated and
// longer text is cut; size must be at least one.
void CopyField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

bool Terminated(const char* field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}

// Bytes outside the printable range, blanks and '%' are written as %XX.
std::string Escape(const char* text) {
    // For example "A B%" becomes "A%20B%25"; Unescape turns that back into the same bytes.
    std::string out;
    for (const char* p = text; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b <= 0x20 || b >= 0x7F || b == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses Escape into the field. It fails on a '%' without two hex digits after it, on %00 (a
// zero byte would end the string early), and when the result leaves no room for the terminator; on
// any failure the field is unchanged.
bool Unescape(const std::string& text, char* field, size_t size) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: for "%4" at the end, i + 2 equals the size and the text is
        // rejected.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return false;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (out.size() >= size) {
        return false;
    }
    CopyField(field, size, out);
    return true;
}

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 also accepts 0x hex and leading-zero octal, so "0x1F" and "31" give the same value.
    value = std::strtoul(text.c_str(), &end, 0);
    // The number must fill the whole text and be at most max; a leading minus, which strtoul would
    // turn into a large value, is refused explicitly.
    return errno == 0 && *end == '\0' && text[0] != '-' && value <= max;
}

template <typename T>
bool ParseInto(const std::string& text, T& field) {
    unsigned long value = 0;
    // The limit is the field type's all-ones value, for a uint8_t field 255, so a value that would
    // not fit is rejected instead of cut.
    if (!ParseNumber(text, static_cast<unsigned long>(static_cast<T>(~T{0})), value)) {
        return false;
    }
    field = static_cast<T>(value);
    return true;
}

// The names earlier versions wrote for the settings they kept.
std::string LegacyKey(const std::string& key) {
    // A key matching an old name is mapped to the current setting name; any other key passes
    // through unchanged.
    static const std::pair<const char*, const char*> kNames[] = {
        {"vendorId", "VendorId"},   {"productId", "ProductId"}, {"maxPower", "MaxPower"},
        {"invertRxd", "InvertRXD"}, {"invertTxd", "InvertTXD"}, {"highDriveIOs", "HighDriveIOs"},
        {"rIsD2xx", "RIsD2XX"},
    };
    for (const auto& [old, name] : kNames) {
        if (key == old) {
            return name;
        }
    }
    return key;
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    // The old file stays whole until the rename replaces it; the stream closes at the end of the
    // block, so its data is written before the rename. A failed write leaves the .new file behind
    // and the target untouched.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Reading to the end sets only eof and fail, so only bad() counts as a read error.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The strings, and the one CBUS line that earlier versions wrote. Unknown keys (left for newer files)
// pass.
bool ParseOther(const std::string& key, const std::string& value, d2xxsim_eeprom& e) {
    if (key == "description") {
        return Unescape(value, e.description, sizeof e.description);
    }
    if (key == "manufacturer") {
        return Unescape(value, e.manufacturer, sizeof e.manufacturer);
    }
    if (key == "manufacturerId") {
        return Unescape(value, e.manufacturerId, sizeof e.manufacturerId);
    }
    if (key == "serialNumber") {
        return Unescape(value, e.serialNumber, sizeof e.serialNumber);
    }
    if (key == "cbus") {
        // The value must be exactly five comma-separated numbers, each fitting a byte, assigned to
        // Cbus0 to Cbus4 in order; a sixth part or fewer than five fails.
        uint8_t* pins[5] = {&e.Cbus0, &e.Cbus1, &e.Cbus2, &e.Cbus3, &e.Cbus4};
        std::istringstream parts(value);
        std::string part;
        int n = 0;
        while (std::getline(parts, part, ',')) {
            if (n == 5 || !ParseInto(part, *pins[n++])) {
                return false;
            }
        }
        return n == 5;
    }
    // Any other key is accepted and ignored, so files with newer settings still load.
    return true;
}

}  // namespace

ChipStorage FactoryStorage(const ProductKind& kind, uint32_t locationId) {
    ChipStorage storage;
    d2xxsim_eeprom& e = storage.eeprom;
    e.VendorId = kVendorId;
    e.ProductId = kProductId;
    e.PnP = 1;
    e.RemoteWakeup = 1;
    e.EndpointSize = 64;
    e.SerNumEnableR = 1;
    const FactoryIdentity& id = kind.identity;
    const uint8_t* cbus = kFactoryCbus;
    // A chip programmed for the link gets 500 for MaxPower, inverted TXD, high-drive I/Os, RIsD2XX
    // and I/O mode on the first four CBUS lines, keeping the factory function on the fifth; any
    // other chip gets 90 and all five factory CBUS functions.
    if (id.programmedForLink) {
        e.MaxPower = 500;
        e.InvertTXD = 1;
        e.HighDriveIOs = 1;
        e.RIsD2XX = 1;
        static constexpr uint8_t kLinkCbus[5] = {ft::FT_232R_CBUS_IOMODE, ft::FT_232R_CBUS_IOMODE,
                                                 ft::FT_232R_CBUS_IOMODE, ft::FT_232R_CBUS_IOMODE,
                                                 kFactoryCbus[4]};
        cbus = kLinkCbus;
    } else {
        e.MaxPower = 90;
    }
    e.Cbus0 = cbus[0];
    e.Cbus1 = cbus[1];
    e.Cbus2 = cbus[2];
    e.Cbus3 = cbus[3];
    e.Cbus4 = cbus[4];
    char digits[16];
    // Keeps the low serialDigits hex digits of the location id; at 8 or more the whole id is used,
    // which also avoids a 32-bit shift. With 4 digits, location 0x12345 gives mask 0xFFFF and the
    // digits "2345".
    const uint32_t mask = id.serialDigits >= 8 ? 0xFFFFFFFFu : ((1u << (4 * id.serialDigits)) - 1);
    std::snprintf(digits, sizeof digits, "%0*X", id.serialDigits, locationId & mask);
    CopyField(e.description, sizeof e.description, id.description);
    CopyField(e.manufacturer, sizeof e.manufacturer, id.manufacturer);
    CopyField(e.manufacturerId, sizeof e.manufacturerId, id.manufacturerId);
    // The serial number is the prefix followed by those digits, cut to fit the field.
    CopyField(e.serialNumber, sizeof e.serialNumber, id.serialPrefix + digits);
    // Device memory starts as initialMemorySize zero bytes.
    storage.memory.assign(kind.initialMemorySize, 0);
    return storage;
}

bool EepromStringsTerminated(const d2xxsim_eeprom& e) {
    return Terminated(e.description, sizeof e.description) &&
           Terminated(e.manufacturer, sizeof e.manufacturer) &&
           Terminated(e.manufacturerId, sizeof e.manufacturerId) &&
           Terminated(e.serialNumber, sizeof e.serialNumber);
}

std::string EepromToText(const d2xxsim_eeprom& e) {
    std::ostringstream out;
    out << "# Simulated link chip EEPROM\n";
// Each numeric setting is written as name=value in decimal; the unsigned cast keeps byte-sized
// fields from being printed as characters.
#define D2XXSIM_TEXT_OUT(type, name) out << #name "=" << unsigned(e.name) << "\n";
    D2XXSIM_EEPROM_SETTINGS(D2XXSIM_TEXT_OUT)
#undef D2XXSIM_TEXT_OUT
    out << "description=" << Escape(e.description) << "\n";
    out << "manufacturer=" << Escape(e.manufacturer) << "\n";
    out << "manufacturerId=" << Escape(e.manufacturerId) << "\n";
    out << "serialNumber=" << Escape(e.serialNumber) << "\n";
    return out.str();
}

bool EepromFromText(const std::string& text, d2xxsim_eeprom& eeprom) {
    // Works on a copy and assigns it back only after every line parsed, so on failure the caller's
    // values are untouched; settings absent from the text keep their given values.
    d2xxsim_eeprom e = eeprom;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing CR so files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return false;
        }
        const std::string key = LegacyKey(line.substr(0, equals));
        // Everything after the first '=' is the value, so a value may itself contain '='.
        const std::string value = line.substr(equals + 1);
        bool ok = true;
        bool known = false;
// Compares the key with each setting name in turn; the first match parses the value into that
// field, limited to the field's own range.
#define D2XXSIM_TEXT_IN(type, name)    \
    if (!known && key == #name) {      \
        known = true;                  \
        ok = ParseInto(value, e.name); \
    }
        D2XXSIM_EEPROM_SETTINGS(D2XXSIM_TEXT_IN)
#undef D2XXSIM_TEXT_IN
        if (!known) {
            ok = ParseOther(key, value, e);
        }
        if (!ok) {
            return false;
        }
    }
    eeprom = e;
    return true;
}

StateFolder::StateFolder(std::string path) : path_(std::move(path)) {
    if (path_.empty()) {
        return;
    }
    std::error_code error;
    // A folder that cannot be created disables keeping state for this object, so later loads and
    // saves do nothing.
    std::filesystem::create_directories(path_, error);
    if (error) {
        std::fprintf(stderr, "d2xxsim: cannot use the state folder %s: %s\n", path_.c_str(),
                     error.message().c_str());
        path_.clear();
    }
}

std::string StateFolder::FileName(const std::string& kind, uint32_t locationId, const char* extension) const {
    char name[96];
    // Location 0x12 of kind "x" with extension "eeprom" gives chip-00000012-x.eeprom in the
    // folder.
    std::snprintf(name, sizeof name, "chip-%08X-%s.%s", locationId, kind.c_str(), extension);
    return (std::filesystem::path(path_) / name).string();
}

void StateFolder::Load(const std::string& kind, uint32_t locationId, ChipStorage& storage) const {
    if (!enabled()) {
        return;
    }
    std::string bytes;
    const std::string eepromFile = FileName(kind, locationId, "eeprom");
    // A missing file leaves the given EEPROM; a malformed one is reported and, since
    // EepromFromText changes nothing on failure, also leaves it.
    if (ReadFile(eepromFile, bytes) && !EepromFromText(bytes, storage.eeprom)) {
        std::fprintf(stderr, "d2xxsim: %s is malformed; the chip starts factory-fresh\n", eepromFile.c_str());
    }
    // A memory file replaces the whole memory, so its length sets the memory's size.
    if (ReadFile(FileName(kind, locationId, "memory"), bytes)) {
        storage.memory.assign(bytes.begin(), bytes.end());
    }
}

void StateFolder::SaveEeprom(const std::string& kind, uint32_t locationId,
                             const d2xxsim_eeprom& eeprom) const {
    if (enabled()) {
        const std::string file = FileName(kind, locationId, "eeprom");
        if (!WriteFileAtomically(file, EepromToText(eeprom))) {
            std::fprintf(stderr, "d2xxsim: cannot write %s\n", file.c_str());
        }
    }
}

void StateFolder::SaveMemory(const std::string& kind, uint32_t locationId,
                             const std::vector<uint8_t>& memory) const {
    if (enabled()) {
        const std::string file = FileName(kind, locationId, "memory");
        if (!WriteFileAtomically(file, std::string(memory.begin(), memory.end()))) {
            std::fprintf(stderr, "d2xxsim: cannot write %s\n", file.c_str());
        }
    }
}

}  // namespace d2xxsim
