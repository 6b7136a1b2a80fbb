/*
 * Keeps one Channel record per channel in channels_, reached from 1 through At, and drives each
 * through a small state machine. UpdateState picks the track from the slider, the two switches and
 * the channel's points. SetTime then wraps the channel's time and reads the brightness from the
 * selected track. Settings and switches re-evaluate through SetSetting, SetSwitch and
 * UpdateStates, and Update advances every channel by the frame timer's step. Initialize must run
 * first: before it there are no channels, no timer and no track collection, so Update does nothing
 * and SelectedTrack is null.
 */
#include "app/lighting_editor/simulator/lumet_simulator.h"

#include <algorithm>

#include "app/core/qv_debug.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"

LumetSimulator::LumetSimulator(QObject* parent) : QObject(parent) {}

LumetSimulator::~LumetSimulator() = default;

int32_t LumetSimulator::brightness(int32_t channel) const {
    return Exists(channel) ? At(channel).brightness : 0;
}

void LumetSimulator::SetBrightness(int32_t channel, int32_t value) {
    if (!Exists(channel) || At(channel).brightness == value) {
        return;
    }
    At(channel).brightness = value;
    emit BrightnessChanged(channel);
}

QVRgbValue LumetSimulator::Colorization(int32_t channel) const {
    QVRgbValue colour;
    colour.FromColor(LightColor(channel));
    return colour.Attenuate(brightness(channel));
}

int32_t LumetSimulator::hysteresis(int32_t channel) const {
    return Exists(channel) ? At(channel).hysteresis : 0;
}

void LumetSimulator::SetHysteresis(int32_t channel, int32_t value) {
    SetSetting(channel, &Channel::hysteresis, value);
}

int32_t LumetSimulator::LightColor(int32_t channel) const {
    return Exists(channel) ? At(channel).lightColor : 0;
}

void LumetSimulator::SetLightColor(int32_t channel, int32_t value) {
    SetSetting(channel, &Channel::lightColor, value);
}

int32_t LumetSimulator::NoSignalTrack(int32_t channel) const {
    return Exists(channel) ? At(channel).noSignalTrack : 0;
}

void LumetSimulator::SetNoSignalTrack(int32_t channel, int32_t track) {
    SetSetting(channel, &Channel::noSignalTrack, track);
}

int32_t LumetSimulator::TurnOffPoint(int32_t channel) const {
    return Exists(channel) ? At(channel).turnOffPoint : 0;
}

void LumetSimulator::SetTurnOffPoint(int32_t channel, int32_t value) {
    SetSetting(channel, &Channel::turnOffPoint, value);
}

int32_t LumetSimulator::TripPoint(int32_t channel) const {
    return Exists(channel) ? At(channel).tripPoint : 0;
}

void LumetSimulator::SetTripPoint(int32_t channel, int32_t value) {
    SetSetting(channel, &Channel::tripPoint, value);
}

int32_t LumetSimulator::ChannelState(int32_t channel) const {
    return Exists(channel) ? At(channel).state : kNotEvaluated;
}

LumetTrack* LumetSimulator::SelectedTrack(int32_t channel) const {
    if (!trackCollection_) {
        return nullptr;
    }
    switch (ChannelState(channel)) {
        case kTopTrack:
            // Channel 3, for example, plays track 5 on top and track 6 at the bottom.
            return trackCollection_->track(2 * channel - 1);
        case kBottomTrack:
            return trackCollection_->track(2 * channel);
        default:
            return nullptr;
    }
}

void LumetSimulator::SetSimulateHysteresis(bool value) {
    SetSwitch(simulateHysteresis_, value);
}

void LumetSimulator::SetSimulateLossOfSignal(bool value) {
    SetSwitch(simulateLossOfSignal_, value);
}

void LumetSimulator::SetSlider(int32_t value) {
    if (slider_ != value) {
        slider_ = value;
        UpdateStates();
    }
}

double LumetSimulator::time(int32_t channel) const {
    return Exists(channel) ? At(channel).time : 0;
}

