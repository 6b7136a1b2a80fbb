#pragma once

// The programmer under test: the real libQVLib.so over a simulated Lumet (or no device) in
// libd2xxsim.so, on the test harness's simulated program (a manual clock, the debug switch on), with
// every debug line and programmer event recorded.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/qv_debug.h"
#include "app/core/startup_switches.h"
#include "app/lighting_editor/programmer/lumet_programmer.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"
#include "tools/testsupport/simulated_devices.h"
#include "tools/testsupport/simulated_program.h"
#include "tools/testsupport/test_support.h"

namespace lumettest {

using qvtest::Bytes;
using Events = std::vector<std::string>;
using Request = qvtest::DevicePacket;

// A request on the programmer's channel: [kind][data].
inline Request ProgrammerRequest(uint8_t kind, Bytes data) {
    data.insert(data.begin(), kind);
    return {LumetProgrammer::kRequestChannel, data};
}

// The checksum the controller returns for a request: its kind and data bytes summed modulo 256.
inline uint8_t ChecksumOf(const Request& request) {
    uint32_t sum = 0;
    for (uint8_t byte : request.payload) {
        sum += byte;
    }
    return static_cast<uint8_t>(sum % 256);
}

// One segment per track: 0.50 s, 0.51 s, ... at 10 %, 15 %, ...
inline LumetProgramTracks OneSegmentPerTrack() {
    LumetProgramTracks tracks;
    for (size_t n = 0; n < tracks.size(); ++n) {
        tracks[n].push_back({0.5 + 0.01 * static_cast<double>(n), static_cast<int32_t>(10 + 5 * n)});
    }
    return tracks;
}

// The channel settings of the tests: channel c has its own values so a mix-up shows.
struct Settings {
    LumetChannelValues tripPoints{50, 40, 60, 30, 70, 0};
    LumetChannelValues hysteresis{2, 100, 5, 10, 1, 3};
    LumetChannelValues maxCurrents{100, 255, 200, 150, 10, 50};
    LumetChannelValues noSignalTracks{0, 1, 0, 1, 0, 1};
    LumetChannelValues turnOffPoints{0, 1, 2, 50, 99, 100};
};

// The percent code as the controller defines it: p * 255 / 100, rounded down.
inline uint8_t Percent(int32_t p) {
    return static_cast<uint8_t>(p * 255 / 100);
}

// What the controller is to hold for a program: per block its time in hundredths and its brightness
// scaled to the channel's maximum current; per channel its first top and bottom blocks and its
// settings' codes.
struct Expected {
    Bytes times, brightness, topFirst, bottomFirst, noSignal, hysteresis, turnOff, trips;
    std::vector<Bytes> trackBlocks;  // per track, its [index, time, brightness] triples

    Expected(const LumetProgramTracks& tracks, const Settings& s) {
        for (size_t n = 0; n < tracks.size(); ++n) {
            const size_t c = n / 2;
            (n % 2 == 0 ? topFirst : bottomFirst).push_back(static_cast<uint8_t>(times.size()));
            Bytes triples;
            auto block = [&](uint8_t time, uint8_t bright) {
                triples.insert(triples.end(), {static_cast<uint8_t>(times.size()), time, bright});
                times.push_back(time);
                brightness.push_back(bright);
            };
            if (tracks[n].empty()) {
                block(100, 0);
            }
            for (const LumetProgramSegment& segment : tracks[n]) {
                block(static_cast<uint8_t>(std::lround(segment.time * 100)),
                      static_cast<uint8_t>(s.maxCurrents[c] * segment.brightness / 100));
            }
            trackBlocks.push_back(triples);
        }
        for (size_t c = 0; c < 6; ++c) {
            const uint8_t trip = Percent(s.tripPoints[c]);
            noSignal.push_back(s.noSignalTracks[c] == 0 ? 1 : 0);
            hysteresis.push_back(
                std::min({Percent(s.hysteresis[c]), trip, static_cast<uint8_t>(255 - trip)}));
            turnOff.push_back(Percent(s.turnOffPoints[c]));
            trips.push_back(trip);
        }
    }

