#pragma once

// What every device command of an editor shares: DeviceCommand, the guard around one command, and
// ReplyWait, the request that waits for its one reply.
//
// A command shows the hourglass while it runs, connects the link for the editor's class and gives the
// link up again at its end, even when it is abandoned. While it runs it counts as an action running
// (top_level.h), so nothing waiting for the top level starts inside it. Inside it each request is
// sent and then waited
// for in a busy loop that drives the link itself: the editor hands every packet the link raises to
// ReplyWait::Offer, and the wait ends when the caller's predicate accepts a reply on the awaited
// channel, when the time-out passes on the millisecond clock, or when the link is no longer ready.

#include <QString>
#include <cstdint>
#include <functional>

#include "app/core/top_level.h"

class QVCommLink;
class QVPacket;

class DeviceCommand {
  public:
    enum class Connection {
        Connected,
        NoDevice,  // no device is attached to the link
        Refused,   // the device did not connect for the class asked for
    };

    // Shows the hourglass until the command ends. atEnd runs at the end, after the link is given up
    // and before the normal pointer comes back.
    explicit DeviceCommand(QVCommLink& link, std::function<void()> atEnd = {});
    ~DeviceCommand();
    DeviceCommand(const DeviceCommand&) = delete;
    DeviceCommand& operator=(const DeviceCommand&) = delete;

    // Connects the link for className; once connected, the end of the command gives the link up. A link
    // that reached another product but keeps its connection is given up at once.
    Connection Connect(const QString& className);

  private:
    const TopLevel::ActionScope action_;
    QVCommLink& link_;
    std::function<void()> atEnd_;
    bool connected_ = false;
};

class ReplyWait {
  public:
    enum class Result { Replied, TimedOut };
    // Takes (true) or drops (false) a reply on the awaited channel.
    using Accept = std::function<bool(const QVPacket& reply)>;

    // Sends request, then steps link until accept takes a reply on replyChannel, timeoutMs pass or the
    // link is no longer ready. What the library does with the request is not consulted: a request that
    // never reaches the device ends in the time-out.
    Result Send(QVCommLink& link, const QVPacket& request, int32_t replyChannel, uint32_t timeoutMs,
                Accept accept);

    // Gives a received packet to the waiting request. False when no request waits or the packet is not
    // on its channel: the packet is then the caller's to deal with.
    bool Offer(const QVPacket& packet);

    bool Waiting() const { return static_cast<bool>(accept_); }

  private:
    int32_t replyChannel_ = -1;
    Accept accept_;
};