void LumetSimulator::SetTime(int32_t channel, double value) {
    if (!Exists(channel)) {
        return;
    }
    // A channel with no track (dark or not evaluated) or with a zero-length track stays at time 0;
    // otherwise 7.5 s into a 3 s track becomes 1.5 s.
    const double limit = TimeLimit(channel);
    const double t = limit != 0 ? QVMath::FMod(value, limit) : 0;
    At(channel).time = t;

    // The brightness of the segment whose span [start, end) holds t; past the last end, the last one.
    int32_t b = 0;
    if (LumetTrack* track = SelectedTrack(channel)) {
        double end = 0.0;
        const int32_t count = track->GetTrackCount();
        // Segments count from 1; with lengths 2 and 3 and brightnesses 10 and 50, t = 2.5 passes
        // the first end at 2 and stops at the end 5 with 50. An empty track leaves 0.
        for (int32_t i = 1; i <= count; ++i) {
            const LumetTrackElement* segment = track->GetTrack(i);
            b = segment->brightness();
            end += segment->time();
            if (end > t) {
                break;
            }
        }
    }
    SetBrightness(channel, b);
}

double LumetSimulator::TimeLimit(int32_t channel) const {
    const LumetTrack* track = SelectedTrack(channel);
    return track ? static_cast<double>(track->TimeLimit()) : 0.0;
}

void LumetSimulator::Initialize(LumetScrollableTracks* trackCollection) {
    QVDebug::Assert(trackCollection != nullptr);
    // An odd track count leaves the last track without a channel: 7 tracks give 3 channels.
    channelCount_ = std::max(0, trackCollection->TrackCount() / 2);
    channels_.assign(static_cast<size_t>(channelCount_), Channel{});
    frameTimer_ = std::make_unique<QVFrameTimer>();
    // The collection is stored before UpdateStates, which needs it for SelectedTrack, and the
    // fresh channels start not evaluated, so each one takes its first target whatever the
    // hysteresis.
    trackCollection_ = trackCollection;
    UpdateStates();
    Reset();
    emit Ready();
}

void LumetSimulator::Update() {
    if (!frameTimer_) {
        return;
    }
    frameTimer_->Update();
    // The step is in milliseconds: a 40 ms step at a multiplier of 0.25 advances each channel by
    // 0.01 s.
    const double dt = frameTimer_->TimeStep() / 1000.0;
    for (int32_t channel = 1; channel <= channelCount_; ++channel) {
        SetTime(channel, time(channel) + motionMultiplier_ * dt);
    }
}

void LumetSimulator::Reset() {
    if (frameTimer_) {
        frameTimer_->Reset();
    }
    for (int32_t channel = 1; channel <= channelCount_; ++channel) {
        SetTime(channel, 0);
    }
}

void LumetSimulator::SetSetting(int32_t channel, int32_t Channel::*field, int32_t value) {
    if (!Exists(channel) || At(channel).*field == value) {
        return;
    }
    At(channel).*field = value;
    UpdateState(channel);
}

void LumetSimulator::SetSwitch(bool& field, bool value) {
    if (field != value) {
        field = value;
        UpdateStates();
    }
}

void LumetSimulator::UpdateState(int32_t channel) {
    Channel& c = At(channel);
    // With hysteresis off, h is 0 and the bands meet exactly at the two points.
    const int32_t h = simulateHysteresis_ ? c.hysteresis : 0;

    int32_t target;
    // Loss of signal ignores the slider and the points, and the hysteresis check below is skipped
    // for it.
    if (simulateLossOfSignal_) {
        target = c.noSignalTrack == 0 ? kTopTrack : kBottomTrack;
    } else if (slider_ < c.turnOffPoint) {
        target = kDark;
    } else if (slider_ < c.tripPoint) {
        target = kBottomTrack;
    } else {
        target = kTopTrack;
    }

    // Wide arithmetic: settings from a document can lie anywhere in 32 bits.
    const int64_t s = slider_;
    bool mayLeave = true;
    if (!simulateLossOfSignal_) {
        // A channel leaves its state only once the slider is h past the point it crossed: with
        // turnOff 20, trip 60 and h 5, a top channel stays on top at 57 and drops to the bottom
        // track at 54. A not evaluated channel may always leave.
        switch (c.state) {
            case kTopTrack:
                mayLeave = s < int64_t{c.tripPoint} - h;
                break;
            case kBottomTrack:
                mayLeave = s < int64_t{c.turnOffPoint} - h || s >= int64_t{c.tripPoint} + h;
                break;
            case kDark:
                mayLeave = s >= int64_t{c.turnOffPoint} + h;
                break;
            default:
                break;
        }
    }

    if (target != c.state && mayLeave) {
        c.state = target;
        // The time is zeroed and the signal goes out before SetTime, so listeners see the new
        // track at time 0, and the brightness then comes from the new track's first segment.
        c.time = 0;
        emit SelectedTrackChanged(channel);
        SetTime(channel, 0);
    }
}

void LumetSimulator::UpdateStates() {
    for (int32_t channel = 1; channel <= channelCount_; ++channel) {
        UpdateState(channel);
    }
}
