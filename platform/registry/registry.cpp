/*
 * Emulates registry keys and typed values over one text file. Every call reloads the whole file,
 * and every change rewrites it through a temporary file. Handles are numbers mapped to a key path
 * and a writable flag, in one process-wide state guarded by one mutex. The hive is never cached,
 * so a handle outlives a deleted key, and later calls on it report not found.
 */
#include "platform/registry/registry.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace qvreg {
namespace {

// The bytes are kept exactly as given, embedded zeros included.
struct Value {
    uint32_t type = REG_SZ;
    std::string bytes;
};

// Only A to Z are folded, so any other byte, non-ASCII ones included, must match exactly.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Keys and values keep the spelling they were created with and compare lowered.
struct Key {
    // The spelling written back to the file; lookups go by the hive's lowered map key instead.
    std::string path;
    std::map<std::string, std::pair<std::string, Value>> values;  // lowered name -> (name, value)
};
using Hive = std::map<std::string, Key>;  // lowered path -> key

// The path keeps the caller's spelling and is lowered again on each use against the freshly loaded
// hive.
struct OpenKey {
    std::string path;
    bool writable = false;
};

// next only grows, so a closed handle's number is not handed out again by the next open.
struct State {
    std::mutex mutex;
    std::string folder = "Wyndle";
    std::map<HKEY, OpenKey> open;
    HKEY next = 1;
} state;

// Control bytes, bytes from 0x7F up, the backslash and each byte of special become \xHH in
// upper-case hex. For example, '=' in a value name becomes \x3D.
std::string Escape(const std::string& bytes, const char* special) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7F || c == '\\' || std::strchr(special, c)) {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A backslash not followed by x and two hex digits makes the whole field unreadable, and Load
// drops that line.
std::optional<std::string> Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x' || !std::isxdigit(static_cast<unsigned char>(text[i + 2])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            return std::nullopt;
        }
        out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
    }
    return out;
}

// A damaged line is skipped: the rest of the file still counts.
Hive Load(const std::filesystem::path& file) {
    Hive hive;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') {
            continue;
        }
        // A section whose path fails to unescape clears current, so its value lines are dropped
        // rather than filed under the previous key. A repeated path merges into one key and keeps
        // the last spelling.
        if (line.front() == '[' && line.back() == ']') {
            auto path = Unescape(line.substr(1, line.size() - 2));
            current = nullptr;
            if (path) {
                Key& key = hive[Lower(*path)];
                key.path = *path;
                current = &key;
            }
            continue;
        }
        const size_t eq = line.find('=');
        // Names escape '=' and ':', so the first '=' ends the name and the first ':' after it ends
        // the type. Data may still hold raw '=' or ':', since nothing after that colon is split.
        const size_t colon = eq == std::string::npos ? eq : line.find(':', eq);
        // Lines before any section, and lines without both separators, are dropped.
        if (!current || colon == std::string::npos) {
            continue;
        }
        auto name = Unescape(line.substr(0, eq));
        auto data = Unescape(line.substr(colon + 1));
        const std::string type = line.substr(eq + 1, colon - eq - 1);
        Value value;
        if (type == "sz") {
            value.type = REG_SZ;
        } else if (type == "dword") {
            value.type = REG_DWORD;
        } else if (type == "multi_sz") {
            value.type = REG_MULTI_SZ;
        } else if (type == "binary") {
            value.type = REG_BINARY;
        } else {
            continue;
        }
        if (name && data) {
            value.bytes = *data;
            // A later line with the same lowered name replaces both the earlier value and its
            // spelling.
            current->values[Lower(*name)] = {*name, value};
        }
    }
    return hive;
}

// Any type other than the three named ones is written as binary and so loads back as REG_BINARY.
const char* TypeName(uint32_t type) {
    switch (type) {
        case REG_SZ:
            return "sz";
        case REG_DWORD:
            return "dword";
        case REG_MULTI_SZ:
            return "multi_sz";
        default:
            return "binary";
    }
}

bool Save(const std::filesystem::path& file, const Hive& hive) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ostringstream text;
    for (const auto& [lowered, key] : hive) {
        text << '[' << Escape(key.path, "[]") << "]\n";
        for (const auto& [lname, entry] : key.values) {
            text << Escape(entry.first, "=:") << '=' << TypeName(entry.second.type) << ':'
                 << Escape(entry.second.bytes, "") << '\n';
        }
    }
    // The process id keeps two processes from writing one temporary file. The rename then replaces
    // the hive in one step, and any failure removes the temporary file.
    const auto temp = file.string() + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) {
            std::filesystem::remove(temp, error);
            return false;
        }
    }
    std::filesystem::rename(temp, file, error);
    if (error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

// The current user's root is the empty path. Any other handle must still be open, or the caller
// reports an invalid handle.
std::optional<std::string> BasePath(HKEY parent) {
    if (parent == HKEY_CURRENT_USER) {
        return std::string();
    }
    auto it = state.open.find(parent);
    if (it == state.open.end()) {
        return std::nullopt;
    }
    return it->second.path;
}

// Join("Software", "\B\") gives "Software\B", and Join("", "Software") gives "Software".
std::string Join(const std::string& base, const std::string& subkey) {
    std::string path = base;
    std::string tail = subkey;
    while (!tail.empty() && tail.front() == '\\') {
        tail.erase(0, 1);
    }
    while (!tail.empty() && tail.back() == '\\') {
        tail.pop_back();
    }
    if (!path.empty() && !tail.empty()) {
        path += '\\';
    }
    return path + tail;
}

HKEY Remember(const std::string& path, bool writable) {
    const HKEY handle = state.next++;
    state.open[handle] = {path, writable};
    return handle;
}

}  // namespace

