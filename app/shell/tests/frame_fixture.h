#pragma once

// The main window under test: the real libQVLib.so over the simulated chips of libd2xxsim.so, on the
// test harness: the simulated devices, and the program's services: a temporary home, prompts scripted, a
// manual clock, the window's debug lines recorded, and a link of its own made under the command line a test
// gives.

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

#include "app/core/editor_class_names.h"
#include "app/history/history.h"
#include "app/history/qv_do_nothing_change.h"
#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"
#include "app/shell/main_form.h"
#include "app/shell/registry_key.h"
#include "app/shell/tests/test_editors.h"
#include "tools/testsupport/simulated_program.h"

namespace frametest {

inline const QString kWyndleClass = EditorClass::kWyndle;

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

// A test editor with a History of "Marker" records.
inline TestEditorTraits WithHistory() {
    TestEditorTraits traits;
    traits.history = true;
    return traits;
}

// Runs deleteLater's deletions now.
inline void DeleteLaterNow() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FrameTest : public ::testing::Test, private qvtest::ScopedHome, protected qvtest::SimulatedProgram {
  protected:
    FrameTest() : SimulatedProgram(100000) {}

    void SetUp() override {
        devices.Plug("");
        QVRegistry::SelectUserHive();
    }

    void TearDown() override {
        form.reset();
        DeleteLaterNow();
        ReleaseDevices();
    }

    // The program's link, as made by a program started with this command line; debug lines are
    // recorded in `lines` (the debug switch is on when debug is true).
    QVCommLink& MakeLink(const QString& commandLine = QString(), bool debug = false) {
        app_.ApplySwitches(commandLine, debug);
        return app_.MakeLink();
    }

    // A main window initialised with fileToOpen; its 50 ms timer is stopped so that tests step the
    // link themselves.
    MainForm& MakeForm(const QString& fileToOpen = QString(), MainForm::BandMaker band = {}) {
        if (!app_.HasLink()) {
            MakeLink();
        }
        form = std::make_unique<MainForm>(editors.factory(), std::move(band));
        app_.CaptureDebugLinesOf(*form->findChild<QVDebugger*>());
        form->UpdateTimer()->stop();
        form->Initialize(fileToOpen);
        return *form;
    }

    // Steps of the link, the clock moved by ms before each.
    void Step(int steps = 1, uint32_t ms = 50) {
        for (int i = 0; i < steps; ++i) {
            clock.Advance(ms);
            app_.link().Update();
        }
    }

    QVCommLink& link() { return app_.link(); }
    std::filesystem::path Home() const { return ScopedHome::path(); }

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

    TestEditors editors;
    std::unique_ptr<MainForm> form;
};

}  // namespace frametest
