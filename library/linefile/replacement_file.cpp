#include "library/linefile/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace qvlib {
namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A save through a symbolic link replaces the file it points at and keeps the link.
std::string ResolvedTarget(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
    }
    return path;
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kChars[device() % (sizeof(kChars) - 1)];
    }
    return suffix;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count < SSIZE_MAX ? count : SSIZE_MAX);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

constexpr mode_t kModeBits = 07777;

}  // namespace

int OpenRegularFile(const char* path, int access) {
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    // Not waiting even when the file was swapped for a FIFO since.
    const int fd = open(path, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

bool ReplacementFile::Open(const std::string& target) {
    Discard();
    target_ = ResolvedTarget(target);
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (!exists) {
        return CreateTemporary();
    }
    // Refuse what opening the file itself for writing would refuse; the open file serves a rewrite
    // in place.
    if (!S_ISREG(existing.st_mode) || (targetFd_ = OpenRegularFile(target_.c_str(), O_WRONLY)) < 0) {
        return false;
    }
    if (existing.st_nlink == 1 && CreateTemporary()) {
        if (TemporaryMatches(existing)) {
            close(targetFd_);
            targetFd_ = -1;
            return true;
        }
        // A replacement would give the file another owner, group or mode: rewrite it instead.
        close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    return true;
}

bool ReplacementFile::CreateTemporary() {
    // A shortened name keeps the temporary file within the longest name a folder takes.
    const std::string prefix = FolderOf(target_) + "/." + NameOf(target_).substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = prefix + RandomSuffix();
        // 0666 under the umask, as for any newly created file.
        fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        temporary_.clear();
        return false;
    }
    return true;
}

bool ReplacementFile::TemporaryMatches(const struct stat& existing) const {
    struct stat made {};
    if (fstat(fd_, &made) != 0) {
        return false;
    }
    // Only a privileged caller can give a file away, and a group only to a group the caller is in;
    // the checks below tell whether it worked.
    if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
        fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
        return false;
    }
    if (fchmod(fd_, existing.st_mode & kModeBits) != 0 || fstat(fd_, &made) != 0) {
        return false;
    }
    return made.st_uid == existing.st_uid && made.st_gid == existing.st_gid &&
           (made.st_mode & kModeBits) == (existing.st_mode & kModeBits);
}

bool ReplacementFile::Write(const uint8_t* bytes, size_t count) {
    if (fd_ >= 0) {
        return WriteAll(fd_, bytes, count);
    }
    if (targetFd_ < 0 || count > UINT32_MAX - pending_.size()) {
        return false;
    }
    pending_.Append(bytes, static_cast<uint32_t>(count));
    return true;
}

ReplacementFile::Result ReplacementFile::Commit() {
    if (targetFd_ >= 0) {
        return RewriteTarget();
    }
    if (fd_ < 0) {
        return Result::kWriteFailed;
    }
    const bool synced = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed) {
        Discard();
        return Result::kWriteFailed;
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        Discard();
        return Result::kRefused;
    }
    temporary_.clear();
    // Make the rename itself durable; a folder that cannot be synced still holds the new file.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return Result::kDone;
}

ReplacementFile::Result ReplacementFile::RewriteTarget() {
    const off_t size = pending_.size();
    // Claiming the room first turns a full disk or a size limit into a failure before any old byte
    // is overwritten. File systems without the call go straight to writing.
    bool ok = size == 0 || fallocate(targetFd_, 0, 0, size) == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
    ok = ok && lseek(targetFd_, 0, SEEK_SET) == 0 && WriteAll(targetFd_, pending_.data(), pending_.size()) &&
         ftruncate(targetFd_, size) == 0 && fsync(targetFd_) == 0;
    const bool closed = close(targetFd_) == 0;
    targetFd_ = -1;
    pending_.Release();
    return ok && closed ? Result::kDone : Result::kWriteFailed;
}

void ReplacementFile::Discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    if (targetFd_ >= 0) {
        close(targetFd_);
        targetFd_ = -1;
    }
    pending_.Release();
}

}  // namespace qvlib
