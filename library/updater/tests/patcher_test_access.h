#pragma once

// Reaches into a Patcher so that the file and manifest steps can be tested without a transfer.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "library/updater/patcher.h"

namespace Orrelan::Patcher {

struct PatcherTestAccess {
    // The downloaded control file as the transfer would leave it.
    static void SetData(Patcher& patcher, const std::string& bytes) {
        patcher.dataStream =
            std::make_unique<std::stringstream>(bytes, std::ios::in | std::ios::out | std::ios::binary);
    }
    static void SetServerVersionHash(Patcher& patcher, const std::string& hash) {
        patcher.serverVersionHash = hash;
    }
    static void SetProgram(Patcher& patcher, const std::string& programCode, const std::string& baseUrl) {
        patcher.programCode = programCode;
        patcher.baseUrl = baseUrl;
    }
    static const Patcher::FileList& ToCompare(const Patcher& patcher) { return patcher.toCompare; }
    static const Patcher::ClassMap& Classes(const Patcher& patcher) { return patcher.classes; }
    static const std::string& VersioningHash(const Patcher& patcher) { return patcher.versioningHash; }
    // Hands a block to the transfer's receiver as libcurl would; returns what it accepted.
    static std::size_t Feed(Patcher& patcher, const std::string& block) {
        return patcher.Receive(block.data(), block.size());
    }
    static const FileProgress& Progress(const Patcher& patcher) { return patcher.fileProgress; }
};

}  // namespace Orrelan::Patcher

namespace updatertest {

// Collects what a Patcher reports.
struct Recorder {
    std::vector<std::string> errors;
    std::vector<Orrelan::Patcher::PatcherState> states;
    std::vector<std::string> files;  // display names of the file-change callbacks

    void Attach(Orrelan::Patcher::Patcher& patcher) {
        patcher.SetErrorCallback(
            [](Orrelan::Patcher::Patcher&, void* self, const std::string& text) {
                static_cast<Recorder*>(self)->errors.push_back(text);
            },
            this);
        patcher.SetFileChangeCallback(
            [](Orrelan::Patcher::Patcher&, void* self, const Orrelan::Patcher::FileProgress& progress) {
                static_cast<Recorder*>(self)->files.push_back(progress.name);
            },
            this);
        patcher.SetStateCallback(
            [](Orrelan::Patcher::Patcher&, void* self, Orrelan::Patcher::PatcherState state) {
                static_cast<Recorder*>(self)->states.push_back(state);
            },
            this);
    }
};

}  // namespace updatertest
