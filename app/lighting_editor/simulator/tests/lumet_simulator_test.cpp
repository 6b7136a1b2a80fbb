// The simulator model over real tracks, with the clock stepped by hand.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "app/history/history.h"
#include "app/lighting_editor/simulator/lumet_simulator.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"
#include "platform/clock/ms_clock.h"

namespace {

constexpr int32_t kDark = LumetSimulator::kDark;
constexpr int32_t kTop = LumetSimulator::kTopTrack;
constexpr int32_t kBottom = LumetSimulator::kBottomTrack;

class SimulatorModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tracks.Initialize(&history);
        tracks.SetTrackCount(4);
        QObject::connect(&model, &LumetSimulator::SelectedTrackChanged,
                         [this](int32_t c) { events.push_back("track " + std::to_string(c)); });
        QObject::connect(&model, &LumetSimulator::BrightnessChanged, [this](int32_t c) {
            events.push_back("brightness " + std::to_string(c) + "=" + std::to_string(model.brightness(c)));
        });
        QObject::connect(&model, &LumetSimulator::Ready, [this] { events.push_back("ready"); });
        // Tracks that tell which one plays: channel c's top track at 10c %, its bottom track at 10c + 5 %.
        for (int32_t c = 1; c <= 2; ++c) {
            tracks.track(2 * c - 1)->AddTrack(1.0, 10 * c);
            tracks.track(2 * c)->AddTrack(1.0, 10 * c + 5);
        }
        model.Initialize(&tracks);
    }

    // Sets the channel's switching points (in an order that passes through no other state).
    void Configure(int32_t channel, int32_t turnOff, int32_t trip, int32_t hysteresis) {
        model.SetHysteresis(channel, hysteresis);
        model.SetTurnOffPoint(channel, turnOff);
        model.SetTripPoint(channel, trip);
    }

    // The state at each stick position along the way.
    std::vector<int32_t> Sweep(int32_t from, int32_t to, int32_t channel = 1) {
        std::vector<int32_t> states;
        const int32_t step = from <= to ? 1 : -1;
        for (int32_t s = from;; s += step) {
            model.SetSlider(s);
            states.push_back(model.ChannelState(channel));
            if (s == to) {
                break;
            }
        }
        return states;
    }

    static std::vector<int32_t> Expected(std::initializer_list<std::pair<int32_t, int32_t>> runs) {
        std::vector<int32_t> states;
        for (const auto& [count, state] : runs) {
            states.insert(states.end(), static_cast<size_t>(count), state);
        }
        return states;
    }

    qvclock::ManualClock clock{5000};
    qvclock::ScopedClock scopedClock{clock};
    History history;
    LumetScrollableTracks tracks;
    LumetSimulator model;
    std::vector<std::string> events;
};

TEST_F(SimulatorModelTest, InitializeEvaluatesEveryChannelRestartsAndIsReady) {
    EXPECT_EQ(model.ChannelCount(), 2);
    // Every setting is 0, so every channel plays its top track.
    EXPECT_EQ(events, (std::vector<std::string>{"track 1", "brightness 1=10", "track 2", "brightness 2=20",
                                                "ready"}));
    EXPECT_EQ(model.SelectedTrack(1), tracks.track(1));
    EXPECT_EQ(model.TimeLimit(2), 1.0);

    // A second Initialize forgets the settings.
    model.SetTripPoint(1, 50);
    model.SetLightColor(1, 0xFF);
    tracks.SetTrackCount(5);
    model.Initialize(&tracks);
    EXPECT_EQ(model.ChannelCount(), 2);
    EXPECT_EQ(model.TripPoint(1), 0);
    EXPECT_EQ(model.LightColor(1), 0);
    EXPECT_EQ(model.ChannelState(1), kTop);
}

