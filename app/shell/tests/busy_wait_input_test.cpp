// Input given during the programming run's busy wait is dropped, not carried out after it: Escape, a
// window manager's close request and a click on another button, given by a hand on the real keyboard
// and pointer while the program is busy. After the wait the outcome is shown and
// stays, the document is as the wait left it, and nothing else ran; the same input given after the
// wait goes through. On an X server with a window manager only.

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "app/core/prompt_service.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/shell/tests/busy_hand.h"
#include "app/shell/tests/lumet_window_fixture.h"
#include "platform/d2xxsim/lumet_device.h"
#include "tools/testsupport/first_event.h"

namespace frametest {
namespace {

enum class Input { Escape, CloseRequest, ClickOnAdd };

struct InputCase {
    const char* name;
    Input input;
};

const InputCase kInputs[] = {
    {"Escape", Input::Escape},
    {"the window manager's close request", Input::CloseRequest},
    {"a click on Add", Input::ClickOnAdd},
};

// The runs the input is given during: with no controller the run connects for a while and fails; with
// a Lumet on a line paced as the real one, the input comes at mid-progress, while "Programming, please
// wait..." shows, and the run completes. The program's waits read the fixture's clock in both, a
// millisecond a reading; on the paced line its reads wait for the bytes as they cross.
struct RunCase {
    bool attached;
    const char* outcome;
};

const RunCase kNoController{false, "Unable to connect to the Lumet."};
const RunCase kPacedToCompletion{true, "Programming complete."};

// The blocks the document takes in the controller (an empty track takes one) and where each track
// starts, top and bottom of channel 1 first.
struct Blocks {
    int32_t used = 0;
    std::vector<uint8_t> topFirst;
    std::vector<uint8_t> bottomFirst;
};

Blocks BlocksOf(LumetControl* editor) {
    Blocks blocks;
    for (int32_t channel = 1; channel <= 6; ++channel) {
        for (const bool bottom : {false, true}) {
            (bottom ? blocks.bottomFirst : blocks.topFirst).push_back(static_cast<uint8_t>(blocks.used));
            blocks.used += std::max(1, editor->Channel(channel, bottom)->GetTrackCount());
        }
    }
    return blocks;
}

class BusyWaitInput : public LumetInMainWindow, protected BusyHand {
  protected:
    void SetUp() override {
        LumetInMainWindow::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "what the window system queues during a busy wait is the X server's";
        }
        ASSERT_TRUE(PrepareHand());
    }

    MainForm& ShowWindow() {
        MainForm& window = Open();
        ShowActive(window);
        return window;
    }

    void GiveInputDuring(const RunCase& run);
};

// The input given during the run does not close its window or add a segment, and the outcome stays
// until dismissed; a completed run has written the document as it was when the run began.
void BusyWaitInput::GiveInputDuring(const RunCase& run) {
    namespace layout = d2xxsim::lumet;
    clock.SetAutoAdvance(1);
    uint32_t location = 0;
    if (run.attached) {
        location = devices.Plug("lumet", "", true).at(0);
    }
    for (const InputCase& c : kInputs) {
        SCOPED_TRACE(c.name);
        ShowWindow();
        LumetControl* editor = Editor();
        ASSERT_NE(editor, nullptr);
        editor->Tracks()->SetSelectedIndex(1);
        LumetTrack* track = editor->Channel(1, false);
        const int32_t segments = track->GetTrackCount();
        const QPoint add = CenterOf(editor->AddButton());
        const Blocks blocks = BlocksOf(editor);
        if (run.attached) {
            // Another program in the controller, so that only a written one passes.
            devices.Seed(location, layout::kBlockCount, {static_cast<uint8_t>(blocks.used + 5)});
        }

        QPointer<LumetProgramming> dialog;
        auto give = [&] {
            switch (c.input) {
                case Input::Escape:
                    WaitForFocus(static_cast<uint32_t>(dialog->winId()));
                    PressEscape();
                    break;
                case Input::CloseRequest:
                    hand.RequestClose(static_cast<uint32_t>(dialog->winId()));
                    break;
                case Input::ClickOnAdd:
                    ASSERT_FALSE(dialog->frameGeometry().contains(add)) << "Add is in sight";
                    ClickAt(add);
                    break;
            }
        };
        qvtest::AtFirstEvent<LumetProgramming> drawn(QEvent::Paint, [&] {
            dialog = form->findChild<LumetProgramming*>();
            WaitForFocus(static_cast<uint32_t>(dialog->winId()));
            if (!run.attached) {
                give();
            }
        });
        int progressGiven = -1;
        ActingClock midProgress(
            clock,
            [&] {
                return run.attached && dialog && dialog->ProgressBar()->value() >= 50 &&
                       dialog->Status()->text() == QStringLiteral("Programming, please wait...");
            },
            [&] {
                progressGiven = dialog->ProgressBar()->value();
                give();
            });
        QTest::mouseClick(editor->ProgramButton(), Qt::LeftButton);
        ASSERT_TRUE(drawn.Ran());
        if (run.attached) {
            EXPECT_TRUE(midProgress.Acted());
            EXPECT_LT(progressGiven, 100) << "given while the run was under way";
        }
        TakeQueuedEvents();
        DeleteLaterNow();

        if (dialog.isNull()) {
            ADD_FAILURE() << "the window stays";
            form.reset();
            DeleteLaterNow();
            continue;
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->Status()->text(), QString::fromLatin1(run.outcome));
        EXPECT_TRUE(dialog->OKButton()->isEnabled());
        EXPECT_EQ(track->GetTrackCount(), segments) << "nothing added";
        EXPECT_FALSE(editor->historyObject()->SaveDirty());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(prompts.Shown().empty());
        if (run.attached) {
            EXPECT_EQ(dialog->SegmentsUsedLabel()->text(), QString::number(blocks.used));
            const qvtest::Bytes memory = devices.Memory(location);
            ASSERT_EQ(memory.size(), layout::kMemorySize);
            EXPECT_EQ(memory[layout::kBlockCount], blocks.used);
            const auto first = memory.begin() + layout::kTopFirstBlocks;
            EXPECT_EQ(std::vector<uint8_t>(first, first + 6), blocks.topFirst);
            const auto bottom = memory.begin() + layout::kBottomFirstBlocks;
            EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 6), blocks.bottomFirst);
        }

        // The same input after the run is carried out.
        give();
        TakeQueuedEvents();
        DeleteLaterNow();
        if (c.input == Input::ClickOnAdd) {
            EXPECT_EQ(track->GetTrackCount(), segments + 1);
            dialog->close();
            DeleteLaterNow();
        } else {
            EXPECT_TRUE(dialog.isNull()) << "closed after the run";
        }
        form.reset();
        DeleteLaterNow();
    }
}

TEST_F(BusyWaitInput, InputDuringAProgrammingRunWithNoControllerIsDropped) {
    GiveInputDuring(kNoController);
}

TEST_F(BusyWaitInput, InputDuringAPacedProgrammingRunThatCompletesIsDropped) {
    GiveInputDuring(kPacedToCompletion);
}

}  // namespace
}  // namespace frametest
