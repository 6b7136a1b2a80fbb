/*
 * Drives the device link through the shared library, one step per Update. A step with no open chip
 * enumerates the chips and opens a suitable one; with a chip open it first checks the device state
 * and closes the link when that check fails, otherwise it negotiates while the connection is
 * maintained and unnegotiates once it is not. Connect and DisconnectAndBlock are blocking loops
 * over Update, and the flags connected, negotiated, unnegotiating and maintainConnection are the
 * state every step reads and changes. CommLink hands out one process-wide link that a
 * ScopedCommLink can stand in for.
 */
#include "app/link/qv_comm_link.h"

#include <vector>

#include "app/core/branding.h"
#include "app/core/editor_class_names.h"
#include "app/core/qv_debug.h"
#include "app/core/startup_switches.h"
#include "app/link/qv_products.h"
#include "app/qvlib/qvlib.h"
#include "platform/clock/ms_clock.h"
#include "platform/strings/bstr.h"

namespace {

constexpr uint32_t kHelloIntervalMs = 500;
constexpr uint32_t kExitRequestIntervalMs = 250;
constexpr uint32_t kConnectWaitMs = 5000;
constexpr int32_t kHelloWriteTimeoutMs = 125;
constexpr int32_t kExitRequestCount = 10;

// Packets on channels 1 and 127 never mark the link negotiated and are never handed on; channel 0
// is the device's identification.
constexpr int32_t kIdentificationChannel = 0;
constexpr int32_t kHousekeepingChannel = 1;
constexpr int32_t kExitAcknowledgeChannel = 126;
constexpr int32_t kExitRequestChannel = 127;

void Debug(const QString& line) {
    QVDebug::DebugWriteLine(line);
}

// Strictly greater, so a reading taken exactly limit milliseconds after since does not count yet.
bool MoreThan(uint32_t since, uint32_t limit) {
    return qvclock::Elapsed(since, qvclock::Now()) > limit;
}

// The text is copied out as UTF-16 code units, so the result does not depend on the wrapper living
// on.
QString FromBstr(const qvstr::OwnedBstr& text) {
    const std::u16string units = text.units();
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

}  // namespace

QVCommLink::QVCommLink(QObject* parent)
    : QObject(parent),
      class_(Startup::IsProgramMode() ? QString(EditorClass::kDefault) : Branding::DefaultClass) {}

// Clears the negotiation flags so that the next maintained step greets the device from the start;
// it has no effect while no chip is open.
void QVCommLink::ResetDevice() {
    if (!connected) {
        return;
    }
    Debug(QStringLiteral("Resetting device."));
    QVLib::ResetDevice();
    negotiated = false;
    pleaseReset = false;
    // A reset ends any unnegotiation: the device starts over.
    unnegotiating = false;
    sendQueueBusy = false;
}

// When the connection is already maintained, the wait is skipped and only the class is compared.
// Otherwise the loop steps the link until it is both connected and negotiated.
bool QVCommLink::Connect(const QString& desiredClass) {
    uint32_t start = qvclock::Now();
    bool resetTried = false;
    if (!maintainConnection) {
        SetMaintainConnection(true);
        while (!(connected && negotiated)) {
            if (!DriverExists()) {
                Debug(QStringLiteral("Driver does not exist."));
                SetMaintainConnection(false);
                return false;
            }
            if (MoreThan(start, kConnectWaitMs)) {
                // Example: 5000 ms pass with no chip open, and the call fails at once. With a chip
                // open but not negotiated, the device is reset once and the clock restarts, which
                // gives about 10 s at most in all.
                if (resetTried || !connected) {
                    Debug(QStringLiteral("Connection to '") + desiredClass + QStringLiteral("' timed out."));
                    SetMaintainConnection(false);
                    return false;
                }
                Debug(QStringLiteral("Trying resetting the device."));
                ResetDevice();
                start = qvclock::Now();
                resetTried = true;
            }
            Update();
        }
    }
    // A wrong class returns false but leaves the connection maintained; the caller decides whether
    // to give it up.
    if (class_ != desiredClass) {
        Debug(QStringLiteral("Wrong product: got '") + class_ + QStringLiteral("', needed '") + desiredClass +
              QStringLiteral("'."));
        return false;
    }
    return true;
}

void QVCommLink::Disconnect(bool reset) {
    SetMaintainConnection(false);
    // A reset can only be asked for while a chip is open; otherwise any earlier request is
    // cleared.
    pleaseReset = connected ? reset : false;
}

void QVCommLink::DisconnectAndBlock(bool reset) {
    Disconnect(reset);
    // The unnegotiation always ends (acknowledgement, ten requests, a failed or stalled send queue, or
    // the device gone). Should a handler maintain the connection again meanwhile, the disconnect was
    // withdrawn and there is nothing left to wait for.
    while (negotiated && !maintainConnection) {
        // Each step either sends exit requests or finishes; a handler inside Update that maintains
        // the connection again also ends the loop.
        Update();
    }
}

int32_t QVCommLink::SendQueue(int32_t* failed) {
    return QVLib::SendQueue(failed);
}

bool QVCommLink::DriverExists() const {
    return QVLib::CheckForDriver() != 0;
}

void QVCommLink::SetMaintainConnection(bool value) {
    // A repeated value changes nothing, so setting false again does not re-arm the ten exit
    // requests already counting down.
    if (value == maintainConnection) {
        return;
    }
    maintainConnection = value;
    // Giving the connection up arms ten exit requests, and the restarted clock makes the first one
    // wait just over 250 ms.
    exitRequestsLeft = value ? 0 : kExitRequestCount;
    lastExitRequestTime = qvclock::Now();
    sendQueueBusy = false;
}

bool QVCommLink::ready() const {
    // A chip opened without negotiation counts as ready as soon as it is open; a negotiating one
    // counts only once negotiated and not unnegotiating.
    return connected && ((negotiated && !unnegotiating) || !negotiate);
}

void QVCommLink::Update() {
    if (connected) {
        int32_t receivePending = 0;
        int32_t transmitEmpty = 0;
        // Any result other than -1 closes the device and clears the link state, so the next step
        // enumerates the chips again.
        if (QVLib::GetDeviceState(&receivePending, &transmitEmpty) != -1) {
            QVLib::CloseDevice();
            Debug(QStringLiteral("Disconnected."));
            Debug(QString());
            ResetLinkState();
        } else if (maintainConnection) {
            UpdateNegotiation();
        } else {
            UpdateUnnegotiation();
        }
    } else {
        SelectDevice();
    }
    // Runs after every branch, so a change of ready() is signalled in the same step that caused
    // it.
    UpdateReadyState();
}

void QVCommLink::UpdateReadyState() {
    const bool now = ready();
    if (now != lastReadyState) {
        lastReadyState = now;
        emit ReadyStateChanged();
    }
}

// Leaves the class, maintainConnection and the negotiate choice as they are; those carry over to
// the next chip.
void QVCommLink::ResetLinkState() {
    connected = false;
    negotiated = false;
    echoMisses = 0;
    // Whatever unnegotiation was under way ended with the device; the next one starts afresh.
    unnegotiating = false;
    sendQueueBusy = false;
}

void QVCommLink::SetClass(const QString& className) {
    if (class_ == className) {
        return;
    }
    class_ = className;
    emit ClassChanged();
}

void QVCommLink::SelectDevice() {
    QVLib::EnumerateDevices();
    const int32_t count = QVLib::GetDeviceCount();
    if (count <= 0) {
        return;
    }
    Debug(QString::number(count) + QStringLiteral(" device(s)."));
    int32_t chosen = -1;
    for (int32_t i = 0; i < count; ++i) {
        qvstr::OwnedBstr description;
        qvstr::OwnedBstr manufacturer;
        qvstr::OwnedBstr manufacturerId;
        qvstr::OwnedBstr serialNumber;
        QVLib::GetDeviceInfo(i, description.address(), manufacturer.address(), manufacturerId.address(),
                             serialNumber.address());
        const QString chipDescription = FromBstr(description);
        const QString chipManufacturer = FromBstr(manufacturer);
        Debug(QStringLiteral("  Candidate device ") + QString::number(i) + QStringLiteral(":"));
        Debug(QStringLiteral("    Description: ") + chipDescription);
        Debug(QStringLiteral("    Manufacturer: ") + chipManufacturer);
        Debug(QStringLiteral("    Manufacturer ID: ") + FromBstr(manufacturerId));
        Debug(QStringLiteral("    Serial Number: ") + FromBstr(serialNumber));

        // A chip that carries these generic strings counts as blank and is never taken as a
        // branded link.
        const bool blank =
            chipManufacturer == QLatin1String("FTDI") && chipDescription == QLatin1String("FT232R USB UART");
        // Outside program-2 mode a non-blank chip is chosen only when both branding strings match.
        // A blank chip, or any chip in program-2 mode, is chosen only in program mode, and then
        // without negotiation and as the programmer class. Because the loop does not stop at a
        // match, the last suitable candidate wins.
        if (!Startup::IsProgram2Mode() && !blank) {
            if (chipManufacturer == Branding::BrandName && chipDescription == Branding::ProductName) {
                chosen = i;
                negotiate = true;
            }
        } else if (Startup::IsProgramMode()) {
            negotiate = false;
            chosen = i;
            SetClass(EditorClass::kProgrammer);
        }
    }
    if (chosen != -1) {
        // A non-zero result means the chip opened. The state is cleared before connected is set so
        // that no negotiation is carried over from an earlier chip; a failed open leaves the link
        // disconnected, and the next step enumerates again.
        if (QVLib::OpenDevice(chosen) != 0) {
            ResetLinkState();
            connected = true;
            Debug(QStringLiteral("Connected to device ") + QString::number(chosen) + QStringLiteral("."));
        }
    } else {
        Debug(QStringLiteral("No viable candidates found."));
    }
    Debug(QString());
}

void QVCommLink::UpdateNegotiation() {
    // A negotiation never starts while an earlier unnegotiation is still marked: the device may have
    // left its negotiated state already, so it is greeted again.
    if (unnegotiating) {
        negotiated = false;
        unnegotiating = false;
    }
    if (!negotiate) {
        return;
    }

    bool helloSent = false;
    // A hello goes out only when more than 500 ms have passed since lastHelloTime, which only a
    // missed echo moves forward. After an echo the next step greets again at once; after a miss it
    // waits 500 ms more.
    if (!negotiated && MoreThan(lastHelloTime, kHelloIntervalMs)) {
        // After two misses the next due hello starts the count over: miss, miss, "False alarm",
        // miss, and so on.
        if (echoMisses >= 2) {
            Debug(QStringLiteral("False alarm."));
            echoMisses = 0;
        }
        helloSent = true;
        if (QVLib::SendHello(kHelloWriteTimeoutMs) == 0) {
            Debug(QStringLiteral("Hello send failed."));
        }
    }

    int32_t channel = 0;
    int32_t length = 0;
    // Drains every pending packet in this one step. A negative length is treated as empty, and the
    // payload is fetched only when there is at least one byte.
    while (QVLib::ReceivePacket(&channel, &length) != 0) {
        std::vector<uint8_t> payload(static_cast<size_t>(std::max(length, 0)));
        if (length >= 1) {
            QVLib::ReceivePacketData(payload.data());
        }
        Debug(QStringLiteral("Received packet on channel ") + QString::number(channel) +
              QStringLiteral(" (length ") + QString::number(length) + QStringLiteral(")."));
        // Any packet on another channel, the identification included, proves the device has left
        // the greeting stage.
        if (channel != kExitRequestChannel && channel != kHousekeepingChannel && !negotiated) {
            negotiated = true;
            Debug(QStringLiteral("Ready."));
        }
        QVPacket packet;
        packet.SetChannel(channel);
        for (const uint8_t byte : payload) {
            packet.buffer().Append(byte);
        }
        // Identification sets the class, which may raise ClassChanged and cause an editor swap
        // inside this step; an unknown product leaves the class unchanged. Identification is never
        // passed to handlers.
        if (channel == kIdentificationChannel) {
            const QVProductProfile* profile =
                QVProducts::ProductList().ByIdentificationBuffer(packet.buffer());
            if (profile) {
                SetClass(profile->Class());
                Debug(QStringLiteral("Detected product '") + profile->name() + QStringLiteral("'."));
            } else {
                Debug(QStringLiteral("Unrecognized product."));
            }
        } else if (channel != kHousekeepingChannel && channel != kExitRequestChannel) {
            // Handlers run synchronously against this local packet, so a reference to it is valid
            // only during the call.
            emit PacketReceived(packet);
        }
    }

    // The echo is checked only in a step that sent a hello and received nothing that negotiated
    // the link.
    if (helloSent && !negotiated) {
        if (QVLib::ReceivedHello() != 0) {
            Debug(QStringLiteral("Echo received."));
            echoMisses = 0;
        } else if (echoMisses < 2) {
            Debug(QStringLiteral("Echo missed."));
            ++echoMisses;
            lastHelloTime = qvclock::Now();
            if (echoMisses == 2) {
                Debug(QStringLiteral("Waiting for identifier."));
            }
        }
    }
}

void QVCommLink::UpdateUnnegotiation() {
    if (!negotiate) {
        return;
    }
    int32_t channel = 0;
    int32_t length = 0;
    // While giving up, an acknowledgement sets the count to -1 so that this step finishes without
    // errors. No other packet is handed on.
    while (QVLib::ReceivePacket(&channel, &length) != 0) {
        if (channel == kExitAcknowledgeChannel) {
            Debug(QStringLiteral("Received packet acknowledging exit request."));
            exitRequestsLeft = -1;
        }
    }
    // Once negotiation has ended, or if it never happened, there is nothing more to send.
    if (!negotiated) {
        return;
    }

    int32_t failed = 0;
    const int32_t pending = SendQueue(&failed);
    // A failed send ends the unnegotiation with errors, which also resets the device.
    if (failed != 0) {
        FinishUnnegotiation(true);
        return;
    }
    if (pending != 0) {
        // Exit requests wait for the queue to empty; a queue that stays full means the device stopped
        // reading, and the connection is given up rather than waited on for ever.
        const uint32_t now = qvclock::Now();
        if (!sendQueueBusy) {
            sendQueueBusy = true;
            sendQueueBusySince = now;
        } else if (qvclock::Elapsed(sendQueueBusySince, now) > kSendStallLimitMs) {
            FinishUnnegotiation(true);
        }
        return;
    }
    sendQueueBusy = false;

    // At most one exit request goes out per step and at most one every 250 ms, so ten requests
    // take about 2.5 s. Once the count reaches 0, or -1 after an acknowledgement, a step with an
    // empty queue finishes.
    if (exitRequestsLeft > 0) {
        const uint32_t now = qvclock::Now();
        if (qvclock::Elapsed(lastExitRequestTime, now) > kExitRequestIntervalMs) {
            QVPacket exitRequest;
            exitRequest.SetChannel(kExitRequestChannel);
            exitRequest.Send();
            --exitRequestsLeft;
            Debug(QStringLiteral("Unnegotiating..."));
            // From the first request on, ready() reports false.
            unnegotiating = true;
            lastExitRequestTime = now;
        }
    } else {
        FinishUnnegotiation(false);
    }
}

void QVCommLink::FinishUnnegotiation(bool withErrors) {
    Debug(withErrors ? QStringLiteral("Unnegotiation complete, with errors.")
                     : QStringLiteral("Unnegotiation complete."));
    negotiated = false;
    unnegotiating = false;
    sendQueueBusy = false;
    // The reset happens only while a chip is open, and it clears pleaseReset, so a requested reset
    // is used up here.
    if (withErrors || pleaseReset) {
        ResetDevice();
    }
}

namespace QVComm {

namespace {

// A function-local static, null until a ScopedCommLink sets it.
QVCommLink*& Replacement() {
    static QVCommLink* link = nullptr;
    return link;
}

}  // namespace

QVCommLink& CommLink() {
    if (QVCommLink* replacement = Replacement()) {
        return *replacement;
    }
    // The default link is made once, has no parent and is never deleted; while a replacement is
    // set, it is not even made.
    static QVCommLink* link = new QVCommLink();
    return *link;
}

ScopedCommLink::ScopedCommLink(QVCommLink& link) : previous_(Replacement()) {
    // The previous value is kept, so nested scopes put back each link in reverse order.
    Replacement() = &link;
}

ScopedCommLink::~ScopedCommLink() {
    Replacement() = previous_;
}

}  // namespace QVComm
