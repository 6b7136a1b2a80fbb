// Writes a program of 106 blocks (the controller's limit) into the simulated Lumet over the line
// paced at 19200 baud (11 bits a byte) with the lighting editor's "Program" command, and prints the
// time against the line's limit: every byte that crossed the line, both ways, at 1745 bytes a second.
//
// "programming" runs from the link being ready to the last reply (the requests and their replies);
// "command" is the whole command, with connecting and letting the connection go, whose waits are
// the link's own (hellos, the spacing of exit requests).
//
// Run it from the build's bin folder: bin/lumet_programming_bench (a few seconds).

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/core/qv_debug.h"
#include "app/core/startup_switches.h"
#include "app/lighting_editor/programmer/lumet_device_commands.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/link/qv_comm_link.h"
#include "bench/simulated_line.h"
#include "tools/testsupport/scripted_prompt_service.h"
#include "tools/testsupport/simulated_devices.h"

namespace {

using benchline::Bytes;
using benchline::FrameSize;
using benchline::GreetingBytes;
using benchline::kLineBytesPerSecond;
using benchline::Report;
using Clock = std::chrono::steady_clock;

const Bytes kIdentification{1, 1, 1, 0, 3};

struct WireBytes {
    double programming = 0;  // the programmer's requests and their replies
    double command = 0;      // everything, connecting and releasing included
    size_t requests = 0;
};

// The bytes that crossed the line: every request frame and the reply it drew ([kind, 1, checksum]
// on channel 20 for the programmer's, the acknowledgement for an exit request), the hello bursts with
// their echoes, and the identifications.
WireBytes Count(const qvtest::SimulatedDevices& devices, uint32_t location, const d2xxsim_line& before) {
    const d2xxsim_line after = devices.Line(location);
    WireBytes bytes;
    uint32_t replies = 0;
    for (const qvtest::DevicePacket& r : devices.Log(location)) {
        const double request = static_cast<double>(FrameSize(static_cast<uint8_t>(r.channel), r.payload));
        bytes.command += request;
        if (r.channel == 148) {
            uint32_t checksum = 0;
            for (uint8_t b : r.payload) {
                checksum += b;
            }
            const double reply =
                static_cast<double>(FrameSize(20, {r.payload[0], 1, static_cast<uint8_t>(checksum % 256)}));
            bytes.programming += request + reply;
            bytes.command += reply;
            ++bytes.requests;
            ++replies;
        } else if (r.channel == 127) {
            bytes.command += static_cast<double>(FrameSize(126, {}));
            ++replies;
        }
    }
    bytes.command += GreetingBytes(before, after, replies, kIdentification);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    ScriptedPromptService prompts;
    ScopedPromptService usePrompts(prompts);
    // The link's "Ready." marks the start of the requests.
    Startup::CommandLine debug;
    debug.debug = true;
    Startup::ApplySwitches(debug);
    QVDebugger debugger;
    QVDebug::SetDebugger(&debugger);
    Clock::time_point ready{};
    Clock::time_point lastReply{};
    QObject::connect(&debugger, &QVDebugger::WritingLine, [&](const QString& line) {
        if (line == QStringLiteral("Ready.")) {
            ready = Clock::now();
        }
    });

    qvtest::SimulatedDevices devices;
    const uint32_t location = devices.Plug("lumet", "", true).at(0);

    // Five tracks of 18 segments, one of 10 and six empty ones: 106 blocks.
    LumetProgramTracks tracks;
    for (size_t n = 0; n < 6; ++n) {
        const size_t count = n < 5 ? 18 : 10;
        for (size_t i = 0; i < count; ++i) {
            tracks[2 * n].push_back({0.01 * static_cast<double>(1 + (n * 37 + i * 11) % 250),
                                     static_cast<int32_t>((n * 13 + i * 7) % 101)});
        }
    }
    const LumetChannelValues tripPoints{50, 40, 60, 30, 70, 20};
    const LumetChannelValues hysteresis{2, 3, 4, 5, 6, 7};
    const LumetChannelValues maxCurrents{255, 200, 150, 100, 50, 10};
    const LumetChannelValues noSignalTracks{0, 1, 0, 1, 0, 1};
    const LumetChannelValues turnOffPoints{0, 5, 10, 15, 20, 25};

    QWidget form;
    form.show();
    LumetDeviceCommands commands;
    QVCommLink& link = QVComm::CommLink();
    QObject::connect(&link, &QVCommLink::PacketReceived, &commands, [&](QVPacket& packet) {
        if (packet.Channel() == 20) {
            lastReply = Clock::now();
        }
        commands.ProcessPacket(packet);
    });
    for (int step = 0; step < 5 && !link.IsConnected(); ++step) {
        link.Update();
    }

    devices.ClearLog(location);
    const d2xxsim_line before = devices.Line(location);
    const auto start = Clock::now();
    commands.ProgramController(&form, tracks, tripPoints, hysteresis, maxCurrents, noSignalTracks,
                               turnOffPoints);
    const std::chrono::duration<double> command = Clock::now() - start;
    const std::chrono::duration<double> programming = lastReply - ready;
    const WireBytes bytes = Count(devices, location, before);

    auto* window = form.findChild<LumetProgramming*>();
    const QString outcome = window ? window->Status()->text() : QStringLiteral("(no window)");
    std::printf(
        "Lumet programming of 106 blocks in %zu requests at 19200 baud, 11 bits a byte (%.1f bytes/s)\n",
        bytes.requests, kLineBytesPerSecond);
    Report("programming", programming.count(), bytes.programming);
    Report("command", command.count(), bytes.command);
    std::printf("outcome: %s\n", outcome.toUtf8().constData());
    QVDebug::SetDebugger(nullptr);
    if (outcome != QStringLiteral("Programming complete.")) {
        std::printf("the programming did not complete as expected\n");
        return 1;
    }
    return 0;
}
