/*
 * Turns a lighting program and six channels' settings into a queue of requests and drives them
 * through the comm link to the Lumet controller, one at a time. BeginProgramming opens the run's
 * window, connects, and queues a start request, the segment blocks, the two tables of first
 * blocks, four per-channel tables and an end request; then it sends the head. From then on,
 * ProcessPacket advances the queue on each accepted reply, and Update resends on time-out or ends
 * a settle wait. Bad or missing replies cost failure points; a lost link, a failed send, a
 * malformed reply or a spent budget fails the run. Completion and each failure leave the queue
 * empty, so later packets and updates do nothing.
 */
#include "app/lighting_editor/programmer/lumet_programmer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/editor_class_names.h"
#include "app/link/qv_comm_link.h"
#include "platform/clock/ms_clock.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A segment-block request carries at most 18 three-byte blocks (index, time code, brightness
// code), so 54 data bytes.
constexpr int32_t kTriplesPerRequest = 18;
// The failure budget. A bad reply costs 1 point and a time-out costs 50, so the fourth time-out in
// a row ends the run. Points return to 0 on each accepted reply.
constexpr int32_t kRetryLimit = 200;
constexpr int32_t kBadReplyPoints = 1;
constexpr int32_t kTimeOutPoints = 50;

// Each request's first byte; the reply echoes it back.
enum Kind : uint8_t {
    kTripPoints = 1,
    kHysteresis = 2,
    kTopTrackStarts = 3,
    kBottomTrackStarts = 4,
    kSegmentBlocks = 5,
    kStartOrEnd = 6,
    kNoSignalTracks = 7,
    kTurnOffPoints = 8,
};
constexpr uint8_t kStart = 255;
constexpr uint8_t kEnd = 64;

// The controller's codes are whole bytes: truncated toward zero, kept within a byte.
uint8_t Fix(float value) {
    return static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
}

}  // namespace

LumetProgrammer::LumetProgrammer(WindowOpener openWindow, QObject* parent)
    : QObject(parent), openWindow_(std::move(openWindow)) {}

LumetProgrammer::~LumetProgrammer() = default;

uint8_t LumetProgrammer::PercentCode(int32_t percent) {
    // Percent to byte: 50 gives 127.5, truncated to 127. The 0.0001 keeps a product that single
    // precision leaves just under a whole number, such as 100 × 2.55, from truncating to the
    // number below.
    return Fix(static_cast<float>(percent) * 2.55f + 0.0001f);
}

uint8_t LumetProgrammer::TimeCode(double seconds) {
    // Hundredths of a second: 1.5 s gives 150. Anything from 2.55 s up gives 255.
    return Fix(static_cast<float>(seconds) * 100.0f + 0.0001f);
}

uint8_t LumetProgrammer::BrightnessCode(int32_t brightness, int32_t maxCurrent) {
    // The percentage of the channel's maximum current: a current of 200 at 50% gives 100.
    return Fix(static_cast<float>(maxCurrent) * static_cast<float>(brightness) * 0.01f + 0.0001f);
}

uint8_t LumetProgrammer::HysteresisCode(int32_t hysteresis, int32_t tripPoint) {
    const uint8_t trip = PercentCode(tripPoint);
    // The hysteresis stays within the trip code's distance from either end of the byte range. For
    // a trip point of 80% (code 204) and a hysteresis of 30% (code 76), the result is min(76, 204,
    // 51) = 51.
    return std::min({PercentCode(hysteresis), trip, static_cast<uint8_t>(255 - trip)});
}

