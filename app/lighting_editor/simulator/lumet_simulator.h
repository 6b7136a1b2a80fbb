#pragma once

// The lighting controller as the editor models it for one stick position: per channel it decides
// which of the channel's two tracks plays (or none), runs the channel's time through that track,
// wrapping at the track's length, and reports every brightness change.
//
// Channel c owns tracks 2c-1 (top) and 2c (bottom) of the track view given to Initialize. The model
// only reads the tracks, afresh on every frame, so edits show on the next frame. Every signal is
// raised synchronously from inside the call that causes it. Channel numbers run from 1 to
// ChannelCount(); others read as 0 and are ignored when set.

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/qv_utilities.h"
#include "app/lighting_editor/tracks/qv_rgb_value.h"

class LumetScrollableTracks;
class LumetTrack;

class LumetSimulator : public QObject {
    Q_OBJECT
  public:
    // The state of a channel's state machine.
    enum State : int32_t { kNotEvaluated = 0, kTopTrack = 1, kBottomTrack = 2, kDark = 3 };

    explicit LumetSimulator(QObject* parent = nullptr);
    ~LumetSimulator() override;

    int32_t brightness(int32_t channel) const;
    // Raises BrightnessChanged only when the value changes.
    void SetBrightness(int32_t channel, int32_t value);
    int32_t ChannelCount() const { return channelCount_; }
    // The light colour scaled by the brightness: the colour drawn for the light now.
    QVRgbValue Colorization(int32_t channel) const;

    // The channel settings; setting one to a new value re-evaluates the channel's state.
    int32_t hysteresis(int32_t channel) const;
    void SetHysteresis(int32_t channel, int32_t value);
    int32_t LightColor(int32_t channel) const;
    void SetLightColor(int32_t channel, int32_t value);
    // 0 plays the top track on loss of signal, anything else the bottom track.
    int32_t NoSignalTrack(int32_t channel) const;
    void SetNoSignalTrack(int32_t channel, int32_t track);
    int32_t TurnOffPoint(int32_t channel) const;
    void SetTurnOffPoint(int32_t channel, int32_t value);
    int32_t TripPoint(int32_t channel) const;
    void SetTripPoint(int32_t channel, int32_t value);
    int32_t ChannelState(int32_t channel) const;

    double MotionMultiplier() const { return motionMultiplier_; }
    void SetMotionMultiplier(double value) { motionMultiplier_ = value; }

    // The track that plays now; null for a dark or not yet evaluated channel.
    LumetTrack* SelectedTrack(int32_t channel) const;

    // Changing one of these re-evaluates every channel.
    bool SimulateHysteresis() const { return simulateHysteresis_; }
    void SetSimulateHysteresis(bool value);
    bool SimulateLossOfSignal() const { return simulateLossOfSignal_; }
    void SetSimulateLossOfSignal(bool value);
    // The stick position in percent.
    int32_t Slider() const { return slider_; }
    void SetSlider(int32_t value);

    // Seconds into the playing track; setting it wraps at the track's length and recomputes the
    // brightness. value must not be negative.
    double time(int32_t channel) const;
    void SetTime(int32_t channel, double value);
    // The length of the playing track in seconds; 0 when none plays.
    double TimeLimit(int32_t channel) const;

    LumetScrollableTracks* TrackCollection() const { return trackCollection_; }

    // Takes half the tracks' count as channels, every setting 0, then evaluates every channel,
    // restarts the times and raises Ready. May run again: it forgets every channel setting.
    void Initialize(LumetScrollableTracks* trackCollection);
    // Advances every channel by one frame: the frame timer's step times the motion multiplier.
    void Update();
    // Restarts the frame timer and every channel at time 0.
    void Reset();

  signals:
    void BrightnessChanged(int32_t channel);
    void Ready();
    void SelectedTrackChanged(int32_t channel);

  private:
    struct Channel {
        int32_t brightness = 0;
        double time = 0;
        int32_t hysteresis = 0;
        int32_t turnOffPoint = 0;
        int32_t tripPoint = 0;
        int32_t lightColor = 0;
        int32_t noSignalTrack = 0;
        int32_t state = kNotEvaluated;
    };

    bool Exists(int32_t channel) const { return channel >= 1 && channel <= channelCount_; }
    Channel& At(int32_t channel) { return channels_[static_cast<size_t>(channel - 1)]; }
    const Channel& At(int32_t channel) const { return channels_[static_cast<size_t>(channel - 1)]; }
    // Stores value into the channel's field and re-evaluates the channel when it changes.
    void SetSetting(int32_t channel, int32_t Channel::*field, int32_t value);
    void SetSwitch(bool& field, bool value);
    void UpdateState(int32_t channel);
    void UpdateStates();

    int32_t channelCount_ = 0;
    std::vector<Channel> channels_;
    int32_t slider_ = 0;
    bool simulateHysteresis_ = false;
    bool simulateLossOfSignal_ = false;
    double motionMultiplier_ = 1.0;
    LumetScrollableTracks* trackCollection_ = nullptr;
    std::unique_ptr<QVFrameTimer> frameTimer_;
};