TEST_F(SimulatorModelTest, HysteresisDelaysEverySwitchOnTheWayUpAndDown) {
    model.SetSimulateHysteresis(true);
    Configure(1, 20, 50, 10);
    model.SetSlider(1);
    // Up from 0: dark until 30, the bottom track until 60, then the top track.
    EXPECT_EQ(Sweep(0, 100), Expected({{30, kDark}, {30, kBottom}, {41, kTop}}));
    // Down from 100: the top track down to 40, the bottom track down to 10, then dark.
    EXPECT_EQ(Sweep(100, 0), Expected({{61, kTop}, {30, kBottom}, {10, kDark}}));
}

TEST_F(SimulatorModelTest, WithoutHysteresisTheStatesChangeExactlyAtTheirPoints) {
    Configure(1, 20, 50, 10);
    model.SetSlider(1);
    EXPECT_EQ(Sweep(0, 100), Expected({{20, kDark}, {30, kBottom}, {51, kTop}}));
    EXPECT_EQ(Sweep(100, 0), Expected({{51, kTop}, {30, kBottom}, {20, kDark}}));
    model.SetSlider(50);
    EXPECT_EQ(model.brightness(1), 10);
    model.SetSlider(20);
    EXPECT_EQ(model.brightness(1), 15);
    model.SetSlider(19);
    EXPECT_EQ(model.brightness(1), 0);
    EXPECT_EQ(model.SelectedTrack(1), nullptr);
    EXPECT_EQ(model.TimeLimit(1), 0.0);
}

TEST_F(SimulatorModelTest, ATurnOffPointAboveTheTripPointNeverPlaysTheBottomTrack) {
    Configure(1, 60, 40, 0);
    model.SetSlider(100);
    EXPECT_EQ(Sweep(100, 0), Expected({{61, kTop}, {40, kDark}}));
    EXPECT_EQ(Sweep(0, 100), Expected({{60, kDark}, {41, kTop}}));
}

TEST_F(SimulatorModelTest, LossOfSignalSwitchesAtOnceAndBackWithHysteresisApplied) {
    model.SetSimulateHysteresis(true);
    Configure(1, 20, 50, 10);
    Configure(2, 20, 50, 10);
    model.SetNoSignalTrack(2, 1);
    model.SetSlider(35);
    ASSERT_EQ(model.ChannelState(1), kBottom);
    ASSERT_EQ(model.ChannelState(2), kBottom);

    model.SetSimulateLossOfSignal(true);
    EXPECT_EQ(model.ChannelState(1), kTop);
    EXPECT_EQ(model.ChannelState(2), kBottom);
    EXPECT_EQ(model.brightness(1), 10);
    // The stick plays no part while the signal is lost.
    model.SetSlider(0);
    EXPECT_EQ(model.ChannelState(1), kTop);
    model.SetNoSignalTrack(1, 5);
    EXPECT_EQ(model.ChannelState(1), kBottom);
    model.SetNoSignalTrack(1, 0);

    // Back with the stick at 45: the top track may not be left above 40, the bottom track stays.
    model.SetSlider(45);
    model.SetSimulateLossOfSignal(false);
    EXPECT_EQ(model.ChannelState(1), kTop);
    EXPECT_EQ(model.ChannelState(2), kBottom);
}

TEST_F(SimulatorModelTest, TheClockRunsThroughTheSegmentsAndWrapsAtTheTrackLength) {
    LumetTrack* track = tracks.track(1);
    track->RemoveTrack(1);
    track->AddTrack(0.5, 10);
    track->AddTrack(0.25, 20);
    track->AddTrack(1.25, 30);
    model.Reset();
    ASSERT_EQ(model.TimeLimit(1), 2.0);

    struct Step {
        uint32_t ms;
        double time;
        int32_t brightness;
    };
    // A time on a segment boundary belongs to the later segment; the length itself wraps to 0.
    const Step steps[] = {{250, 0.25, 10}, {250, 0.5, 20},  {250, 0.75, 30}, {1000, 1.75, 30},
                          {250, 0.0, 10},  {2500, 0.5, 20}, {0, 0.5, 20}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        clock.Advance(s.ms);
        model.Update();
        EXPECT_EQ(model.time(1), s.time);
        EXPECT_EQ(model.brightness(1), s.brightness);
    }

    // Reset restarts every channel and the frame timer.
    clock.Advance(400);
    model.Reset();
    EXPECT_EQ(model.time(1), 0.0);
    model.Update();
    EXPECT_EQ(model.time(1), 0.0);

    // Edits to the track show on the next frame.
    track->GetTrack(1)->SetBrightness(77);
    clock.Advance(100);
    model.Update();
    EXPECT_EQ(model.brightness(1), 77);
}

