/*
 * Implements AppServices. Setting up and putting back services happen in a fixed order, and
 * ScopedHome builds temporary XDG folders.
 */
#include "tools/testsupport/app_services.h"

#include <algorithm>

#include "app/core/startup_switches.h"

namespace qvtest {

// The scoped clock and prompt service refer to the public clock and prompts members, which are
// declared, and so built, before them.
AppServices::AppServices(uint32_t clockStart) : clock(clockStart), useClock_(clock), usePrompts_(prompts) {}

AppServices::~AppServices() {
    // The link is dropped first. The switches go back to those of an empty command line, then the
    // debugger is unset. The clock and prompts are restored afterwards, as members are destroyed.
    DropLink();
    Startup::ApplySwitches({});
    QVDebug::SetDebugger(nullptr);
}

void AppServices::ApplySwitches(const QString& commandLine, bool debug) {
    Startup::CommandLine parsed = Startup::ParseCommandLine(commandLine);
    // The debug argument can only turn debug on, never off.
    parsed.debug = parsed.debug || debug;
    Startup::ApplySwitches(parsed);
}

void AppServices::CaptureDebugLines() {
    QVDebug::SetDebugger(&debugger);
    CaptureDebugLinesOf(debugger);
}

void AppServices::CaptureDebugLinesOf(QVDebugger& other) {
    // The debugger is the connection's context, so the connection ends when this object's debugger
    // is destroyed.
    QObject::connect(&other, &QVDebugger::WritingLine, &debugger,
                     [this](const QString& s) { lines.push_back(s); });
}

bool AppServices::HasLine(const QString& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void AppServices::DropLink() {
    // useLink_ refers to *link_, so it must go before the link it points at.
    useLink_.reset();
    link_.reset();
}

void AppServices::UseLink(std::unique_ptr<QVCommLink> link) {
    link_ = std::move(link);
    useLink_ = std::make_unique<QVComm::ScopedCommLink>(*link_);
}

ScopedHome::ScopedHome()
    : config_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
      data_("XDG_DATA_HOME", (home_.path() / "data").string()),
      runtime_("XDG_RUNTIME_DIR", (home_.path() / "runtime").string()) {
    std::filesystem::create_directories(home_.path() / "runtime");
    // The runtime folder is made owner-only (0700).
    std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all);
}

}  // namespace qvtest
