// The PWM editor as the program hosts it: the real main window over the real libQVLib.so and a
// simulated Wyndle, from download to upload and the receiver number.

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>

#include "app/core/scripted_prompt_service.h"
#include "app/core/startup_switches.h"
#include "app/history/history.h"
#include "app/link/editor_factory.h"
#include "app/link/qv_comm_link.h"
#include "app/pwm_editor/wyndle_control.h"
#include "app/pwm_editor/wyndle_controller_configuration.h"
#include "app/pwm_editor/wyndle_editor.h"
#include "app/qvlib/qvlib.h"
#include "app/shell/main_form.h"
#include "app/shell/registry_key.h"
#include "app/shell/shell_screens.h"
#include "platform/clock/ms_clock.h"
#include "platform/d2xxsim/d2xxsim_client.h"
#include "platform/d2xxsim/wyndle_device.h"
#include "tools/testsupport/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace layout = d2xxsim::wyndle;

// The program's data is read by 1-based index, from 1 up to Length() inclusive.
Bytes Samples(const QVBuffer& program) {
    Bytes samples;
    for (int32_t i = 1; i <= program.Length(); ++i) {
        samples.push_back(program.data(i));
    }
    return samples;
}

// The pattern is deterministic, and two seeds give different bytes. Seed 1 gives 1, 14, 27, and so
// on, all taken modulo 251.
Bytes Pattern(size_t n, int seed) {
    Bytes samples(n);
    for (size_t i = 0; i < n; ++i) {
        samples[i] = static_cast<uint8_t>((i * 13 + static_cast<size_t>(seed)) % 251);
    }
    return samples;
}

class PwmInMainWindow : public ::testing::Test {
  protected:
    // The member initializers point the XDG directories into a temporary home and select the
    // simulated chip before anything reads those variables. The simulator client is created only
    // after the driver is switched to the simulated one.
    PwmInMainWindow()
        : config_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
          data_("XDG_DATA_HOME", (home_.path() / "data").string()),
          runtime_("XDG_RUNTIME_DIR", (home_.path() / "runtime").string()),
          chips_("D2XXSIM_DEVICES", "wyndle"),
          clock_(100000),
          useClock_(clock_),
          usePrompts_(prompts) {
        std::filesystem::create_directories(home_.path() / "runtime");
        // The runtime directory is made owner-only, with permissions 0700.
        std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all);
        qvtest::UseSimulatedDriver();
        sim_ = std::make_unique<d2xxsim::Client>();
    }

    void SetUp() override {
        clock_.SetAutoAdvance(1);
        // The simulator is reset for each case, and the location of chip 0 is read again after the
        // reset.
        sim().reset();
        location = sim().chip_location(0);
        QVRegistry::SelectUserHive();
        Startup::ApplySwitches({});
        // For the length of the case, link_ is installed as the link that the window and editors
        // use.
        useLink_ = std::make_unique<QVComm::ScopedCommLink>(link_);
        RegisterShellScreens(editors_);
        RegisterWyndleEditor(editors_);
    }

    // Order matters: the window is destroyed and its deferred deletions are flushed while the link
    // is still installed. Only then are the link, the device and the simulator released.
    void TearDown() override {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        useLink_.reset();
        QVLib::CloseDevice();
        sim().reset();
    }

    void Seed(int program, const Bytes& samples) {
        // The length is stored low byte first, so 300 samples are written as {44, 1}.
        const Bytes length{static_cast<uint8_t>(samples.size() % 256),
                           static_cast<uint8_t>(samples.size() / 256)};
        sim().memory_write(location, layout::LengthOffset(program), length.data(), 2);
        sim().memory_write(location, layout::SamplesOffset(program), samples.data(),
                           static_cast<uint32_t>(samples.size()));
    }

    Bytes DeviceProgram(int program) {
        Bytes length(2);
        sim().memory_read(location, layout::LengthOffset(program), length.data(), 2);
        // The stored length, low byte plus 256 times the high byte, decides how many sample bytes
        // are read back.
        Bytes samples(length[0] + 256u * length[1]);
        sim().memory_read(location, layout::SamplesOffset(program), samples.data(),
                          static_cast<uint32_t>(samples.size()));
        return samples;
    }

    // The window's 50 ms timer, stepped by hand.
    void Tick(int steps) {
        for (int i = 0; i < steps; ++i) {
            // Each step is one update of the link, which stands in for one tick of the window's
            // stopped 50 ms timer.
            link_.Update();
        }
    }

    d2xxsim::Client& sim() { return *sim_; }

    qvtest::TempDir home_;
    qvtest::ScopedEnv config_;
    qvtest::ScopedEnv data_;
    qvtest::ScopedEnv runtime_;
    qvtest::ScopedEnv chips_;
    qvclock::ManualClock clock_;
    qvclock::ScopedClock useClock_;
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts_;
    QVCommLink link_;
    std::unique_ptr<QVComm::ScopedCommLink> useLink_;
    EditorFactory editors_;
    std::unique_ptr<MainForm> form;
    uint32_t location = 0;

  private:
    std::unique_ptr<d2xxsim::Client> sim_;
};