void SetUserHiveFolder(const std::string& folder) {
    std::lock_guard lock(state.mutex);
    state.folder = folder;
}

// An empty XDG_CONFIG_HOME or HOME counts as unset. A folder with slashes gives nested folders
// below the base.
std::filesystem::path UserHiveFile() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / state.folder / "registry.ini";
}

// Each missing key is made from the first path component down, and the file is saved only when one
// was new. An empty subkey under the root makes nothing and opens the root.
int32_t RegCreateKeyEx(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result,
                       uint32_t* disposition) {
    std::lock_guard lock(state.mutex);
    auto base = BasePath(parent);
    if (!base || !result) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string path = Join(*base, subkey);
    Hive hive = Load(UserHiveFile());
    bool created = false;
    // Every missing key along the path is made, as the system does.
    std::string walked;
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '\\');) {
        walked = Join(walked, part);
        Key& key = hive[Lower(walked)];
        // An empty spelling marks a key the lookup just inserted. With "Software\A" where only
        // "Software" exists, only "Software\A" is added and the disposition reports a new key.
        if (key.path.empty()) {
            key.path = walked;
            created = true;
        }
    }
    // On a failed save no handle is made and the disposition is left as the caller had it.
    if (created && !Save(UserHiveFile(), hive)) {
        return ERROR_WRITE_FAULT;
    }
    *result = Remember(path, access != KEY_READ);
    if (disposition) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

int32_t RegOpenKeyEx(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result) {
    std::lock_guard lock(state.mutex);
    auto base = BasePath(parent);
    if (!base || !result) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string path = Join(*base, subkey);
    const Hive hive = Load(UserHiveFile());
    // The empty path is the root, which opens even without a section in the file.
    if (!path.empty() && hive.find(Lower(path)) == hive.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = Remember(path, access != KEY_READ);
    return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
    std::lock_guard lock(state.mutex);
    return state.open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int32_t RegDeleteKey(HKEY parent, const std::string& subkey) {
    std::lock_guard lock(state.mutex);
    auto base = BasePath(parent);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string lowered = Lower(Join(*base, subkey));
    Hive hive = Load(UserHiveFile());
    // The root itself cannot be deleted and reports not found.
    if (lowered.empty() || hive.find(lowered) == hive.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Only a key that continues with a backslash counts as a subkey. So "software\b\c" blocks
    // deleting "software\b", but "software\bc" does not.
    for (const auto& [path, key] : hive) {
        if (path.size() > lowered.size() && path.compare(0, lowered.size(), lowered) == 0 &&
            path[lowered.size()] == '\\') {
            return ERROR_ACCESS_DENIED;
        }
    }
    hive.erase(lowered);
    return Save(UserHiveFile(), hive) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

namespace {

// Runs change on the open key's values and saves the hive.
template <typename Change>
int32_t Modify(HKEY handle, Change change) {
    // Callers hold the mutex. A read-only handle is refused before the file is read, and a change
    // that fails is not saved.
    auto it = state.open.find(handle);
    if (it == state.open.end()) {
        return ERROR_INVALID_HANDLE;
    }
    if (!it->second.writable) {
        return ERROR_ACCESS_DENIED;
    }
    Hive hive = Load(UserHiveFile());
    auto key = hive.find(Lower(it->second.path));
    if (key == hive.end()) {
        return ERROR_FILE_NOT_FOUND;  // deleted meanwhile
    }
    const int32_t result = change(key->second);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    return Save(UserHiveFile(), hive) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace

int32_t RegDeleteValue(HKEY key, const std::string& name) {
    std::lock_guard lock(state.mutex);
    return Modify(key, [&](Key& k) {
        return k.values.erase(Lower(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegSetValueEx(HKEY key, const std::string& name, uint32_t type, const void* data, uint32_t size) {
    std::lock_guard lock(state.mutex);
    return Modify(key, [&](Key& k) {
        // Null data stores an empty value whatever size says. The name's latest spelling replaces
        // the stored one.
        Value value{type, std::string(static_cast<const char*>(data), data ? size : 0)};
        k.values[Lower(name)] = {name, value};
        return ERROR_SUCCESS;
    });
}

int32_t RegQueryValueEx(HKEY key, const std::string& name, uint32_t* type, void* data, uint32_t* size) {
    std::lock_guard lock(state.mutex);
    auto it = state.open.find(key);
    if (it == state.open.end()) {
        return ERROR_INVALID_HANDLE;
    }
    const Hive hive = Load(UserHiveFile());
    auto k = hive.find(Lower(it->second.path));
    if (k == hive.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    auto v = k->second.values.find(Lower(name));
    if (v == k->second.values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const Value& value = v->second.second;
    const auto needed = static_cast<uint32_t>(value.bytes.size());
    // The type is reported even when the buffer then proves too small.
    if (type) {
        *type = value.type;
    }
    // Without a size, a call with data fails, and a call with neither only confirms that the value
    // exists.
    if (!size) {
        return data ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    }
    // A 1024-byte buffer for a 2001-byte value gets nothing copied: *size becomes 2001 and
    // ERROR_MORE_DATA comes back. Null data with a size only reports the size.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data) {
        std::memcpy(data, value.bytes.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace qvreg
