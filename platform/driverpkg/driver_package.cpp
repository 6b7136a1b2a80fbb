/*
 * Installs the Linux driver package for the FT232R link chip in three steps: it writes the udev
 * rule in one atomic step, unbinds the chips that ftdi_sio holds now, and has the udev tool reload
 * and re-apply the rules. Install runs these steps in that order, and each takes its paths from
 * Settings, so the rules folder, the sysfs root and the tool can point anywhere. Failures become
 * errno texts through ErrorText, with a root hint for permission errors. A rule that cannot be
 * written stops everything. A failed release does not stop the udev steps, but the trigger runs
 * only after a successful reload.
 */
#include "platform/driverpkg/driver_package.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

// The installer's own environment, passed to the udev tool so it runs with the same variables,
// PATH included.
extern char** environ;

namespace qvdriverpkg {

// Defined outside the anonymous namespace because the header declares it extern.
const char kRuleFileName[] = "70-tavrel-link.rules";

namespace {

namespace fs = std::filesystem;

// The ids as sysfs shows them in idVendor and idProduct. SameHexId compares them ignoring case,
// and Install passes them to the udev trigger's attribute matches.
constexpr char kVendorId[] = "0403";
constexpr char kProductId[] = "6001";
constexpr char kSerialDriver[] = "ftdi_sio";

// An empty variable counts as unset: with QV_DRIVERPKG_SYSFS set to "" the result is "/sys".
std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// Turns an errno value into its system text; only EACCES and EPERM get the root hint appended.
std::string ErrorText(int code) {
    std::string text = std::generic_category().message(code);
    if (code == EACCES || code == EPERM) {
        text += " (the driver package must be installed as root)";
    }
    return text;
}

// False only when the file cannot be opened or the read hits a hard error; an empty file gives
// true and an empty string.
bool ReadWholeFile(const fs::path& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return !in.bad();
}

// Loops because write may take fewer bytes than asked. An interrupted write is retried, and on
// false errno still holds the failing call's error for the caller.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Install only checks for kFailed; kUnchanged and kWritten differ only in the progress line
// already printed.
enum class RuleResult { kUnchanged, kWritten, kFailed };

// Writes the rule beside its final name and renames it into place, so udev never reads half a rule.
// An identical rule is left alone, file and time stamp included.
RuleResult InstallRule(const fs::path& rulesDir, std::ostream& out, std::ostream& err) {
    const fs::path target = rulesDir / kRuleFileName;
    const std::string rule = RuleText();
    std::string existing;
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable rule from throwing. That case, and any
    // byte difference from RuleText, falls through to a rewrite.
    if (fs::is_regular_file(target, ec) && ReadWholeFile(target, existing) && existing == rule) {
        out << "The udev rule " << target.string() << " is up to date.\n";
        return RuleResult::kUnchanged;
    }

    // Takes an errno value, reports it with the rule's path and yields kFailed, so each failure
    // path is a single return.
    auto fail = [&](int code) {
        err << "Could not write the udev rule " << target.string() << ": " << ErrorText(code) << "\n";
        return RuleResult::kFailed;
    };
    // Does nothing when the folder exists, and fails when the path is an existing plain file.
    fs::create_directories(rulesDir, ec);
    if (ec) {
        return fail(ec.value());
    }
    // udev reads only "*.rules", so the temporary name is never taken for a rule.
    std::string temp = (rulesDir / ("." + std::string(kRuleFileName) + ".XXXXXX")).string();
    // mkostemp fills in the XXXXXX through the string's own buffer, so temp then holds the real
    // name. O_CLOEXEC keeps the descriptor out of the udev tool spawned later.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(errno);
    }
    // Holds the first error only, so a close failure never hides an earlier write failure.
    int code = 0;
    // mkostemp creates the file readable only by its owner, so it is widened to 0644 before the
    // rename makes it visible. fsync puts the bytes on disk before the name points at them.
    if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, rule) || ::fsync(fd) != 0) {
        code = errno;
    }
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    // rename within one folder replaces the old rule in one step, so a reader sees either the old
    // text or the new.
    if (code == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        code = errno;
    }
    // The temporary file is removed only on failure; after a successful rename its name no longer
    // exists.
    if (code != 0) {
        ::unlink(temp.c_str());
        return fail(code);
    }
    out << "Installed the udev rule " << target.string() << ".\n";
    return RuleResult::kWritten;
}

