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
#include <functional>
#include <thread>

#include "app/core/prompt_service.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/shell/tests/busy_hand.h"
#include "app/shell/tests/lumet_window_fixture.h"
#include "platform/d2xxsim/lumet_device.h"
#include "tools/testsupport/first_event.h"

namespace frametest {
namespace {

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
};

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

// With no controller the run connects for a while and fails: the input given meanwhile does not
// close its window or add a segment, and "Unable to connect to the Lumet." stays until dismissed.
TEST_F(BusyWaitInput, InputDuringAProgrammingRunWithNoControllerIsDropped) {
    clock.SetAutoAdvance(1);
    for (const InputCase& c : kInputs) {
        SCOPED_TRACE(c.name);
        ShowWindow();
        LumetControl* editor = Editor();
        ASSERT_NE(editor, nullptr);
        editor->Tracks()->SetSelectedIndex(1);
        LumetTrack* track = editor->Channel(1, false);
        const int32_t segments = track->GetTrackCount();
        const QPoint add = CenterOf(editor->AddButton());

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
            give();
        });
        QTest::mouseClick(editor->ProgramButton(), Qt::LeftButton);
        ASSERT_TRUE(drawn.Ran());
        TakeQueuedEvents();
        DeleteLaterNow();

        if (dialog.isNull()) {
            ADD_FAILURE() << "the window stays";
            form.reset();
            DeleteLaterNow();
            continue;
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->Status()->text(), QStringLiteral("Unable to connect to the Lumet."));
        EXPECT_TRUE(dialog->OKButton()->isEnabled());
        EXPECT_EQ(track->GetTrackCount(), segments) << "nothing added";
        EXPECT_FALSE(editor->historyObject()->SaveDirty());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(prompts.Shown().empty());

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

}  // namespace
}  // namespace frametest
