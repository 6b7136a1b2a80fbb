#pragma once

// The PWM editor, hosted in a test window or its device commands alone, driving the link through the
// real libQVLib.so over a simulated Wyndle in libd2xxsim.so, on the test harness's simulated program:
// the simulated devices, and the program's services with prompts scripted and the debug lines
// recorded.

#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/history/history.h"
#include "app/link/qv_comm_link.h"
#include "app/link/qv_interface.h"
#include "app/pwm_editor/tests/wyndle_programs.h"
#include "app/pwm_editor/wyndle_control.h"
#include "app/qvlib/qvlib.h"
#include "platform/clock/ms_clock.h"
#include "platform/d2xxsim/d2xxsim_client.h"
#include "platform/d2xxsim/wyndle_client.h"
#include "platform/d2xxsim/wyndle_device.h"
#include "tools/testsupport/app_services.h"
#include "tools/testsupport/simulated_devices.h"
#include "tools/testsupport/simulated_program.h"
#include "tools/testsupport/test_support.h"

namespace pwmtest {

// A packet the controller received.
using Request = qvtest::DevicePacket;

// A packet on channel with payload, as the link raises it.
inline QVPacket Packet(int32_t channel, const Bytes& payload) {
    QVPacket packet;
    packet.SetChannel(channel);
    for (uint8_t b : payload) {
        packet.buffer().Append(b);
    }
    return packet;
}

// After a download of program 0 whose second block timed out: that block, coming late, and replies of
// every kind the host may still hand on.
inline std::vector<Request> LateReplies() {
    return {{51, {0, 128, 0, 1, 2, 3}}, {50, {0, 44, 1}}, {55, {1}}, {52, {}}, {54, {}}};
}

// A fault of the simulated Wyndle's reply, named for the trace.
struct ReplyFault {
    const char* what;
    int32_t kind;
};

// The settings reply lost, or empty: either way the settings are not read.
inline std::vector<ReplyFault> UnreadableSettings() {
    return {{"lost", D2XXSIM_WYNDLE_DROP}, {"empty", D2XXSIM_WYNDLE_SHORT}};
}

// Records what a label showed each time it was painted.
class PaintLog : public QObject {
  public:
    explicit PaintLog(QLabel* label) : label_(label) { label->installEventFilter(this); }
    const std::vector<QString>& texts() const { return texts_; }
    // Whether the hourglass was showing at each paint.
    const std::vector<bool>& hourglass() const { return hourglass_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            texts_.push_back(label_->text());
            hourglass_.push_back(PromptService::Current().Hourglass());
        }
        return false;
    }

  private:
    QLabel* label_;
    std::vector<QString> texts_;
    std::vector<bool> hourglass_;
};

// A simulated Wyndle plugged in and found by the link, on the test harness's simulated program.
class WyndleFixture : public ::testing::Test, protected qvtest::SimulatedProgram {
  protected:
    // The waits of most tests run on a clock that moves a millisecond at every reading, so a time-out
    // is reached after a fixed number of steps, however slow the machine.
    static constexpr uint32_t kStartTime = 0xFFFF0000u;

    WyndleFixture() : SimulatedProgram(kStartTime) {}

    void SetUp() override {
        app_.clock.SetAutoAdvance(1);
        app_.ApplySwitches(QString(), true);
        app_.CaptureDebugLines();
        Plug("wyndle");
    }

    void TearDown() override {
        QVLib::CloseDevice();
        Plug("");
    }

    void Plug(const std::string& kinds) { qvtest::PlugChips(devices, kinds, location, lines); }

    void SeedProgram(int program, const Bytes& samples) {
        pwmtest::SeedProgram(devices, location, program, samples);
    }

    // What the controller holds as program p.
    Bytes DeviceProgram(int program) { return pwmtest::DeviceProgram(devices, location, program); }

    // Every packet the device received, in order, exit requests included.
    std::vector<Request> DeviceLog() { return devices.Log(location); }

    // The requests on the editor's channels (128 and up, the link's exit requests left out).
    std::vector<Request> EditorRequests() {
        std::vector<Request> requests;
        for (const Request& r : DeviceLog()) {
            if (r.channel >= 128 && r.channel != 127) {
                requests.push_back(r);
            }
        }
        return requests;
    }

    // The link was given up: not maintained, not ready, and the device left its negotiated state.
    void ExpectLinkGivenUp() {
        QVCommLink& link = QVComm::CommLink();
        EXPECT_FALSE(link.MaintainConnection());
        EXPECT_FALSE(link.ready());
        if (location != 0 && !devices.Locations().empty()) {
            EXPECT_EQ(devices.Line(location).negotiated, 0);
            const std::vector<Request> log = DeviceLog();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), (Request{127, {}})) << "the last packet is an exit request";
        }
    }

    // The messages shown, and that each was the program's error box.
    std::vector<QString> Errors() {
        std::vector<QString> texts;
        for (const ShownPrompt& shown : prompts.Shown()) {
            if (shown.kind == ShownPrompt::Kind::Message) {
                EXPECT_EQ(shown.message.title, QStringLiteral("Error"));
                EXPECT_EQ(shown.message.icon, PromptIcon::Critical);
                texts.push_back(shown.message.text);
            }
        }
        return texts;
    }

    bool HasLine(const QString& line) const { return app_.HasLine(line); }

    d2xxsim::WyndleClient& wyndle() { return wyndle_; }

  private:
    // The Wyndle's own fault call, bound once devices has pointed QVLIB_D2XX at the simulator.
    d2xxsim::WyndleClient wyndle_;

  protected:
    uint32_t location = 0;
};

// The editor hosted in a test window over the simulated Wyndle.
class EditorFixture : public WyndleFixture {
  protected:
    void SetUp() override {
        WyndleFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(320, 300);
        editor = new WyndleControl(host.get());
        // What the interface object does for the hosted editor: every packet the link raises goes to it.
        QObject::connect(&QVComm::CommLink(), &QVCommLink::PacketReceived, editor,
                         [this](QVPacket& packet) { editor->ProcessPacket(packet); });
        // The host window the changer gives is a window of its own, so its use is seen.
        formWindow = std::make_unique<QWidget>();
        changer = new QVInterfaceChanger(formWindow.get());
        QObject::connect(
            changer, &QVInterfaceChanger::FormNeeded, formWindow.get(),
            [this](QWidget*& rootForm) { rootForm = formWindow.get(); }, Qt::DirectConnection);
        EXPECT_TRUE(editor->SetInterfaceChanger(changer));
        host->show();
        // Labels repaint at once only in a window that is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    void TearDown() override {
        host.reset();
        formWindow.reset();
        WyndleFixture::TearDown();
    }

    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<QWidget> host;
    std::unique_ptr<QWidget> formWindow;
    QVInterfaceChanger* changer = nullptr;
    QPointer<WyndleControl> editor;
};

}  // namespace pwmtest