TEST_F(SimulatorModelTest, SlowMotionRunsAtAQuarterOfTheSpeed) {
    model.SetMotionMultiplier(0.25);
    clock.Advance(2000);
    model.Update();
    EXPECT_EQ(model.time(1), 0.5);
    EXPECT_EQ(model.time(2), 0.5);
}

TEST_F(SimulatorModelTest, ADarkChannelOrAnEmptyTrackStaysAtZero) {
    tracks.track(3)->RemoveTrack(1);
    model.SetTripPoint(1, 100);
    model.SetTurnOffPoint(1, 100);
    ASSERT_EQ(model.ChannelState(1), kDark);
    model.Reset();
    clock.Advance(700);
    model.Update();
    for (int32_t c = 1; c <= 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(model.time(c), 0.0);
        EXPECT_EQ(model.brightness(c), 0);
    }
}

TEST_F(SimulatorModelTest, EventsComeOnlyOnChangesAndTheTrackBeforeItsBrightness) {
    events.clear();
    model.SetTripPoint(1, 0);
    model.SetSlider(0);
    model.SetSimulateHysteresis(false);
    model.SetBrightness(2, 20);
    model.SetLightColor(1, 0);
    EXPECT_TRUE(events.empty());

    // A change of state restarts the time at 0 and names the track before the new brightness.
    clock.Advance(300);
    model.Update();
    ASSERT_EQ(model.time(1), 0.3);
    model.SetTripPoint(1, 50);
    EXPECT_EQ(events, (std::vector<std::string>{"track 1", "brightness 1=15"}));
    EXPECT_EQ(model.time(1), 0.0);
    // A setting that changes no state raises nothing and keeps the time running.
    events.clear();
    model.SetHysteresis(1, 3);
    model.SetLightColor(1, 0xFFFFFF);
    EXPECT_TRUE(events.empty());
    // A new state whose track has the same brightness names only the track.
    tracks.track(1)->GetTrack(1)->SetBrightness(15);
    model.SetTripPoint(1, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"track 1"}));
}

TEST_F(SimulatorModelTest, TheColourDrawnIsTheLightColourDimmedByTheBrightness) {
    struct Case {
        int32_t colour;
        int32_t brightness;
        uint32_t drawn;
    };
    const Case cases[] = {{0xFFFFFF, 50, 0x7F7F7F},
                          {0xFFFFFF, 100, 0xFFFFFF},
                          {0x0000FF, 40, 0x000066},
                          {0xFFFFFF, 1, 0x020202},
                          {0xFFFFFF, 0, 0}};
    for (const Case& c : cases) {
        model.SetLightColor(1, c.colour);
        model.SetBrightness(1, c.brightness);
        EXPECT_EQ(model.Colorization(1).value(), c.drawn) << c.brightness;
    }
}

TEST_F(SimulatorModelTest, ChannelsThatDoNotExistReadZeroAndIgnoreSettings) {
    events.clear();
    for (const int32_t channel : {0, 3, -1}) {
        model.SetTripPoint(channel, 5);
        model.SetBrightness(channel, 5);
        model.SetTime(channel, 1);
        EXPECT_EQ(model.TripPoint(channel), 0);
        EXPECT_EQ(model.brightness(channel), 0);
        EXPECT_EQ(model.SelectedTrack(channel), nullptr);
    }
    EXPECT_TRUE(events.empty());
}

}  // namespace
