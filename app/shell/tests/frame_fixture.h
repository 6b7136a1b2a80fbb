#pragma once

// The main window under test: the real libQVLib.so over the simulated chips of libd2xxsim.so, the
// settings, data and runtime folders in a temporary folder, prompts scripted, a manual clock, and a
// link of its own made under the command line a test gives.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/qv_debug.h"
#include "app/core/scripted_prompt_service.h"
#include "app/core/startup_switches.h"
#include "app/history/history.h"
#include "app/history/qv_do_nothing_change.h"
#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"
#include "app/shell/main_form.h"
#include "app/shell/registry_key.h"
#include "app/shell/tests/test_editors.h"
#include "platform/clock/ms_clock.h"
#include "platform/d2xxsim/d2xxsim_client.h"
#include "tools/testsupport/test_support.h"

namespace frametest {

inline const QString kWyndleClass = QStringLiteral("Tavrel.WyndleControl");

// The captions of a menu's visible items.
inline std::vector<QString> VisibleCaptions(QMenu* menu) {
    std::vector<QString> captions;
    for (QAction* action : menu->actions()) {
        if (action->isVisible()) {
            captions.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
    }
    return captions;
}

inline std::vector<QString> Captions(const std::vector<QAction*>& items) {
    std::vector<QString> captions;
    for (QAction* item : items) {
        captions.push_back(item->text());
    }
    return captions;
}

// Runs deleteLater's deletions now.
inline void DeleteLaterNow() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FrameTest : public ::testing::Test {
  protected:
    FrameTest()
        : config_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
          data_("XDG_DATA_HOME", (home_.path() / "data").string()),
          runtime_("XDG_RUNTIME_DIR", (home_.path() / "runtime").string()),
          noChips_("D2XXSIM_DEVICES", ""),
          clock(100000),
          useClock_(clock),
          usePrompts_(prompts) {
        std::filesystem::create_directories(home_.path() / "runtime");
        std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all);
    }

    void SetUp() override {
        sim.reset();
        QVRegistry::SelectUserHive();
    }

    void TearDown() override {
        form.reset();
        DeleteLaterNow();
        useLink_.reset();
        link_.reset();
        QVLib::CloseDevice();
        sim.reset();
        Startup::ApplySwitches({});
    }

    // The program's link, as made by a program started with this command line; debug lines are
    // recorded in `lines` (the debug switch is on when debug is true).
    QVCommLink& MakeLink(const QString& commandLine = QString(), bool debug = false) {
        Startup::CommandLine parsed = Startup::ParseCommandLine(commandLine);
        parsed.debug = parsed.debug || debug;
        Startup::ApplySwitches(parsed);
        useLink_.reset();
        link_ = std::make_unique<QVCommLink>();
        useLink_ = std::make_unique<QVComm::ScopedCommLink>(*link_);
        return *link_;
    }

    // A main window initialised with fileToOpen; its 50 ms timer is stopped so that tests step the
    // link themselves.
    MainForm& MakeForm(const QString& fileToOpen = QString(), MainForm::BandMaker band = {}) {
        if (!link_) {
            MakeLink();
        }
        form = std::make_unique<MainForm>(editors.factory(), std::move(band));
        connect_ = QObject::connect(form->findChild<QVDebugger*>(), &QVDebugger::WritingLine,
                                    [this](const QString& s) { lines.push_back(s); });
        form->UpdateTimer()->stop();
        form->Initialize(fileToOpen);
        return *form;
    }

    // Steps of the link, the clock moved by ms before each.
    void Step(int steps = 1, uint32_t ms = 50) {
        for (int i = 0; i < steps; ++i) {
            clock.Advance(ms);
            link_->Update();
        }
    }

    QVCommLink& link() { return *link_; }
    std::filesystem::path Home() const { return home_.path(); }

    // Saves a document of the test editors' history, one record long, at `relative` below Home();
    // its full path.
    QString SaveDocument(const std::filesystem::path& relative) {
        const std::filesystem::path path = Home() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::unique_ptr<History> history(MakeDocumentHistory(nullptr));
        history->Record(std::make_shared<QVDoNothingChange>());
        prompts.AnswerFile(FileAnswer{QString::fromStdString(path.string()), 1});
        EXPECT_TRUE(history->SaveHistoryAs());
        prompts.Clear();
        return QString::fromStdString(path.string());
    }

    QAction* Item(const char* name) { return form->MenuItem(QLatin1String(name)); }
    QMenu* MenuOf(const char* name) { return form->Menu(QLatin1String(name)); }

    qvtest::TempDir home_;
    qvtest::ScopedEnv config_;
    qvtest::ScopedEnv data_;
    qvtest::ScopedEnv runtime_;
    qvtest::ScopedEnv noChips_;
    d2xxsim::Client sim;
    qvclock::ManualClock clock;
    qvclock::ScopedClock useClock_;
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts_;
    TestEditors editors;
    std::unique_ptr<MainForm> form;
    std::vector<QString> lines;

  private:
    std::unique_ptr<QVCommLink> link_;
    std::unique_ptr<QVComm::ScopedCommLink> useLink_;
    QMetaObject::Connection connect_;
};

}  // namespace frametest
