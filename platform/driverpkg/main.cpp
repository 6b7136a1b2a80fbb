// The driver package's installer: installs the link chip's udev rule (see driver_package.h).

#include <iostream>

#include "platform/driverpkg/driver_package.h"

int main(int argc, char**) {
    if (argc > 1) {
        std::cerr << "The driver package installer takes no arguments.\n";
        return 2;
    }
    return qvdriverpkg::Install(qvdriverpkg::SettingsFromEnvironment(), std::cout, std::cerr);
}
