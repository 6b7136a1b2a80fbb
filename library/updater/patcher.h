#pragma once

// The updater's engine: a state machine that fetches the signed installation file, the manifest and
// the change log from the update server, decides whether the installation is current, and then
// compares, downloads, installs and verifies files. It is passive and not thread-safe: one thread at
// a time drives it.

#include <bzlib.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "library/updater/file_record.h"
#include "library/updater/installation_file.h"
#include "library/updater/signature.h"

class TiXmlElement;

namespace Orrelan::Patcher {

enum class PatcherState : int32_t {
    Idle = 0,
    CheckingVersion = 1,
    FetchingManifest = 2,
    FetchingChangeLog = 3,
    ComparingFiles = 4,
    Downloading = 5,
    Installing = 6,
    VerifyingInstall = 7,
    RemovingTemporaries = 8,
    WritingVersion = 9,
    Finished = 10,
    Failed = 11,
};

// The record of the current transfer, passed to the file-change callback.
struct FileProgress {
    std::string name;            // display path; empty for the control files
    uint64_t bytesReceived = 0;  // compressed bytes so far
    int64_t bytesExpected = 0;   // the content length libcurl reports
    uint64_t bytesWritten = 0;   // decompressed bytes so far
};

// Every byte of the segment that is not an ASCII letter or digit becomes "%" and two upper-case
// hexadecimal digits.
std::string EscapeUrlSegment(const std::string& part);

// Control files are bounded before they are trusted; a larger one counts as a bad file of its kind.
constexpr std::size_t kMaxManifestBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxChangeLogBytes = 4 * 1024 * 1024;

// The user's text for a file-system error while copying a download into place.
std::string InstallErrorText(const std::error_code& error);

class Patcher {
  public:
    using ErrorCallback = void (*)(Patcher& patcher, void* userData, const std::string& text);
    using FileChangeCallback = void (*)(Patcher& patcher, void* userData, const FileProgress& progress);
    using StateCallback = void (*)(Patcher& patcher, void* userData, PatcherState state);
    using ClassMap = std::multimap<std::string, std::string>;
    using FileList = std::list<FileRecord>;

    enum class Restriction { Passes, Excluded, Bad };

    // Needs the updater library initialised. Captures the local root (see local_root.h).
    Patcher();
    virtual ~Patcher();
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    void SetErrorCallback(ErrorCallback callback, void* userData);
    void SetFileChangeCallback(FileChangeCallback callback, void* userData);
    void SetStateCallback(StateCallback callback, void* userData);

    // An empty text gives the all-zero key, which switches the check off; callers refuse texts that
    // KeyTextUsable rejects before they get here.
    void SetPublicKey(const std::string& hexKey, int bits);
    void AddClass(const std::string& name, const std::string& value);

    // Sets up the transfer of the installation file and enters state 1; std::logic_error when the
    // Patcher was started before.
    void Start(const std::string& programCode, const std::string& baseUrl);
    // One step: waits up to the time-out for network activity, runs the transfer, completes it when
    // it ended, and runs one install step while no transfer is active.
    void Process(bool& moreWork, bool& stateChanged, long timeoutSeconds, long timeoutMicroseconds);

    // A connection that is not made in time, or a transfer that receives nothing for stallTime, ends
    // with libcurl's time-out error.
    void SetTransferTimeouts(std::chrono::seconds connectTime, std::chrono::seconds stallTime);

    PatcherState GetState() const { return state; }
    std::string GetChangeLog() const { return changeLog; }

    // The operations below are shared by the updater's own parts.
    void SetState(PatcherState newState);
    void ReportError(const std::string& text);
    void FireFileChange(const std::string& name);
    // base, a "/" unless base already ends with one, and the escaped part.
    static std::string AppendUrl(const std::string& base, const std::string& part);

    // An empty file path receives into memory. False only when the file cannot be opened (reported).
    bool StartTransfer(const std::string& url, const std::string& userPassword,
                       const std::filesystem::path& file, const std::string& displayName);
    void EndTransfer();
    void CompleteTransfer();
    // One file of the current install phase, or the move to the next phase.
    void InstallStep();

    // Verifies the signed installation file and blanks its signature.
    bool CheckSignature(std::iostream& stream);
    InstallationRecord LoadLocalInstallation();
    bool SaveLocalInstallation(const std::string& hash);
    bool ParseChangeLog();
    bool ProcessManifest();
    Restriction RestrictionPasses(const TiXmlElement& element);

  private:
    friend struct PatcherTestAccess;

    static size_t WriteCallback(char* data, size_t size, size_t count, void* patcher);
    size_t Receive(const char* data, size_t length);
    bool ReceiveFailed(const std::string& text);
    void FinishTransfer(CURLcode result, long responseCode);
    void CompareStep();
    void DownloadStep();
    void CopyStep();
    void VerifyStep();
    void DeleteStep();
    void WriteVersionStep();
    std::filesystem::path InstalledPath(const FileRecord& record) const;
    std::filesystem::path DownloadPath(const FileRecord& record) const;

    void RegisterClasses();
    void AddWindowsClasses();
    bool WalkManifest(const std::string& directory, const TiXmlElement& element, const std::string& url);
    std::filesystem::path LocalInstallationPath() const;

    ErrorCallback errorCallback = nullptr;
    void* errorUserData = nullptr;
    FileChangeCallback fileChangeCallback = nullptr;
    void* fileChangeUserData = nullptr;
    StateCallback stateCallback = nullptr;
    void* stateUserData = nullptr;
    std::string changeLog;
    bz_stream decompressor{};
    std::string userPassword;
    std::unique_ptr<std::iostream> dataStream;
    std::string currentUrl;
    std::string baseUrl;
    std::string programCode;
    FileProgress fileProgress;
    CURL* transferHandle = nullptr;
    CURLM* multiHandle = nullptr;
    bool transferActive = false;
    ClassMap classes;
    FileList toCompare;
    FileList toFetch;
    FileList toInstall;
    FileList toVerify;
    FileList toDelete;
    std::string serverVersionHash;
    std::string versioningHash;
    uint8_t publicKey[kKeyBytes] = {};
    PatcherState state = PatcherState::Idle;
    bool stateChanged = false;
    std::filesystem::path root;
    // Compressed bytes not yet taken by the decompressor, and what the current transfer has done.
    std::vector<char> pendingInput;
    // An exception raised inside libcurl's write callback, raised again once libcurl has returned.
    std::exception_ptr receiveFailure;
    std::vector<char> outputBlock;
    bool memoryTransfer = false;
    bool streamEnded = false;
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds stallTimeout{60};
};

}  // namespace Orrelan::Patcher
