#include "app/link/device_command.h"

#include <exception>
#include <utility>

#include "app/core/prompt_service.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_comm_link.h"
#include "platform/clock/ms_clock.h"

DeviceCommand::DeviceCommand(QVCommLink& link, std::function<void()> atEnd)
    : link_(link), atEnd_(std::move(atEnd)) {
    PromptService::Current().SetHourglass(true);
}

DeviceCommand::~DeviceCommand() {
    try {
        if (connected_) {
            link_.DisconnectAndBlock(false);
        }
        if (atEnd_) {
            atEnd_();
        }
    } catch (const std::exception&) {
        // Already reported where it was raised; the pointer must come back all the same.
    }
    PromptService::Current().SetHourglass(false);
}

DeviceCommand::Connection DeviceCommand::Connect(const QString& className) {
    if (!link_.IsConnected()) {
        return Connection::NoDevice;
    }
    if (!link_.Connect(className)) {
        if (link_.MaintainConnection()) {
            link_.DisconnectAndBlock(false);
        }
        return Connection::Refused;
    }
    connected_ = true;
    return Connection::Connected;
}

ReplyWait::Result ReplyWait::Send(QVCommLink& link, const QVPacket& request, int32_t replyChannel,
                                  uint32_t timeoutMs, Accept accept) {
    request.Send();
    replyChannel_ = replyChannel;
    accept_ = std::move(accept);
    // The wait is over however this returns, an abandoned command included.
    struct EndOfWait {
        ReplyWait& wait;
        ~EndOfWait() {
            wait.accept_ = nullptr;
            wait.replyChannel_ = -1;
        }
    } endOfWait{*this};

    const uint32_t start = qvclock::Now();
    for (;;) {
        const bool ready = link.ready();
        const uint32_t elapsed = qvclock::Elapsed(start, qvclock::Now());
        if (elapsed < timeoutMs && Waiting() && ready) {
            link.Update();
        } else {
            break;
        }
    }
    return Waiting() ? Result::TimedOut : Result::Replied;
}

bool ReplyWait::Offer(const QVPacket& packet) {
    if (!Waiting() || packet.Channel() != replyChannel_) {
        return false;
    }
    // The predicate may itself start work that reaches the link: the wait is over before it runs only
    // when it accepts.
    if (accept_(packet)) {
        accept_ = nullptr;
    }
    return true;
}
