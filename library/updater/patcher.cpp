/*
 * Builds and tears down the Patcher and holds what its other parts share: state changes that fire
 * the state callback, error reports that mark the check failed, file-change notices, the key for
 * the signed installation file, and URL building. The constructor needs the library initialised
 * and owns a libcurl multi handle until the destructor releases it.
 */
#include "library/updater/patcher.h"

#include <iostream>
#include <stdexcept>

#include "library/updater/library_init.h"
#include "library/updater/local_root.h"

namespace Orrelan::Patcher {

std::string DisplayPath(const FileRecord& record) {
    // Top-level files have an empty directory, so "a.dll" in "bin" shows as "bin/a.dll", and in
    // the root it shows as "a.dll".
    return record.directory.empty() ? record.name : record.directory + "/" + record.name;
}

Patcher::Patcher() {
    if (!IsLibraryInitialized()) {
        throw std::runtime_error("Patcher library not initialized.");
    }
    multiHandle = curl_multi_init();
    if (!multiHandle) {
        throw std::runtime_error("Could not initialize CURL multi handle.");
    }
    root = UpdateRoot();
    try {
        RegisterClasses();
    } catch (...) {
        curl_multi_cleanup(multiHandle);
        throw;
    }
}

Patcher::~Patcher() {
    EndTransfer();
    curl_multi_cleanup(multiHandle);
}

void Patcher::SetErrorCallback(ErrorCallback callback, void* userData) {
    errorCallback = callback;
    errorUserData = userData;
}

void Patcher::SetFileChangeCallback(FileChangeCallback callback, void* userData) {
    fileChangeCallback = callback;
    fileChangeUserData = userData;
}

void Patcher::SetStateCallback(StateCallback callback, void* userData) {
    stateCallback = callback;
    stateUserData = userData;
}

void Patcher::SetPublicKey(const std::string& hexKey, int bits) {
    if (bits != kKeyBits) {
        throw std::logic_error("bits: Must be 512.");
    }
    if (hexKey.empty()) {
        std::fill(std::begin(publicKey), std::end(publicKey), 0);
        return;
    }
    if (hexKey.size() != 2 * kKeyBytes) {
        throw std::logic_error("hexKeyString: Length must be zero or keyBits / 4.");
    }
    HexToBytes(hexKey, publicKey, kKeyBytes);
}

bool Patcher::CheckSignature(std::iostream& stream) {
    return CheckSignedStream(stream, publicKey);
}

void Patcher::SetState(PatcherState newState) {
    state = newState;
    // Process clears this flag at the start of each step and reports it to its caller.
    stateChanged = true;
    if (stateCallback) {
        stateCallback(*this, stateUserData, newState);
    }
}

void Patcher::ReportError(const std::string& text) {
    // The state becomes Failed before the error callback runs, so a callback that reads GetState
    // already sees the failure.
    SetState(PatcherState::Failed);
    if (errorCallback) {
        errorCallback(*this, errorUserData, text);
    } else {
        std::cerr << text << '\n';
    }
}

void Patcher::FireFileChange(const std::string& name) {
    FileProgress progress;
    progress.name = name;
    if (fileChangeCallback) {
        fileChangeCallback(*this, fileChangeUserData, progress);
    }
}

std::string EscapeUrlSegment(const std::string& part) {
    // libcurl's own escaping keeps "-._~"; the server's names are escaped byte for byte.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(part.size() * 3);
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        // Only ASCII letters and digits pass unchanged; a space becomes "%20" and "." becomes
        // "%2E", since the byte's high and low halves each pick one digit.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kDigits[byte >> 4];
            escaped += kDigits[byte & 0x0f];
        }
    }
    return escaped;
}

std::string Patcher::AppendUrl(const std::string& base, const std::string& part) {
    std::string url = base;
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    return url + EscapeUrlSegment(part);
}

}  // namespace Orrelan::Patcher