    // The requests in order, each track's blocks in requests of at most 18 triples.
    std::vector<Request> Requests() const {
        std::vector<Request> requests{ProgrammerRequest(6, {255})};
        for (const Bytes& triples : trackBlocks) {
            for (size_t at = 0; at < triples.size(); at += 54) {
                const size_t end = std::min(triples.size(), at + 54);
                requests.push_back(ProgrammerRequest(5, Bytes(triples.begin() + static_cast<long>(at),
                                                              triples.begin() + static_cast<long>(end))));
            }
        }
        Bytes topAndCount = topFirst;
        topAndCount.push_back(static_cast<uint8_t>(times.size()));
        requests.push_back(ProgrammerRequest(3, topAndCount));
        requests.push_back(ProgrammerRequest(4, bottomFirst));
        requests.push_back(ProgrammerRequest(7, noSignal));
        requests.push_back(ProgrammerRequest(2, hysteresis));
        requests.push_back(ProgrammerRequest(8, turnOff));
        requests.push_back(ProgrammerRequest(1, trips));
        requests.push_back(ProgrammerRequest(6, {64}));
        return requests;
    }
};

class ProgrammerFixture : public ::testing::Test, protected qvtest::SimulatedProgram {
  protected:
    // Just below the 32-bit wrap, so the time-outs of the tests cross it.
    static constexpr uint32_t kStartTime = 0xFFFFF000u;

    ProgrammerFixture() : SimulatedProgram(kStartTime) {}

    void SetUp() override {
        // Connecting waits on the clock: every reading moves it a millisecond.
        clock.SetAutoAdvance(1);
        app_.ApplySwitches(QString(), true);
        app_.CaptureDebugLines();
        form = std::make_unique<QWidget>();
        form->resize(400, 300);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Plug(initialChips);
    }

    void TearDown() override {
        QVComm::CommLink().SetMaintainConnection(false);
        form.reset();
        QVLib::CloseDevice();
        Plug("");
    }

    void Plug(const std::string& kinds, const std::string& stateFolder = "") {
        qvtest::PlugChips(devices, kinds, location, lines, stateFolder);
    }

    // Records the programmer's events in order; DebugPrint texts go to debugTexts.
    void Watch(LumetProgrammer& programmer) {
        auto record = [this](std::string event) { return [this, event] { events.push_back(event); }; };
        QObject::connect(&programmer, &LumetProgrammer::Connected, record("Connected"));
        QObject::connect(&programmer, &LumetProgrammer::ConnectionFailed, record("ConnectionFailed"));
        QObject::connect(&programmer, &LumetProgrammer::DebugPrint,
                         [this](const QString& text) { debugTexts += text; });
        QObject::connect(&programmer, &LumetProgrammer::ProgrammingComplete, record("ProgrammingComplete"));
        QObject::connect(&programmer, &LumetProgrammer::ProgrammingFailed, record("ProgrammingFailed"));
        QObject::connect(&programmer, &LumetProgrammer::ProgrammingFailedDueToCodeSpace,
                         [this](int32_t used, int32_t limit) {
                             events.push_back("ProgrammingFailedDueToCodeSpace " + std::to_string(used) +
                                              " " + std::to_string(limit));
                         });
        QObject::connect(
            &programmer, &LumetProgrammer::ProgrammingStarted, [this](int32_t used, int32_t limit) {
                events.push_back("ProgrammingStarted " + std::to_string(used) + " " + std::to_string(limit));
            });
        QObject::connect(&programmer, &LumetProgrammer::ProgressChanged, record("ProgressChanged"));
    }

    // Every packet the device received, in order, exit requests included.
    std::vector<Request> DeviceLog() {
        return location != 0 ? devices.Log(location) : std::vector<Request>{};
    }

    // The requests on the programmer's channel, in order.
    std::vector<Request> ProgrammerRequests() {
        std::vector<Request> requests;
        for (const Request& r : DeviceLog()) {
            if (r.channel == LumetProgrammer::kRequestChannel) {
                requests.push_back(r);
            }
        }
        return requests;
    }

    // The link was given up: not maintained, and the device left its negotiated state.
    void ExpectLinkReleased() {
        QVCommLink& link = QVComm::CommLink();
        EXPECT_FALSE(link.MaintainConnection());
        EXPECT_FALSE(link.ready());
        if (location != 0) {
            EXPECT_EQ(devices.Line(location).negotiated, 0);
        }
    }

    bool HasLine(const QString& line) const { return app_.HasLine(line); }

    QVDebugger& debugger = app_.debugger;
    Events events;
    QString debugTexts;
    std::unique_ptr<QWidget> form;
    uint32_t location = 0;
    Settings settings;
    // The chips plugged in at the start: one Lumet unless a test class says otherwise.
    std::string initialChips = "lumet";
};

}  // namespace lumettest
