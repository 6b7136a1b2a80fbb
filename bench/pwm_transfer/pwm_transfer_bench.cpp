// Downloads and uploads a program of 65535 samples with the real PWM editor over the simulated line
// paced at 19200 baud (11 bits a byte), and prints each transfer's time against the line's limit:
// every byte that crossed the line, both ways, at 1745 bytes a second.
//
// The editor runs twice, each time in a process of its own: shown on Qt's offscreen platform, and
// shown in a window on a real X server, an Xvfb that the benchmark starts (skipped, with a note, when
// none can be started). Drawing costs differ between the two.
//
// Run it from the build's bin folder: bin/pwm_transfer_bench (about three minutes).

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/link/qv_comm_link.h"
#include "app/pwm_editor/tests/wyndle_programs.h"
#include "app/pwm_editor/wyndle_control.h"
#include "app/qvlib/qvlib.h"
#include "bench/own_display.h"
#include "bench/simulated_line.h"
#include "platform/d2xxsim/wyndle_device.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/simulated_devices.h"

namespace {

using benchline::Bytes;
using benchline::FrameSize;
using benchline::GreetingBytes;
using benchline::kLineBytesPerSecond;
using benchline::Report;
namespace layout = d2xxsim::wyndle;

const Bytes kIdentification{100, 1, 1, 0, 102};

// The bytes that crossed the line for the requests logged since the counters were taken: every
// request frame and the reply frame it drew (the device's answers are known from its memory), the
// hello bursts with their echoes, and the identifications.
double WireBytes(const qvtest::SimulatedDevices& devices, uint32_t location, const d2xxsim_line& before,
                 const Bytes& program) {
    const d2xxsim_line after = devices.Line(location);
    double bytes = 0;
    uint32_t replies = 0;
    for (const qvtest::DevicePacket& r : devices.Log(location)) {
        bytes += static_cast<double>(FrameSize(static_cast<uint8_t>(r.channel), r.payload));
        if (r.channel == 127) {
            bytes += static_cast<double>(FrameSize(126, {}));
            ++replies;
        } else if (r.channel == 178) {
            bytes +=
                static_cast<double>(FrameSize(50, {r.payload[0], static_cast<uint8_t>(program.size() % 256),
                                                   static_cast<uint8_t>(program.size() / 256)}));
            ++replies;
        } else if (r.channel == 179) {
            const size_t offset = r.payload[1] + 256u * r.payload[2];
            const size_t count = std::min<size_t>(r.payload[3], program.size() - offset);
            Bytes reply{r.payload[0], r.payload[1], r.payload[2]};
            reply.insert(reply.end(), program.begin() + static_cast<long>(offset),
                         program.begin() + static_cast<long>(offset + count));
            bytes += static_cast<double>(FrameSize(51, reply));
            ++replies;
        } else if (r.channel >= 180 && r.channel <= 184) {
            bytes += static_cast<double>(FrameSize(static_cast<uint8_t>(r.channel - 128), {}));
            ++replies;
        }
    }
    return bytes + GreetingBytes(before, after, replies, kIdentification);
}

}  // namespace

// The transfers, in this process, on the platform QT_QPA_PLATFORM names.
int RunTransfers(int argc, char** argv) {
    const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    setenv("QVLIB_D2XX", (bin / "libd2xxsim.so").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    ScriptedPromptService prompts;
    ScopedPromptService usePrompts(prompts);
    qvtest::SimulatedDevices devices;
    const uint32_t location = devices.Plug("wyndle", "", true).at(0);

    const Bytes program = pwmtest::MixedSamples(layout::kMaxSamples);
    pwmtest::SeedProgram(devices, location, 0, program);

    QWidget host;
    auto* editor = new WyndleControl(&host);
    QVCommLink& link = QVComm::CommLink();
    QObject::connect(&link, &QVCommLink::PacketReceived, editor,
                     [editor](QVPacket& packet) { editor->ProcessPacket(packet); });
    host.show();
    // A real display maps the window a little later; the transfers run in it once it is on screen.
    QElapsedTimer mapping;
    mapping.start();
    while (!(host.windowHandle() && host.windowHandle()->isExposed()) && mapping.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (int step = 0; step < 5 && !link.IsConnected(); ++step) {
        link.Update();
    }

    auto timed = [&](QPushButton* button) {
        devices.ClearLog(location);
        const d2xxsim_line before = devices.Line(location);
        const auto start = std::chrono::steady_clock::now();
        button->click();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return std::make_pair(elapsed.count(), WireBytes(devices, location, before, program));
    };

    const auto [downloadSeconds, downloadBytes] = timed(editor->DownloadButton(0));
    bool ok = editor->Program(0).Length() == static_cast<int32_t>(program.size());
    // Upload the downloaded program again, over a device program that was emptied first.
    pwmtest::SeedProgram(devices, location, 0, {});
    const auto [uploadSeconds, uploadBytes] = timed(editor->UploadButton(0));
    ok = ok && pwmtest::DeviceProgram(devices, location, 0) == program && prompts.Shown().empty();

    std::printf(
        "PWM transfer of %zu samples at 19200 baud, 11 bits a byte (%.1f bytes/s), editor shown on %s%s\n",
        program.size(), kLineBytesPerSecond, QApplication::platformName().toUtf8().constData(),
        host.windowHandle() && host.windowHandle()->isExposed() ? "" : " (window not exposed)");
    Report("download", downloadSeconds, downloadBytes);
    Report("upload", uploadSeconds, uploadBytes);
    Report("both", downloadSeconds + uploadSeconds, downloadBytes + uploadBytes);
    for (const QString& text : prompts.MessageTexts()) {
        std::printf("message: %s\n", text.toUtf8().constData());
    }
    if (!ok) {
        std::printf("the transfer did not complete as expected\n");
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (benchdisplay::IsSelfRun(argc, argv)) {
        return RunTransfers(argc, argv);
    }
    bool ok = benchdisplay::RunSelfOn("offscreen", std::string());
    std::printf("\n");
    const benchdisplay::XServer x("1280x1024x24");
    if (x.display().empty()) {
        std::printf("no X server (Xvfb) could be started: figures on the offscreen platform only\n");
    } else {
        ok = benchdisplay::RunSelfOn("xcb", x.display()) && ok;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
