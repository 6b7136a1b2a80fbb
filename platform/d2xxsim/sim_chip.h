#pragma once

// One simulated FT232R: its EEPROM, line settings, time-outs, the queues in both directions, CBUS
// bit-bang (the device's reset line) and the device behind it.
//
// By default the line is instant: a write reaches the device at once and its answer is readable at
// once. Paced, each byte takes 11 bits at 19200 baud in each direction.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/d2xxsim/chip_store.h"
#include "platform/d2xxsim/d2xx_api.h"
#include "platform/d2xxsim/d2xxsim_control.h"
#include "platform/d2xxsim/sim_device.h"

namespace d2xxsim {

class SimChip : private HostLine {
  public:
    SimChip(const ProductKind& kind, uint32_t locationId, ChipStorage storage, bool paced,
            const StateFolder& state);
    ~SimChip() override;
    SimChip(const SimChip&) = delete;
    SimChip& operator=(const SimChip&) = delete;

    uint32_t location() const { return location_; }
    const ProductKind& kind() const { return kind_; }
    bool hasDevice() const { return device_ != nullptr; }
    // The product's own channels of the device behind the chip; null when there are none.
    ProductChannels* channels() const { return device_ ? device_->channels() : nullptr; }

    // The handle open on the chip, 0 when none.
    uintptr_t openHandle() const { return openHandle_; }
    void Open(uintptr_t handle);
    void Close();

    ft::FT_STATUS Read(uint8_t* buffer, uint32_t wanted, uint32_t* read);
    ft::FT_STATUS Write(const uint8_t* bytes, uint32_t count, uint32_t* written);
    void SetBaudRate(uint32_t baudRate);
    void SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity);
    void SetFlowControl(uint16_t flowControl);
    ft::FT_STATUS SetTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
    ft::FT_STATUS GetStatus(uint32_t* receiveBytes, uint32_t* transmitBytes, uint32_t* events);
    void SetBitMode(uint8_t mask, uint8_t mode);
    ft::FT_STATUS ReadEeprom(ft::FT_PROGRAM_DATA* data) const;
    ft::FT_STATUS ProgramEeprom(const ft::FT_PROGRAM_DATA* data);

    // Control.
    uint32_t faults() const { return faults_; }
    void SetFaults(uint32_t faults);
    bool AddReplyFault(int32_t channel, uint32_t nth, int32_t kind, uint32_t delayMs);
    void ClearReplyFaults();
    d2xxsim_line Line();
    const d2xxsim_eeprom& eeprom() const { return storage_.eeprom; }
    void WriteEeprom(const d2xxsim_eeprom& eeprom);
    std::vector<uint8_t>& memory() { return storage_.memory; }
    void MemorySeeded() { memoryDirty_ = true; }
    std::vector<LoggedPacket>* requests() { return device_ ? &device_->requests() : nullptr; }
    // Writes the device memory to the state folder when it changed.
    void Flush();
    // What the chip keeps when unplugged (after Flush).
    const ChipStorage& storage() const { return storage_; }
    // True once when the device has lost contact (D2XXSIM_REPLY_LOSE_CONTACT) and the chip is to be
    // unplugged for forMs.
    bool TakeContactLoss(uint32_t& forMs);

  private:
    struct TimedByte {
        uint8_t byte;
        Clock::time_point at;
        uint64_t writeId;
    };

    void ToHost(const std::vector<uint8_t>& bytes, Clock::time_point at) override;
    void LoseContact(uint32_t forMs) override;
    // taken bytes left the receive queue at its front (others may have gone from its end).
    void LeftReceiveQueue(size_t taken);
    // Delivers the host's bytes that have reached the device by now.
    void Pump(Clock::time_point now);
    uint32_t Readable(Clock::time_point now) const;
    bool LineMatchesDevice() const;
    bool DeviceListening() const { return device_ && !inReset_ && LineMatchesDevice(); }
    void ResetLine();

    const ProductKind& kind_;
    const uint32_t location_;
    ChipStorage storage_;
    const bool paced_;
    const StateFolder& state_;
    std::unique_ptr<SimDevice> device_;
    uintptr_t openHandle_ = 0;

    uint32_t baudRate_ = 9600;
    uint8_t wordLength_ = 8;
    uint8_t stopBits_ = 0;
    uint8_t parity_ = 0;
    uint16_t flowControl_ = 0;
    uint32_t readTimeoutMs_ = 0;
    uint32_t writeTimeoutMs_ = 0;
    uint32_t timeoutSets_ = 0;
    uint8_t bitMask_ = 0;
    uint8_t bitMode_ = 0;
    bool inReset_ = false;
    Clock::time_point resetSince_{};
    uint32_t resetPulses_ = 0;
    uint32_t lastResetHeldMs_ = 0;
    uint32_t writes_ = 0;
    uint32_t lastWriteSize_ = 0;
    uint32_t faults_ = 0;
    bool memoryDirty_ = false;
    // A contact loss waits until the bytes queued before it have left the receive queue.
    bool lossPending_ = false;
    size_t bytesBeforeLoss_ = 0;
    bool contactLost_ = false;
    uint32_t lossMs_ = 0;

    uint64_t nextWriteId_ = 1;
    std::deque<TimedByte> toDevice_;
    std::deque<TimedByte> toHost_;
    Clock::time_point toDeviceFree_{};
    Clock::time_point toHostFree_{};
};

}  // namespace d2xxsim
