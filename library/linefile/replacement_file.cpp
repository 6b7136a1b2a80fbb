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

}  // namespace

ReplacementFile::~ReplacementFile() {
    Discard();
}

bool ReplacementFile::Open(const std::string& target) {
    Discard();
    target_ = ResolvedTarget(target);
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists) {
        // Refuse what opening the file itself for writing would refuse, without touching it.
        if (!S_ISREG(existing.st_mode)) {
            return false;
        }
        const int probe = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) {
            return false;
        }
        close(probe);
    }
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
    if (exists) {
        // The replacement keeps the permissions (and, where allowed, the owner) of the file it replaces.
        if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            // Only a privileged caller can give a file away; the new file then belongs to the caller.
        }
        if (fchmod(fd_, existing.st_mode & 0777) != 0) {
            // It then keeps the permissions of a newly created file.
        }
    }
    return true;
}

bool ReplacementFile::Write(const uint8_t* bytes, size_t count) {
    if (fd_ < 0) {
        return false;
    }
    while (count > 0) {
        const ssize_t written = write(fd_, bytes, count < SSIZE_MAX ? count : SSIZE_MAX);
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

bool ReplacementFile::Commit() {
    if (fd_ < 0) {
        return false;
    }
    const bool synced = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || rename(temporary_.c_str(), target_.c_str()) != 0) {
        Discard();
        return false;
    }
    temporary_.clear();
    // Make the rename itself durable; a folder that cannot be synced still holds the new file.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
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
}

}  // namespace qvlib