void LumetProgrammer::BeginProgramming(QWidget* form, LumetProgramTracks tracks,
                                       LumetChannelValues tripPoints, LumetChannelValues hysteresis,
                                       LumetChannelValues maxCurrents, LumetChannelValues noSignalTracks,
                                       LumetChannelValues turnOffPoints) {
    if (openWindow_) {
        openWindow_(form, *this);
    }

    QVCommLink& link = QVComm::CommLink();
    // On failure no link watch has been set up yet, and the queue stays empty.
    if (!link.Connect(EditorClass::kLumet)) {
        // A link that reached another product still maintains its connection: let it go, so the
        // device is not kept greeted after the run.
        if (link.MaintainConnection()) {
            link.DisconnectAndBlock(false);
        }
        emit ConnectionFailed();
        return;
    }
    // The controller forgets what it staged when it loses power or is reset, and what is sent while
    // the link is down is lost: the rest of the run would commit a program with holes. The link tells
    // by no longer being ready; the run then fails at its next step.
    linkLost_ = false;
    // Set before Connected is raised, so a drop during the rest of the setup is also caught.
    linkWatch_ = connect(&link, &QVCommLink::ReadyStateChanged, this, [this, &link] {
        if (!link.ready()) {
            linkLost_ = true;
        }
    });
    emit Connected();
    FailurePoints = 0;

    QVBuffer buffer;
    buffer.Append(kStart);
    Enqueue(kStartOrEnd, buffer);

    bool fits = true;
    // Nothing is sent until the whole program has been queued. An oversized program fails here
    // with the start request already queued; FailForCodeSpace discards it.
    const int32_t blocks = QueueSegments(tracks, maxCurrents, fits);
    if (!fits) {
        FailForCodeSpace(blocks);
        return;
    }

    // One request per kind, holding the six channels' codes in channel order.
    auto queueChannels = [this](uint8_t kind, auto code) {
        QVBuffer values;
        for (size_t c = 0; c < 6; ++c) {
            values.Append(code(c));
        }
        Enqueue(kind, values);
    };
    queueChannels(kNoSignalTracks,
                  [&](size_t c) { return static_cast<uint8_t>(noSignalTracks[c] == 0 ? 1 : 0); });
    queueChannels(kHysteresis, [&](size_t c) { return HysteresisCode(hysteresis[c], tripPoints[c]); });
    queueChannels(kTurnOffPoints, [&](size_t c) { return PercentCode(turnOffPoints[c]); });
    queueChannels(kTripPoints, [&](size_t c) { return PercentCode(tripPoints[c]); });
    buffer.Clear();
    buffer.Append(kEnd);
    Enqueue(kStartOrEnd, buffer);

    // Taken after everything is queued, so Progress measures the whole run.
    TotalRequests = static_cast<int32_t>(queue_.size());
    emit ProgrammingStarted(blocks, kMaxBlocks);
    emit DebugPrint(QStringLiteral("Starting...") + kCrLf);
    SendHead();
}

void LumetProgrammer::Enqueue(uint8_t kind, const QVBuffer& data) {
    Request request;
    request.data = data.Clone();
    request.kind = kind;
    uint8_t checksum = kind;
    // QVBuffer is indexed from 1. The sum wraps at 256: kind 6 with data [255] gives 261, stored
    // as 5.
    for (int32_t i = 1; i <= data.Length(); ++i) {
        checksum = static_cast<uint8_t>(checksum + data.data(i));
    }
    request.checksum = checksum;
    queue_.push_back(std::move(request));
}

int32_t LumetProgrammer::QueueSegments(const LumetProgramTracks& tracks,
                                       const LumetChannelValues& maxCurrents, bool& fits) {
    int32_t blockIndex = 0;
    QVBuffer topStarts;
    QVBuffer bottomStarts;
    fits = true;
    // Track 2c is channel c's top track and 2c + 1 its bottom track. Counting continues past the
    // limit so the failure can report the true total.
    for (size_t c = 0; c < 6; ++c) {
        if (fits) {
            topStarts.Append(static_cast<uint8_t>(blockIndex));
        }
        QueueTrack(tracks[2 * c], blockIndex, maxCurrents[c]);
        // Exactly kMaxBlocks blocks still fits. Once the limit is passed, neither table grows or
        // is queued.
        fits = fits && blockIndex <= kMaxBlocks;
        if (fits) {
            bottomStarts.Append(static_cast<uint8_t>(blockIndex));
        }
        QueueTrack(tracks[2 * c + 1], blockIndex, maxCurrents[c]);
        fits = fits && blockIndex <= kMaxBlocks;
    }
    if (fits) {
        // The top table ends with the total block count, so it holds seven entries to the bottom
        // table's six. With two segments per track, tops start at 0, 4, …, 20, then 24; bottoms
        // start at 2, 6, …, 22.
        topStarts.Append(static_cast<uint8_t>(blockIndex));
        Enqueue(kTopTrackStarts, topStarts);
        Enqueue(kBottomTrackStarts, bottomStarts);
    }
    return blockIndex;
}

