#pragma once

// The one object through which the program reaches the device behind the USB link interface.
//
// It is polled: every Update is one step of a state machine that finds and opens a suitable link chip,
// notices when it is unplugged, greets the device and waits for its identification, reads and hands on
// received packets, and, once the connection is no longer maintained, asks the device to leave its
// negotiated state. Its events are raised synchronously inside the call that causes them, so handlers
// may re-enter Update. Every elapsed time is an unsigned 32-bit difference of millisecond readings.

#include <QObject>
#include <QString>
#include <cstdint>

#include "app/link/qv_buffer.h"

class QVCommLink : public QObject {
    Q_OBJECT
  public:
    explicit QVCommLink(QObject* parent = nullptr);

    bool IsConnected() const { return connected; }
    QString Class() const { return class_; }
    void ResetDevice();
    // Makes sure the link is connected and negotiated with a device of the desired class; waits up to
    // about 5 s (10 s when one device reset is tried) unless the connection is already maintained.
    bool Connect(const QString& desiredClass);
    void Disconnect(bool pleaseReset = false);
    // Disconnect, then step the link until the device has left its negotiated state.
    void DisconnectAndBlock(bool pleaseReset = false);
    bool DriverExists() const;
    bool MaintainConnection() const { return maintainConnection; }
    void SetMaintainConnection(bool value);
    bool ready() const;
    void Update();
    void UpdateReadyState();

    // How long the send queue may stay unemptied while the connection is given up.
    static constexpr uint32_t kSendStallLimitMs = 5000;

  signals:
    void ClassChanged();
    void PacketReceived(QVPacket& packet);
    void ReadyStateChanged();

  protected:
    // The library's SendQueue. Tests replace it to play a device that stopped reading, a fault the
    // simulated chips cannot produce (their writes either succeed whole or fail).
    virtual int32_t SendQueue(int32_t* failed);

  private:
    void ResetLinkState();
    void SetClass(const QString& className);
    void SelectDevice();
    void UpdateNegotiation();
    void UpdateUnnegotiation();
    void FinishUnnegotiation(bool withErrors);

    QString class_;
    bool connected = false;
    bool negotiate = false;
    bool negotiated = false;
    bool unnegotiating = false;
    int32_t echoMisses = 0;
    uint32_t lastHelloTime = 0;
    bool pleaseReset = false;
    bool lastReadyState = false;
    int32_t exitRequestsLeft = 0;
    uint32_t lastExitRequestTime = 0;
    bool maintainConnection = false;
    // Since when the send queue has held bytes while unnegotiating.
    bool sendQueueBusy = false;
    uint32_t sendQueueBusySince = 0;
};

namespace QVComm {

// The one link, made at first use.
QVCommLink& CommLink();

// Makes another link the one CommLink answers while the object lives (tests that need a link made
// under other switches), then puts the previous one back.
class ScopedCommLink {
  public:
    explicit ScopedCommLink(QVCommLink& link);
    ~ScopedCommLink();
    ScopedCommLink(const ScopedCommLink&) = delete;
    ScopedCommLink& operator=(const ScopedCommLink&) = delete;

  private:
    QVCommLink* previous_;
};

}  // namespace QVComm
