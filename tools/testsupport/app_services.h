#pragma once

// The program's services as a test sets them up, for the fixtures to compose: a manual millisecond
// clock, scripted prompts, the debug lines captured, the start-up switches, a link of the test's own,
// and a home of temporary settings, data and runtime folders. Everything is put back when the object
// goes: the link first, then the switches, the debugger, the prompt service and the clock.

#include <QString>
#include <filesystem>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

#include "app/core/qv_debug.h"
#include "app/link/qv_comm_link.h"
#include "platform/clock/ms_clock.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/test_support.h"

// Readable QStrings in failure messages (found by argument lookup, so beside QString itself).
inline void PrintTo(const QString& s, std::ostream* out) {
    *out << '"' << s.toStdString() << '"';
}

namespace qvtest {

class AppServices {
  public:
    // The clock starts at clockStart and moves only when told to.
    explicit AppServices(uint32_t clockStart = 0);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The switches of a program started with commandLine; debug also turns "-debug" on.
    void ApplySwitches(const QString& commandLine = QString(), bool debug = false);

    // Records every line the program writes to its debugger in lines (only lines the switches let
    // through are written).
    void CaptureDebugLines();
    // Records the lines of another debugger as well (a window's own).
    void CaptureDebugLinesOf(QVDebugger& other);
    bool HasLine(const QString& line) const;

    // A new link of the test's own, made under the switches applied; the program's CommLink answers it
    // until the next MakeLink, DropLink or the end.
    template <typename Link = QVCommLink>
    Link& MakeLink() {
        static_assert(std::is_base_of_v<QVCommLink, Link>);
        DropLink();
        auto made = std::make_unique<Link>();
        Link& link = *made;
        UseLink(std::move(made));
        return link;
    }
    void DropLink();
    QVCommLink& link() { return *link_; }
    bool HasLink() const { return link_ != nullptr; }

    qvclock::ManualClock clock;
    ScriptedPromptService prompts;
    QVDebugger debugger;
    std::vector<QString> lines;

  private:
    void UseLink(std::unique_ptr<QVCommLink> link);

    qvclock::ScopedClock useClock_;
    ScopedPromptService usePrompts_;
    std::unique_ptr<QVCommLink> link_;
    std::unique_ptr<QVComm::ScopedCommLink> useLink_;
};

// The settings (XDG_CONFIG_HOME), data (XDG_DATA_HOME) and runtime (XDG_RUNTIME_DIR) folders below a
// temporary folder while the object lives.
class ScopedHome {
  public:
    ScopedHome();
    const std::filesystem::path& path() const { return home_.path(); }

  private:
    TempDir home_;
    ScopedEnv config_;
    ScopedEnv data_;
    ScopedEnv runtime_;
};

}  // namespace qvtest