void LumetProgrammer::QueueTrack(const std::vector<LumetProgramSegment>& track, int32_t& blockIndex,
                                 int32_t maxCurrent) {
    QVBuffer buffer;
    if (track.empty()) {
        // An empty track still takes one block: a second at brightness 0.
        if (blockIndex < kMaxBlocks) {
            buffer.Append(static_cast<uint8_t>(blockIndex));
            buffer.Append(100);
            buffer.Append(0);
            Enqueue(kSegmentBlocks, buffer);
        }
        ++blockIndex;
        return;
    }
    for (size_t i = 0; i < track.size(); ++i) {
        if (blockIndex < kMaxBlocks) {
            buffer.Append(static_cast<uint8_t>(blockIndex));
            buffer.Append(TimeCode(track[i].time));
            buffer.Append(BrightnessCode(track[i].brightness, maxCurrent));
        }
        ++blockIndex;
        // A track's blocks are flushed every 18 and at its end, and they never share a request
        // with another track. Forty segments make requests of 18, 18 and 4.
        if (buffer.Length() >= 3 * kTriplesPerRequest || (i + 1 == track.size() && buffer.Length() > 0)) {
            Enqueue(kSegmentBlocks, buffer);
            buffer.Clear();
        }
    }
}

void LumetProgrammer::SendHead() {
    if (linkLost_) {
        Fail();
        return;
    }
    // An empty queue is how the run ends after the last accepted reply.
    if (queue_.empty()) {
        Complete();
        return;
    }
    const Request& head = queue_.front();
    QVPacket packet;
    packet.SetChannel(kRequestChannel);
    packet.buffer().Append(head.kind);
    // The checksum is not sent; it is only compared with the one the reply returns.
    packet.buffer().AppendBuffer(head.data);
    if (packet.Send()) {
        SentTime = qvclock::Now();
        ++headSendings_;
    } else {
        Fail();
    }
}

void LumetProgrammer::ProcessPacket(const QVPacket& packet) {
    // Replies outside a run, including those after it ends, are ignored.
    if (packet.Channel() != kReplyChannel || queue_.empty()) {
        return;
    }
    if (linkLost_) {
        Fail();
        return;
    }
    // A reply arriving while settling may answer an earlier sending of the previous head, so it is
    // dropped.
    if (settling_) {
        emit DebugPrint(QStringLiteral("Late reply discarded.") + kCrLf);
        return;
    }
    const QVBuffer& reply = packet.buffer();
    // A short reply or a wrong kind fails the run at once; a checksum mismatch or a zero status is
    // retried.
    if (reply.Length() < 3) {
        Fail();
        return;
    }
    const uint8_t kind = reply.data(1);
    const uint8_t status = reply.data(2);
    const uint8_t checksum = reply.data(3);
    const Request& head = queue_.front();
    if (kind != head.kind) {
        emit DebugPrint(QStringLiteral("FAILURE! Wrong kind.") + kCrLf);
        Fail();
        return;
    }
    if (checksum != head.checksum) {
        emit DebugPrint(QStringLiteral("FAILURE! Invalid data: expected ") + QString::number(head.checksum) +
                        QStringLiteral(", not ") + QString::number(checksum) + QStringLiteral(".") + kCrLf);
        Retry(kBadReplyPoints);
        return;
    }
    if (status == 0) {
        emit DebugPrint(QStringLiteral("ERROR! Explicit failure to set.") + kCrLf);
        Retry(kBadReplyPoints);
        return;
    }
    FailurePoints = 0;
    const bool sentAgain = headSendings_ > 1;
    queue_.pop_front();
    headSendings_ = 0;
    emit ProgressChanged();
    // When the head had gone out more than once, the next request waits a full reply window (ended
    // in Update). When the queue is now empty, SendHead completes the run immediately.
    if (sentAgain && !queue_.empty()) {
        settling_ = true;
        settleStart_ = qvclock::Now();
        return;
    }
    SendHead();
}