TEST_F(PwmInMainWindow, DownloadSaveLoadUploadAndTheReceiverNumber) {
    const Bytes first = Pattern(300, 1);
    const Bytes second = Pattern(130, 7);
    Seed(0, first);
    Seed(1, second);
    const uint8_t receiver = 0;
    sim().memory_write(location, layout::kReceiverOffset, &receiver, 1);

    form = std::make_unique<MainForm>(editors_);
    // The timer is stopped so that only Tick drives the link and the case runs deterministically.
    form->UpdateTimer()->stop();
    form->Initialize(QString());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* editor = qobject_cast<WyndleControl*>(form->UI());
    ASSERT_NE(editor, nullptr) << "the link's class hosts the PWM editor";
    EXPECT_EQ(form->historyObject(), nullptr);
    ASSERT_EQ(form->OptionsItems().size(), 1u);
    EXPECT_EQ(form->OptionsItems()[0]->text(), QStringLiteral("Configure &Controller..."));
    // Three ticks let the link find and open the simulated Wyndle.
    Tick(3);
    ASSERT_TRUE(link_.IsConnected());

    // Download both programs, through the interface object's packet forwarding.
    QTest::mouseClick(editor->DownloadButton(0), Qt::LeftButton);
    QTest::mouseClick(editor->DownloadButton(1), Qt::LeftButton);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(Samples(editor->Program(0)), first);
    EXPECT_EQ(Samples(editor->Program(1)), second);
    // Program 2's 130 samples are shown as 2.60 seconds, which is 20 ms per sample.
    EXPECT_EQ(editor->ProgramInfo(1)->text(), QStringLiteral("2.60 seconds"));

    // Save them, then load them back the other way round.
    const QString one = QString::fromStdString((home_.path() / "one.Wyndle").string());
    const QString two = QString::fromStdString((home_.path() / "two.Wyndle").string());
    // Each file answer is queued just before the click whose dialog will consume it, and answers
    // are taken in order. Opening two first and one second swaps the programs.
    prompts.AnswerFile(FileAnswer{one});
    QTest::mouseClick(editor->SaveButton(0), Qt::LeftButton);
    prompts.AnswerFile(FileAnswer{two});
    QTest::mouseClick(editor->SaveButton(1), Qt::LeftButton);
    prompts.AnswerFile(FileAnswer{two});
    QTest::mouseClick(editor->OpenButton(0), Qt::LeftButton);
    prompts.AnswerFile(FileAnswer{one});
    QTest::mouseClick(editor->OpenButton(1), Qt::LeftButton);
    EXPECT_EQ(prompts.PendingAnswers(), 0u);
    EXPECT_EQ(Samples(editor->Program(0)), second);
    EXPECT_EQ(Samples(editor->Program(1)), first);
    EXPECT_EQ(editor->ProgramFrame(0)->title(), QStringLiteral("Program 1 - two.Wyndle"));

    // Upload both: the controller now holds them swapped.
    QTest::mouseClick(editor->UploadButton(0), Qt::LeftButton);
    QTest::mouseClick(editor->UploadButton(1), Qt::LeftButton);
    EXPECT_EQ(DeviceProgram(0), second);
    EXPECT_EQ(DeviceProgram(1), first);
    // Once the uploads finish, the link does not hold on to the device between commands.
    EXPECT_FALSE(link_.MaintainConnection()) << "the link is given up between commands";

    // The receiver number, from the Options menu; the dialog belongs to the main window.
    form->OptionsItems()[0]->trigger();
    WyndleControllerConfiguration* dialog = form->findChild<WyndleControllerConfiguration*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), form.get());
    EXPECT_TRUE(dialog->OptReceiver(0)->isChecked());
    QTest::mouseClick(dialog->OptReceiver(1), Qt::LeftButton);
    QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
    // 0xEE is preset so the check only passes if the read really overwrites it.
    uint8_t written = 0xEE;
    sim().memory_read(location, layout::kReceiverOffset, &written, 1);
    EXPECT_EQ(written, 1);
    // The four file dialogs are the only prompts shown. Neither the downloads, the uploads nor the
    // configuration dialog showed any message.
    EXPECT_TRUE(prompts.Shown().size() == 4u) << "only the four file dialogs were shown";
}

}  // namespace
