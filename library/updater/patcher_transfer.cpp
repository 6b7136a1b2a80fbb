// The Patcher's transfers: one libcurl transfer at a time on the multi handle, decompressed with
// bzip2 as it arrives, into memory (the control files) or into a file (the downloads), and what
// happens when each one completes.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "library/updater/patcher.h"

namespace Orrelan::Patcher {
namespace {

// The size of the buffer that each decompression round writes into before the output is copied to
// the data stream.
constexpr std::size_t kOutputBlockBytes = 65536;
constexpr const char* kUserAgent = "Orrelan Patcher 1.0";

}  // namespace

void Patcher::SetTransferTimeouts(std::chrono::seconds connectTime, std::chrono::seconds stallTime) {
    // StartTransfer reads these, so new values apply from the next transfer on.
    connectTimeout = connectTime;
    stallTimeout = stallTime;
}

void Patcher::Start(const std::string& code, const std::string& url) {
    // Only an Idle Patcher can start; a finished or failed one is never started again.
    if (state != PatcherState::Idle) {
        throw std::logic_error("Patcher already started.");
    }
    baseUrl = url;
    programCode = code;
    // An empty path sends the installation file to memory, where the signature check and
    // ReadInstallation read it back.
    if (!StartTransfer(AppendUrl(baseUrl, "Installation.xml.bz2"), "", {}, "")) {
        throw std::logic_error("Memory-based but transfer wouldn't start.");
    }
    SetState(PatcherState::CheckingVersion);
}

bool Patcher::StartTransfer(const std::string& url, const std::string& password,
                            const std::filesystem::path& file, const std::string& displayName) {
    // Only one transfer exists at a time, so the previous one must have been ended by EndTransfer.
    if (transferActive) {
        throw std::logic_error("Transfer in progress, can't start a new action.");
    }
    currentUrl = url;
    userPassword = password;
    if (!file.empty()) {
        // Opened for reading and writing and truncated, so any earlier content of the file is
        // discarded.
        auto stream = std::make_unique<std::fstream>(
            file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        if (!stream->is_open()) {
            ReportError("Couldn't open the file.");
            return false;
        }
        dataStream = std::move(stream);
        memoryTransfer = false;
    } else {
        dataStream = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
        memoryTransfer = true;
    }

    transferHandle = curl_easy_init();
    if (!transferHandle) {
        throw std::runtime_error("Could not initialize CURL easy handle.");
    }
    // Each failure below undoes the steps before it by hand, because transferActive is still false
    // and EndTransfer would skip the clean-up.
    if (curl_multi_add_handle(multiHandle, transferHandle) != CURLM_OK) {
        curl_easy_cleanup(transferHandle);
        transferHandle = nullptr;
        throw std::runtime_error("Could not add CURL easy handle.");
    }
    // Zeroed so that bzalloc, bzfree and opaque are null, which makes bzip2 use its default
    // allocator.
    decompressor = bz_stream{};
    if (BZ2_bzDecompressInit(&decompressor, 1, 0) != BZ_OK) {
        curl_multi_remove_handle(multiHandle, transferHandle);
        curl_easy_cleanup(transferHandle);
        transferHandle = nullptr;
        throw std::runtime_error("BZip2 failed to initialize.");
    }
    // Leftover input and the end flag from an earlier transfer must not carry over.
    pendingInput.clear();
    streamEnded = false;

    curl_easy_setopt(transferHandle, CURLOPT_URL, currentUrl.c_str());
    curl_easy_setopt(transferHandle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(transferHandle, CURLOPT_WRITEFUNCTION, &Patcher::WriteCallback);
    // The write callback receives this Patcher as its last argument.
    curl_easy_setopt(transferHandle, CURLOPT_WRITEDATA, this);
    if (!userPassword.empty()) {
        curl_easy_setopt(transferHandle, CURLOPT_USERPWD, userPassword.c_str());
    }
    // Only the web is spoken to, with the peer's certificate and name checked; redirects are not
    // followed. A silent server cannot hold a check forever, and no signal may interrupt the thread.
    curl_easy_setopt(transferHandle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(transferHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(transferHandle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(transferHandle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(transferHandle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(transferHandle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout.count()));
    // With a limit of 1 byte per second, stallTimeout seconds without any received byte end the
    // transfer.
    curl_easy_setopt(transferHandle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(transferHandle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallTimeout.count()));
    curl_easy_setopt(transferHandle, CURLOPT_NOSIGNAL, 1L);

    transferActive = true;
    // Progress starts from zero for each transfer, and the callback sees the new name before any
    // byte arrives.
    fileProgress = FileProgress{};
    fileProgress.name = displayName;
    if (fileChangeCallback) {
        fileChangeCallback(*this, fileChangeUserData, fileProgress);
    }
    return true;
}

void Patcher::EndTransfer() {
    // Returns at once when no transfer is active, so the destructor and Process may both call it.
    if (!transferActive) {
        return;
    }
    BZ2_bzDecompressEnd(&decompressor);
    pendingInput.clear();
    decompressor = bz_stream{};
    if (dataStream) {
        // The stream is flushed but kept, because the completion code reads it back right after.
        dataStream->flush();
    }
    curl_multi_remove_handle(multiHandle, transferHandle);
    curl_easy_cleanup(transferHandle);
    transferHandle = nullptr;
    transferActive = false;
}

size_t Patcher::WriteCallback(char* data, size_t size, size_t count, void* patcher) {
    // No exception may unwind through libcurl: keep it, end the transfer, and raise it in Process.
    auto* self = static_cast<Patcher*>(patcher);
    try {
        return self->Receive(data, size * count);
    } catch (...) {
        self->receiveFailure = std::current_exception();
        // Returning fewer bytes than libcurl passed makes libcurl stop the transfer with a write
        // error.
        return 0;
    }
}

bool Patcher::ReceiveFailed(const std::string& text) {
    ReportError(text);
    // Leftover input is dropped so that nothing more is decompressed after the failure.
    pendingInput.clear();
    return false;
}

size_t Patcher::Receive(const char* data, size_t length) {
    // Bytes are appended to what earlier calls left undecoded, so a bzip2 block split across calls
    // is joined back together.
    pendingInput.insert(pendingInput.end(), data, data + length);
    fileProgress.bytesReceived += length;
    curl_off_t expected = -1;
    // The value stays -1 when libcurl does not know the length, for example when the server sends
    // no Content-Length.
    curl_easy_getinfo(transferHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    fileProgress.bytesExpected = static_cast<int64_t>(expected);

    // Any bytes that arrive after the stream's end are surplus, and the transfer fails.
    if (streamEnded && !pendingInput.empty()) {
        // More data after the compressed stream ended in an earlier block.
        ReceiveFailed("BZip2 decompression failed.");
        return 0;
    }
    outputBlock.resize(kOutputBlockBytes);
    std::size_t offset = 0;
    // The decompressor takes the stream's trailer only after it has given out everything before it,
    // so pending input is enough to know that output may still come.
    while (offset < pendingInput.size()) {
        decompressor.next_in = pendingInput.data() + offset;
        // Each round hands bzip2 everything still pending from offset on, together with a fresh
        // 65536-byte output block.
        decompressor.avail_in = static_cast<unsigned int>(pendingInput.size() - offset);
        decompressor.next_out = outputBlock.data();
        decompressor.avail_out = static_cast<unsigned int>(outputBlock.size());
        const int result = BZ2_bzDecompress(&decompressor);
        // avail_in is what bzip2 did not take; for example, 1000 pending bytes with 200 left
        // unread give an offset of 800.
        offset = pendingInput.size() - decompressor.avail_in;
        const std::size_t produced = outputBlock.size() - decompressor.avail_out;

        if (result == BZ_OK || result == BZ_STREAM_END) {
            dataStream->write(outputBlock.data(), static_cast<std::streamsize>(produced));
            if (dataStream->fail()) {
                ReceiveFailed("Couldn't write. Your hard drive may be full.");
                return 0;
            }
            fileProgress.bytesWritten += produced;
            if (memoryTransfer) {
                // Control files are bounded before anything trusts them.
                if (state == PatcherState::CheckingVersion &&
                    fileProgress.bytesWritten > kMaxSignedFileBytes) {
                    ReceiveFailed("Bad cryptographic signature.");
                    return 0;
                }
                if (state == PatcherState::FetchingManifest &&
                    fileProgress.bytesWritten > kMaxManifestBytes) {
                    ReceiveFailed("Bad patch data.");
                    return 0;
                }
                if (state == PatcherState::FetchingChangeLog &&
                    fileProgress.bytesWritten > kMaxChangeLogBytes) {
                    ReceiveFailed("Bad change log.");
                    return 0;
                }
            }
            if (result == BZ_STREAM_END) {
                streamEnded = true;
                // Input left over once the stream has ended is trailing data, and the transfer
                // fails.
                if (offset < pendingInput.size()) {
                    ReceiveFailed("BZip2 stream had more data than it should have.");
                    return 0;
                }
                break;
            }
            if (produced == 0 && offset == 0) {
                break;  // the decompressor wants more input before it can go on
            }
        } else if (result == BZ_DATA_ERROR || result == BZ_DATA_ERROR_MAGIC) {
            ReceiveFailed("Patch files aren't properly compressed.");
            return 0;
        } else if (result == BZ_MEM_ERROR) {
            ReceiveFailed("Out of memory.");
            return 0;
        } else {
            ReceiveFailed("BZip2 decompression failed.");
            return 0;
        }
        // Consumed input is dropped, so the next round starts at the front of the pending data.
        if (offset > 0) {
            pendingInput.erase(pendingInput.begin(),
                               pendingInput.begin() + static_cast<std::ptrdiff_t>(offset));
            offset = 0;
        }
    }
    // Progress is reported once per libcurl block, after all of that block's output was written.
    if (fileChangeCallback) {
        fileChangeCallback(*this, fileChangeUserData, fileProgress);
    }
    // Returning the full length tells libcurl that the whole block was handled.
    return length;
}

void Patcher::Process(bool& moreWork, bool& changed, long timeoutSeconds, long timeoutMicroseconds) {
    stateChanged = false;
    // For example, 1 second and 500000 microseconds give 1500 milliseconds.
    const long timeoutMs = timeoutSeconds * 1000 + timeoutMicroseconds / 1000;
    if (transferActive) {
        // Returns at once when libcurl has nothing to watch.
        int ready = 0;
        // With no transfer the wait is skipped entirely, so an install step is not delayed by the
        // time-out.
        if (curl_multi_wait(multiHandle, nullptr, 0, static_cast<int>(timeoutMs), &ready) != CURLM_OK) {
            throw std::runtime_error("Error reading CURL fd_set.");
        }
    }
    CURLMcode code = CURLM_OK;
    int running = 0;
    do {
        // CURLM_CALL_MULTI_PERFORM asks for another call at once.
        code = curl_multi_perform(multiHandle, &running);
    } while (code == CURLM_CALL_MULTI_PERFORM);
    // An exception that WriteCallback held is raised only after EndTransfer, so the easy handle
    // and the decompressor are released first.
    if (receiveFailure) {
        const std::exception_ptr failure = std::exchange(receiveFailure, nullptr);
        EndTransfer();
        std::rethrow_exception(failure);
    }
    if (code != CURLM_OK) {
        throw std::runtime_error("Error polling CURL multi handle.");
    }
    while (true) {
        int left = 0;
        CURLMsg* message = curl_multi_info_read(multiHandle, &left);
        if (!message) {
            // A positive count with no message means the queue is out of step.
            if (left > 0) {
                throw std::runtime_error("Failed to retrieve a CURL message.");
            }
            break;
        }
        if (message->msg != CURLMSG_DONE) {
            throw std::runtime_error("Unrecognized CURL message.");
        }
        const CURLcode result = message->data.result;
        long responseCode = 0;
        // The HTTP status is read only when libcurl itself succeeded; otherwise it stays 0, and
        // FinishTransfer reports libcurl's error.
        if (result == CURLE_OK) {
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &responseCode);
        }
        // The transfer is ended before FinishTransfer because completion may start the next
        // transfer, which StartTransfer refuses while one is active.
        EndTransfer();
        FinishTransfer(result, responseCode);
    }
    // Install steps run only between transfers, so a download and the step that handles it never
    // overlap.
    if (!transferActive) {
        InstallStep();
    }
    // A zero time-out with an active transfer reports no more work, so a caller that polls without
    // waiting can yield; Finished and Failed always end the work.
    moreWork = !(state == PatcherState::Finished || state == PatcherState::Failed ||
                 (timeoutMs == 0 && transferActive));
    changed = stateChanged;
}

void Patcher::FinishTransfer(CURLcode result, long responseCode) {
    // Name-resolution and connection failures get their own texts; other libcurl errors are
    // reported by their number.
    if (result == CURLE_COULDNT_RESOLVE_HOST) {
        ReportError(
            "Please make sure you are connected to the Internet. It will not be possible to patch "
            "otherwise.");
    } else if (result == CURLE_COULDNT_CONNECT) {
        ReportError("Couldn't connect to the patch server. It may be temporarily offline.");
    } else if (result != CURLE_OK) {
        ReportError("cURL error " + std::to_string(static_cast<int>(result)) + ".");
    } else if (responseCode == 200) {
        CompleteTransfer();
    } else if (responseCode == 404) {
        ReportError("File not found.");
    } else {
        ReportError("HTTP error " + std::to_string(responseCode) + ".");
    }
}

void Patcher::CompleteTransfer() {
    switch (state) {
        case PatcherState::CheckingVersion: {
            // The signature is checked first; CheckSignature blanks it, and ReadInstallation
            // accepts the trailing white space that the blanking leaves.
            if (!CheckSignature(*dataStream)) {
                ReportError("Bad cryptographic signature.");
                return;
            }
            InstallationRecord remote;
            ReadInstallation(*dataStream, remote);
            const InstallationRecord local = LoadLocalInstallation();
            // Kept for ProcessManifest, which compares it with the hash of the received manifest.
            serverVersionHash = remote.hash;
            // Equal hashes mean the installation is current, and the check finishes without
            // fetching anything more.
            if (remote.hash == local.hash) {
                SetState(PatcherState::Finished);
                return;
            }
            if (!remote.patchUrl.empty()) {
                // The signed file may move the manifest, the change log and the downloads to
                // another base URL.
                baseUrl = remote.patchUrl;
            }
            if (StartTransfer(AppendUrl(baseUrl, "Installation Manifest.xml.bz2"), "", {}, "")) {
                SetState(PatcherState::FetchingManifest);
            } else {
                ReportError("Unable to transfer patch data.");
            }
            return;
        }
        case PatcherState::FetchingManifest:
            if (!ProcessManifest()) {
                return;
            }
            if (!StartTransfer(AppendUrl(baseUrl, "Change Log.txt.bz2"), "", {}, "")) {
                ReportError("Unable to transfer patch change log.");
                return;
            }
            SetState(PatcherState::FetchingChangeLog);
            return;
        case PatcherState::FetchingChangeLog:
            // ParseChangeLog reports its own failure, so nothing more is done here on failure.
            if (ParseChangeLog()) {
                SetState(PatcherState::ComparingFiles);
            }
            return;
        case PatcherState::Downloading:
            // Closing the file makes it whole on disk; the install step checks it next.
            dataStream.reset();
            return;
        default:
            // Transfers complete only in the states above; any other state is an internal fault,
            // which Process passes up as an exception.
            throw std::logic_error("Invalid state for completing a download.");
    }
}

}  // namespace Orrelan::Patcher