void LumetProgrammer::Update() {
    if (queue_.empty()) {
        return;
    }
    if (linkLost_) {
        Fail();
        return;
    }
    const uint32_t now = qvclock::Now();
    if (settling_) {
        if (qvclock::Elapsed(settleStart_, now) > kReplyWindowMs) {
            settling_ = false;
            SendHead();
        }
        return;
    }
    // Measured from the latest sending, since each resend through SendHead restamps SentTime.
    if (qvclock::Elapsed(SentTime, now) > kReplyWindowMs) {
        emit DebugPrint(QStringLiteral("ERROR! No response!") + kCrLf);
        Retry(kTimeOutPoints);
    }
}

void LumetProgrammer::Retry(int32_t points) {
    FailurePoints += points;
    if (FailurePoints >= kRetryLimit) {
        emit DebugPrint(QStringLiteral("FAILURE! Too many retries. Giving up.") + kCrLf);
        Fail();
        return;
    }
    // Callers reach this only with a non-empty queue. The pieces below print one line, such as
    // "Kind 6 (255).".
    const Request& head = queue_.front();
    emit DebugPrint(QStringLiteral("FAILURE! Retrying..."));
    emit DebugPrint(QStringLiteral("Kind ") + QString::number(head.kind) + QStringLiteral(" ("));
    for (int32_t i = 1; i <= head.data.Length(); ++i) {
        if (i > 1) {
            emit DebugPrint(QStringLiteral(" "));
        }
        emit DebugPrint(QString::number(head.data.data(i)));
    }
    emit DebugPrint(QStringLiteral(").") + kCrLf);
    SendHead();
}

void LumetProgrammer::Fail() {
    // Clearing the queue makes later Update and ProcessPacket calls return early. The ending event
    // is raised last, after the state is reset.
    queue_.clear();
    settling_ = false;
    StopWatchingLink();
    QVComm::CommLink().DisconnectAndBlock(false);
    emit ProgrammingFailed();
}

void LumetProgrammer::FailForCodeSpace(int32_t blocks) {
    queue_.clear();
    StopWatchingLink();
    QVComm::CommLink().DisconnectAndBlock(false);
    emit ProgrammingFailedDueToCodeSpace(blocks, kMaxBlocks);
}

void LumetProgrammer::StopWatchingLink() {
    // Clearing the handle leaves nothing for a later call to drop.
    disconnect(linkWatch_);
    linkWatch_ = {};
}

void LumetProgrammer::Complete() {
    StopWatchingLink();
    // The only place that passes true to DisconnectAndBlock.
    QVComm::CommLink().DisconnectAndBlock(true);
    emit ProgrammingComplete();
}

int32_t LumetProgrammer::Progress() const {
    // With no run queued yet there is nothing to wait for, so the value is 100.
    if (TotalRequests < 1) {
        return 100;
    }
    const float remaining = static_cast<float>(queue_.size()) / static_cast<float>(TotalRequests) * 100.0f;
    // nearbyint rounds halves to even under the default rounding mode.
    const int32_t progress = 100 - static_cast<int32_t>(std::nearbyint(remaining));
    return std::clamp(progress, 0, 100);
}