// A USB interface's name: "<bus>-<port path>:<configuration>.<interface>", e.g. "1-1.4:1.0".
bool IsInterfaceName(const std::string& name) {
    // For "1-1.4:1.0", the colon is at 5 and the dash at 1, and every character is allowed, so it
    // passes. "unbind" and "module" have no colon and fail. A name without a dash fails because
    // find returns npos.
    const auto colon = name.find(':');
    return colon != std::string::npos && name.find('-') < colon &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; });
}

// A missing file yields an empty string, which matches no id. Trailing newlines and spaces are
// dropped, so "0403\n" reads as "0403".
std::string ReadAttribute(const fs::path& path) {
    std::string value;
    if (!ReadWholeFile(path, value)) {
        return {};
    }
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

// Lengths must match, then characters are compared lowered: "0403" matches "0403", while "6015"
// does not match "6001".
bool SameHexId(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Releases every FT232R interface the kernel's serial driver holds now; the rule keeps it off the
// chips attached later. Other chips on the same driver stay bound.
bool ReleaseBoundChips(const fs::path& sysfsRoot, std::ostream& out, std::ostream& err) {
    const fs::path driverDir = sysfsRoot / "bus" / "usb" / "drivers" / kSerialDriver;
    std::error_code ec;
    // The error_code overload also turns an unreadable path into false, so that case too is
    // treated as nothing to release.
    if (!fs::is_directory(driverDir, ec)) {
        return true;  // the driver is not loaded: nothing holds any chip
    }
    std::vector<std::string> chips;
    // ec ends the loop on an error from increment or from is_symlink, and that error is reported
    // after the loop; canonical's errors are cleared instead.
    for (fs::directory_iterator it(driverDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsInterfaceName(name) || !it->is_symlink(ec)) {
            continue;
        }
        // The link points at the interface folder, and its parent is the USB device holding
        // idVendor and idProduct: .../usb1/1-3.4/1-3.4:1.0 gives .../usb1/1-3.4.
        const fs::path device = fs::canonical(it->path(), ec).parent_path();
        if (ec) {
            ec.clear();
            continue;  // the chip went away while we looked
        }
        if (SameHexId(ReadAttribute(device / "idVendor"), kVendorId) &&
            SameHexId(ReadAttribute(device / "idProduct"), kProductId)) {
            chips.push_back(name);
        }
    }
    if (ec) {
        err << "Could not list the chips held by " << kSerialDriver << " in " << driverDir.string() << ": "
            << ErrorText(ec.value()) << "\n";
        return false;
    }
    // Directory order is unspecified, so sorting makes the unbind order, and the output, the same
    // on every run.
    std::sort(chips.begin(), chips.end());

    // A failed release is reported, and the loop goes on with the next chip.
    bool ok = true;
    const fs::path unbind = driverDir / "unbind";
    for (const std::string& chip : chips) {
        // One write per chip: the kernel takes each write to "unbind" as one interface name.
        const int fd = ::open(unbind.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // Keeps open's errno when it fails, since there is nothing to write. Without O_CREAT a
        // missing unbind file fails here. Otherwise the first error from the write or the close is
        // kept.
        int code = fd < 0 ? errno : 0;
        if (fd >= 0) {
            if (!WriteAll(fd, chip + "\n")) {
                code = errno;
            }
            if (::close(fd) != 0 && code == 0) {
                code = errno;
            }
        }
        if (code != 0) {
            err << "Could not release " << chip << " from the kernel's serial driver: " << ErrorText(code)
                << "\n";
            ok = false;
        } else {
            out << "Released " << chip << " from the kernel's serial driver.\n";
        }
    }
    return ok;
}

// Runs the udev tool with the given arguments (no shell) and waits for it.
bool RunUdevTool(const std::string& tool, const std::vector<std::string>& arguments, std::ostream& err) {
    // posix_spawnp takes non-const pointers; the strings stay owned by tool and arguments, and the
    // list ends with the null entry it requires.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // Used only in messages; the tool gets each argument whole through argv.
    std::string commandLine = tool;
    for (const std::string& argument : arguments) {
        commandLine += " " + argument;
    }
    pid_t pid = 0;
    // posix_spawnp returns the error number itself rather than setting errno, and it searches PATH
    // when tool holds no slash.
    const int code = ::posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ);
    if (code != 0) {
        err << "Could not run " << commandLine << ": " << ErrorText(code) << "\n";
        return false;
    }
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            err << "Lost track of " << commandLine << ": " << ErrorText(errno) << "\n";
            return false;
        }
    }
    // Only a normal exit with status 0 counts as success; a signal or any other status is
    // reported.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    if (WIFEXITED(status)) {
        err << commandLine << " failed with exit status " << WEXITSTATUS(status);
    } else {
        err << commandLine << " was ended by signal " << WTERMSIG(status);
    }
    err << (::geteuid() != 0 ? " (the driver package must be installed as root)\n" : "\n");
    return false;
}

}  // namespace

