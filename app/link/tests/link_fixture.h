#pragma once

// A link under test: the real libQVLib.so over the simulated chips of libd2xxsim.so, a manual clock,
// the debug switch on and every debug line and link event recorded.

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/core/branding.h"
#include "app/core/qv_debug.h"
#include "app/core/scripted_prompt_service.h"
#include "app/core/startup_switches.h"
#include "app/link/qv_comm_link.h"
#include "app/qvlib/qvlib.h"
#include "platform/clock/ms_clock.h"
#include "platform/d2xxsim/d2xxsim_client.h"
#include "tools/testsupport/test_support.h"

using Lines = std::vector<QString>;

class LinkFixture : public ::testing::Test {
  protected:
    // Just below the 32-bit wrap, so the waits of most tests cross it.
    static constexpr uint32_t kStartTime = 0xFFFFF000u;

    LinkFixture()
        : noChips_("D2XXSIM_DEVICES", ""), clock(kStartTime), useClock_(clock), usePrompts_(prompts) {}

    void SetUp() override {
        sim.reset();
        QVDebug::SetDebugger(&debugger);
        QObject::connect(&debugger, &QVDebugger::WritingLine,
                         [this](const QString& s) { lines.push_back(s); });
    }

    void TearDown() override {
        link_.reset();
        QVLib::CloseDevice();
        sim.reset();
        QVDebug::SetDebugger(nullptr);
        Startup::ApplySwitches({});
    }

    // The link of a program started with this command line.
    template <typename Link = QVCommLink>
    Link& MakeLink(const QString& commandLine = QString()) {
        Startup::CommandLine parsed = Startup::ParseCommandLine(commandLine);
        parsed.debug = true;
        Startup::ApplySwitches(parsed);
        auto made = std::make_unique<Link>();
        Link* link = made.get();
        link_ = std::move(made);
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
        link_->Update();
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
        return Branding::BrandIsMaker() ? QStringLiteral("Tavrel.WyndleControl")
                                        : QStringLiteral("Tavrel.LumetControl");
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
        for (int32_t i = 0; i < sim.request_count(location); ++i) {
            int32_t channel = -1;
            if (sim.request_get(location, i, &channel, nullptr, 0) == 0 && channel == 127) {
                ++count;
            }
        }
        return count;
    }

    // Attaches the edition's chip and negotiates with it; returns its location.
    uint32_t NegotiatedChip() {
        const uint32_t location = sim.attach(EditionChip().c_str(), 0);
        QVCommLink& link = *link_;
        Step();
        link.SetMaintainConnection(true);
        Step();
        EXPECT_TRUE(link.ready());
        lines.clear();
        events.clear();
        return location;
    }

    QVCommLink& link() { return *link_; }

    qvtest::ScopedEnv noChips_;
    d2xxsim::Client sim;
    qvclock::ManualClock clock;
    qvclock::ScopedClock useClock_;
    ScriptedPromptService prompts;
    ScopedPromptService usePrompts_;
    QVDebugger debugger;
    Lines lines;
    std::vector<QString> events;

  private:
    std::unique_ptr<QVCommLink> link_;
};
