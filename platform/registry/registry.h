#pragma once

// The registry calls the settings code is written against, over one INI-style file per hive.
//
// Keys are sections named by their full path below the hive ("Software\Pellmark\Wyndle"); each value
// keeps its type and its exact bytes. Every change rewrites the hive's file atomically (a temporary
// file renamed over it), and every open reads it again, so two instances never see a torn file.
// Names compare without regard to ASCII case, as the system's registry does.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qvreg {

using HKEY = uintptr_t;

// Predefined roots. Only the current user's hive is kept in a file; the classes root is the Linux
// file associations' business and has no file here.
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

enum ValueType : uint32_t { REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7 };

enum Error : int32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_WRITE_FAULT = 29,
    ERROR_MORE_DATA = 234,
};

constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_ALL_ACCESS_RW = 0x2001F;

constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// The current user's hive file: by default ${XDG_CONFIG_HOME:-~/.config}/<folder>/registry.ini,
// where folder is what the program sets (its brand and product, "Pellmark/Wyndle").
void SetUserHiveFolder(const std::string& folder);
std::filesystem::path UserHiveFile();

int32_t RegCreateKeyEx(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result,
                       uint32_t* disposition);
int32_t RegOpenKeyEx(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result);
int32_t RegCloseKey(HKEY key);
// Deletes subkey under parent; fails when it has subkeys of its own.
int32_t RegDeleteKey(HKEY parent, const std::string& subkey);
int32_t RegDeleteValue(HKEY key, const std::string& name);
int32_t RegSetValueEx(HKEY key, const std::string& name, uint32_t type, const void* data, uint32_t size);
// On entry *size is the buffer's size. Success sets *size to the data's size; ERROR_MORE_DATA when
// the buffer is too small, with *size the size needed. type and data may be null.
int32_t RegQueryValueEx(HKEY key, const std::string& name, uint32_t* type, void* data, uint32_t* size);

}  // namespace qvreg