// Defaults: "/etc/udev/rules.d", "/sys", and "udevadm", which RunUdevTool looks up on PATH.
Settings SettingsFromEnvironment() {
    return Settings{Setting("QV_DRIVERPKG_RULES_DIR", "/etc/udev/rules.d"),
                    Setting("QV_DRIVERPKG_SYSFS", "/sys"), Setting("QV_DRIVERPKG_UDEVADM", "udevadm")};
}

// The first rule line tags the chip "uaccess" so the logged-in user may open it. The second, on
// each bind of an ftdi_sio interface, writes the interface's kernel name %k to the driver's unbind
// file. InstallRule compares this text byte for byte with the installed file, so any change here
// rewrites the rule on the next run.
std::string RuleText() {
    return "# Tavrel link interface: FTDI FT232R, USB 0403:6001.\n"
           "# The logged-in user may open the chip, and the kernel's serial driver lets go of it so that\n"
           "# the D2XX library can claim it.\n"
           "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"0403\", "
           "ATTR{idProduct}==\"6001\", TAG+=\"uaccess\"\n"
           "ACTION==\"bind\", SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_interface\", DRIVER==\"ftdi_sio\", "
           "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
           "RUN+=\"/bin/sh -c 'echo -n %k > /sys/bus/usb/drivers/ftdi_sio/unbind'\"\n";
}

// A rule that cannot be written returns at once, before any chip is released or udev is touched.
int Install(const Settings& settings, std::ostream& out, std::ostream& err) {
    if (InstallRule(settings.rulesDir, out, err) == RuleResult::kFailed) {
        err << "The driver package was not installed.\n";
        return 1;
    }
    // A failed release is remembered, but the udev steps still run.
    bool ok = ReleaseBoundChips(settings.sysfsRoot, out, err);
    // Reloading and re-applying the rules is harmless when nothing changed, and it finishes the job
    // after a run whose udev step failed.
    const bool reloaded = RunUdevTool(settings.udevTool, {"control", "--reload"}, err);
    // The trigger runs only after a successful reload, and it matches only the FT232R by vendor
    // and product id.
    const bool triggered = reloaded && RunUdevTool(settings.udevTool,
                                                   {"trigger", "--action=change", "--subsystem-match=usb",
                                                    std::string("--attr-match=idVendor=") + kVendorId,
                                                    std::string("--attr-match=idProduct=") + kProductId},
                                                   err);
    ok = ok && triggered;
    if (!ok) {
        err << "The driver package was not installed completely.\n";
        return 1;
    }
    out << "The driver package is installed.\n";
    return 0;
}

}  // namespace qvdriverpkg
