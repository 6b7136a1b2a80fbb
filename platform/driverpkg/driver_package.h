#pragma once

// The Linux form of the link chip's driver package.
//
// On Linux the D2XX library talks to the FT232R through the USB device node, so "installing the
// driver" means: a udev rule that lets the logged-in user open the chip and keeps the kernel's serial
// driver (ftdi_sio) off it, releasing chips that ftdi_sio holds right now, and making udev apply the
// rule to chips already attached. Running it again changes nothing.
//
// Everything that touches the system is a setting, so tests run against temporary folders:
//   QV_DRIVERPKG_RULES_DIR  the udev rules folder      (default /etc/udev/rules.d)
//   QV_DRIVERPKG_SYSFS      the sysfs root             (default /sys)
//   QV_DRIVERPKG_UDEVADM    the udev control program   (default udevadm, found on PATH)

#include <filesystem>
#include <ostream>
#include <string>

namespace qvdriverpkg {

struct Settings {
    std::filesystem::path rulesDir;
    std::filesystem::path sysfsRoot;
    std::string udevTool;
};

// The settings from the environment; an unset or empty variable takes the default.
Settings SettingsFromEnvironment();

// The rule file's name inside the rules folder, and its exact content.
extern const char kRuleFileName[];
std::string RuleText();

// Installs the package: progress lines go to out, failures to err. Returns the exit code: 0 when
// every step worked, 1 when any failed (a rule that cannot be written stops everything else).
int Install(const Settings& settings, std::ostream& out, std::ostream& err);

}  // namespace qvdriverpkg
