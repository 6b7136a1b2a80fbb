#pragma once

// A link under test: the real libQVLib.so over the simulated chips of libd2xxsim.so, on the test
// harness (the simulated devices, and the program's services: a manual clock, the debug switch on,
// every debug line recorded), with every link event recorded too.

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/core/branding.h"
#include "app/core/editor_class_names.h"
#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"
#include "tools/testsupport/simulated_program.h"

using Lines = std::vector<QString>;

class LinkFixture : public ::testing::Test, protected qvtest::SimulatedProgram {
  protected:
    // Just below the 32-bit wrap, so the waits of most tests cross it.
    static constexpr uint32_t kStartTime = 0xFFFFF000u;

    LinkFixture() : SimulatedProgram(kStartTime) {}

    void SetUp() override {
        devices.Plug("");
        app_.CaptureDebugLines();
    }

    void TearDown() override { ReleaseDevices(); }

    // The link of a program started with this command line (and "-debug").
    template <typename Link = QVCommLink>
    Link& MakeLink(const QString& commandLine = QString()) {
        app_.ApplySwitches(commandLine, true);
        Link* link = &app_.MakeLink<Link>();
        QObject::connect(link, &QVCommLink::ClassChanged, [this, link] {
            events.push_back(
                QStringLiteral("ClassChanged ") + link->Class() +
                (QVLib::IsDeviceOpen() ? QStringLiteral(" (open)") : QStringLiteral(" (closed)")));
        });
        QObject::connect(link, &QVCommLink::ReadyStateChanged, [this, link] {
            events.push_back(QStringLiteral("ReadyStateChanged ") +
                             (link->ready() ? QStringLiteral("true") : QStringLiteral("false")));
        });
        QObject::connect(link, &QVCommLink::PacketReceived, [this](QVPacket& packet) {
            events.push_back(QStringLiteral("PacketReceived ") + QString::number(packet.Channel()) +
                             QStringLiteral(" [") + packet.buffer().ToString() + QStringLiteral("]"));
        });
        return *link;
    }

    // One step of the link; the debug lines it wrote.
    Lines Step() {
        lines.clear();
        app_.link().Update();
        return lines;
    }

    // Moves the clock, then steps.
    Lines StepAfter(uint32_t ms) {
        clock.Advance(ms);
        return Step();
    }

    // The chip kind that this edition opens and negotiates with, and one it passes over.
    static std::string EditionChip() { return Branding::BrandIsMaker() ? "lumet" : "wyndle"; }
    static std::string ForeignChip() { return Branding::BrandIsMaker() ? "wyndle" : "lumet"; }
    static QString ForeignClass() {
        return Branding::BrandIsMaker() ? EditorClass::kWyndle : EditorClass::kLumet;
    }

    // The five lines written for a listed chip.
    Lines CandidateLines(int index, uint32_t location) {
        const d2xxsim_eeprom eeprom = sim.Eeprom(location);
        return {QStringLiteral("  Candidate device %1:").arg(index),
                QStringLiteral("    Description: ") + QString::fromLatin1(eeprom.description),
                QStringLiteral("    Manufacturer: ") + QString::fromLatin1(eeprom.manufacturer),
                QStringLiteral("    Manufacturer ID: ") + QString::fromLatin1(eeprom.manufacturerId),
                QStringLiteral("    Serial Number: ") + QString::fromLatin1(eeprom.serialNumber)};
    }

    // The exit requests (empty packets on channel 127) the device received.
    int ExitRequests(uint32_t location) {
        int count = 0;
        for (const qvtest::DevicePacket& packet : devices.Log(location)) {
            if (packet == qvtest::DevicePacket{127, {}}) {
                ++count;
            }
        }
        return count;
    }

    // Attaches the edition's chip and negotiates with it; returns its location.
    uint32_t NegotiatedChip() {
        const uint32_t location = sim.attach(EditionChip().c_str(), 0);
        QVCommLink& link = app_.link();
        Step();
        link.SetMaintainConnection(true);
        Step();
        EXPECT_TRUE(link.ready());
        lines.clear();
        events.clear();
        return location;
    }

    QVCommLink& link() { return app_.link(); }

    std::vector<QString> events;
};
