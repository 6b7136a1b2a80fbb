// Input given during a download's busy wait is dropped, not carried out after it, nor taken by the
// message that follows the wait: Escape, a window manager's close request and a click on another
// button, given by a hand on the real keyboard and pointer while the program is busy. On an X server
// with a window manager only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/prompt_service.h"
#include "app/link/editor_factory.h"
#include "app/pwm_editor/tests/wyndle_programs.h"
#include "app/pwm_editor/wyndle_control.h"
#include "app/pwm_editor/wyndle_editor.h"
#include "app/shell/shell_screens.h"
#include "app/shell/tests/busy_hand.h"
#include "app/shell/tests/frame_fixture.h"
#include "platform/d2xxsim/d2xxsim_client.h"
#include "tools/testsupport/first_event.h"

namespace frametest {
namespace {

class BusyDownloadInput : public FrameTest, protected BusyHand {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "what the window system queues during a busy wait is the X server's";
        }
        MakeLink();
        RegisterShellScreens(factory_);
        RegisterWyndleEditor(factory_);
        ASSERT_TRUE(PrepareHand());
    }

    // The main window, active, stepped until it hosts the attached Wyndle's editor.
    MainForm& ShowWindow() {
        form = std::make_unique<MainForm>(factory_);
        form->UpdateTimer()->stop();
        form->Initialize(QString());
        ShowActive(*form);
        for (int i = 0; i < 10 && !(qobject_cast<WyndleControl*>(form->UI()) && link().IsConnected()); ++i) {
            Step();
            DeleteLaterNow();
        }
        return *form;
    }

    EditorFactory factory_;
};

// A download whose second block never comes: the input given during the transfer reaches neither the
// main window, nor the other program's Download, nor the "Download timed out." message that follows
// it; the message stays until the user answers it.
// Every message box shown: its text, once every event queued for the program before it showed is
// taken, whether it was still open then, and whether Escape, given then, answered it.
class Messages : public QObject {
  public:
    struct Shown {
        QString text;
        bool stayed = false;
        bool escapeAnswered = false;
    };
    std::vector<Shown> shown;

    explicit Messages(std::function<void(QMessageBox*)> answer) : answer_(std::move(answer)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~Messages() override { QApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                QTimer::singleShot(0, box, [this, box] { answer_(box); });
            }
        }
        return false;
    }

  private:
    std::function<void(QMessageBox*)> answer_;
};

// A download of program 1, whole or losing its third block: the input given during the transfer
// (Escape, the window manager's close request for the main window, a click on program 2's Download)
// closes nothing and downloads nothing more; "Download timed out." stays until the user answers it.
TEST_F(BusyDownloadInput, InputDuringADownloadIsDroppedAndDoesNotAnswerItsMessage) {
    clock.SetAutoAdvance(1);
    const uint32_t location = sim.attach("wyndle", 0);
    QtPromptService real;
    const ScopedPromptService installed(real);
    struct Case {
        const char* name;
        bool lost;  // the third block's reply is lost
        std::vector<QString> messages;
        const char* programLength;
    };
    const Case cases[] = {
        {"a whole download", false, {}, "10.00 seconds"},
        {"a download that times out", true, {QStringLiteral("Download timed out.")}, "5.12 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainForm& window = ShowWindow();
        auto* editor = qobject_cast<WyndleControl*>(window.UI());
        ASSERT_NE(editor, nullptr) << window.UI()->metaObject()->className();
        // Program 1 holds 500 samples, four blocks; the second shows progress.
        pwmtest::SeedProgram(devices, location, 0, pwmtest::MixedSamples(500));
        if (c.lost) {
            devices.FaultReply(location, 51, 3, D2XXSIM_REPLY_DROP);
        }
        devices.ClearLog(location);
        auto* progress = editor->findChild<QLabel*>(QStringLiteral("ProgramProgress_0"));
        auto* secondLength = editor->findChild<QLabel*>(QStringLiteral("ProgramInfo_1"));
        ASSERT_NE(progress, nullptr);
        ASSERT_NE(secondLength, nullptr);
        const QString secondBefore = secondLength->text();
        const QPoint otherDownload = CenterOf(editor->DownloadButton(1));

        ActingClock during(
            clock, [&] { return PromptService::Current().Hourglass() && !progress->text().isEmpty(); },
            [&] {
                WaitForFocus(static_cast<uint32_t>(window.winId()));
                PressEscape();
                hand.RequestClose(static_cast<uint32_t>(window.winId()));
                ClickAt(otherDownload);
            });
        Messages messages([this, &messages](QMessageBox* box) {
            TakeQueuedEvents();
            Messages::Shown shown{box->text(), box->isVisible(), false};
            WaitForFocus(static_cast<uint32_t>(box->winId()));
            PressEscape();
            TakeQueuedEvents();
            shown.escapeAnswered = !box->isVisible();
            if (box->isVisible()) {
                box->reject();
            }
            messages.shown.push_back(shown);
        });
        QTest::mouseClick(editor->DownloadButton(0), Qt::LeftButton);
        ASSERT_TRUE(during.Acted());
        TakeQueuedEvents();
        DeleteLaterNow();

        std::vector<QString> texts;
        for (const Messages::Shown& shown : messages.shown) {
            texts.push_back(shown.text);
            EXPECT_TRUE(shown.stayed) << "the message stays";
            EXPECT_TRUE(shown.escapeAnswered) << "Escape given after the wait answers it";
        }
        EXPECT_EQ(texts, c.messages);
        ASSERT_TRUE(form);
        EXPECT_TRUE(window.isVisible()) << "the main window was not closed";
        EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("ProgramInfo_0"))->text(),
                  QString::fromLatin1(c.programLength));
        EXPECT_EQ(secondLength->text(), secondBefore);
        for (const qvtest::DevicePacket& packet : devices.Log(location)) {
            EXPECT_FALSE(packet.channel == 178 && packet.payload == qvtest::Bytes{1})
                << "program 2 was not downloaded";
        }
        form.reset();
        DeleteLaterNow();
    }
}

}  // namespace
}  // namespace frametest
