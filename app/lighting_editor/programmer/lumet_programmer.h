#pragma once

// Writes a whole lighting program and the per-channel settings into the Lumet.
//
// One programmer serves one programming run. BeginProgramming opens the window that follows the run
// (the "Program Lumet" dialog, through the opener its owner gave), connects, and turns the program into a
// queue of requests; from then on the editor polls: it keeps calling the link's Update and this Update, and
// hands every packet the link receives to ProcessPacket, until one of the four ending events
// (ConnectionFailed, ProgrammingComplete, ProgrammingFailed, ProgrammingFailedDueToCodeSpace) arrives.
// Requests go one at a time on channel 148 as [kind][data]; each is answered on channel 20 with
// [kind][status][checksum], and the programmer resends within a failure budget. A run during which the link
// stops being ready (the device unplugged or reset, so that the controller forgot what it had staged) fails.
// The programmer never deletes itself, and its owner must not delete it inside one of its calls (an ending
// event is raised from inside them).

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "app/link/qv_buffer.h"

class LumetScrollableTracks;
class QVPacket;
class QWidget;

// One segment as the programmer sends it: a time in seconds and a brightness in percent.
struct LumetProgramSegment {
    double time = 1.0;
    int32_t brightness = 0;
};

// The twelve tracks in the order they are written: channel 1 top, channel 1 bottom, channel 2 top, ...
using LumetProgramTracks = std::array<std::vector<LumetProgramSegment>, 12>;
// One value per channel; channel c at index c - 1.
using LumetChannelValues = std::array<int32_t, 6>;

class LumetProgrammer : public QObject {
    Q_OBJECT
  public:
    static constexpr int32_t kMaxBlocks = 106;
    static constexpr uint32_t kReplyWindowMs = 750;
    static constexpr int32_t kRequestChannel = 148;
    static constexpr int32_t kReplyChannel = 20;

    // Opens the window that follows a run for form; the programmer itself knows no window.
    using WindowOpener = std::function<void(QWidget* form, LumetProgrammer& programmer)>;

    explicit LumetProgrammer(WindowOpener openWindow = {}, QObject* parent = nullptr);
    ~LumetProgrammer() override;

    // form owns the dialog. The channel arrays hold the trip point, hysteresis and turn-off point in
    // percent, the maximum current (10 to 255) and the no-signal track (0 top, else bottom). The run
    // sends its own copies, taken before the window opens: the events taken while it is drawn may
    // change the editor's document, never what is sent.
    void BeginProgramming(QWidget* form, LumetProgramTracks tracks, LumetChannelValues tripPoints,
                          LumetChannelValues hysteresis, LumetChannelValues maxCurrents,
                          LumetChannelValues noSignalTracks, LumetChannelValues turnOffPoints);
    void ProcessPacket(const QVPacket& packet);
    // The time-out check; the editor's loop calls it between the link's steps.
    void Update();
    // 0 to 100.
    int32_t Progress() const;

    // The segments of the editor's tracks, in the order they are written.
    static LumetProgramTracks ReadTracks(const LumetScrollableTracks& tracks);

    // The codes the controller stores. Values are taken in single precision and truncated.
    static uint8_t PercentCode(int32_t percent);
    static uint8_t TimeCode(double seconds);
    static uint8_t BrightnessCode(int32_t brightness, int32_t maxCurrent);
    static uint8_t HysteresisCode(int32_t hysteresis, int32_t tripPoint);

  signals:
    void Connected();
    void ConnectionFailed();
    void DebugPrint(const QString& text);
    void ProgrammingComplete();
    void ProgrammingFailed();
    void ProgrammingFailedDueToCodeSpace(int32_t blocksUsed, int32_t maxBlocks);
    void ProgrammingStarted(int32_t blocksUsed, int32_t maxBlocks);
    void ProgressChanged();

  private:
    WindowOpener openWindow_;
    struct Request {
        QVBuffer data;
        uint8_t kind = 0;
        uint8_t checksum = 0;
    };

    void Enqueue(uint8_t kind, const QVBuffer& data);
    // Queues the segment blocks and the two tables of first blocks; returns the total block count.
    int32_t QueueSegments(const LumetProgramTracks& tracks, const LumetChannelValues& maxCurrents,
                          bool& fits);
    void QueueTrack(const std::vector<LumetProgramSegment>& track, int32_t& blockIndex, int32_t maxCurrent);
    void SendHead();
    void Retry(int32_t points);
    void Fail();
    void FailForCodeSpace(int32_t blocks);
    void Complete();
    void StopWatchingLink();

    std::deque<Request> queue_;
    int32_t FailurePoints = 0;
    uint32_t SentTime = 0;
    int32_t TotalRequests = 0;
    // How often the head went out. A reply to a head sent more than once may be followed by a late
    // reply to an earlier sending, so the next request waits until the reply window has passed.
    int32_t headSendings_ = 0;
    bool settling_ = false;
    uint32_t settleStart_ = 0;
    // The link's ready state is watched from the connection to the end of the run.
    QMetaObject::Connection linkWatch_;
    bool linkLost_ = false;
};
