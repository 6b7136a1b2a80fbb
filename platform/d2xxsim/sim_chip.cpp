/*
 * Simulates one FT232R link chip with its device behind it, on the host side of a D2XX-style
 * interface. Bytes the host writes go into a timed queue toward the device, each due one byte time
 * after the last when paced, and Pump hands the device only the ones whose time has come. The
 * device's replies come back through ToHost into a second timed queue that Read and GetStatus draw
 * from. CBUS bit-bang drives the device's reset line, contact loss is armed until the host has
 * read what was queued, and EEPROM and device memory changes are saved through the state folder.
 */
#include "platform/d2xxsim/sim_chip.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace d2xxsim {
namespace {

// The only line setting the device answers on; its replies reach the host only when the host's
// baud rate is also 19200.
constexpr uint32_t kDeviceBaudRate = 19200;
// One byte on the line: start bit, 8 data bits, 2 stop bits.
constexpr auto kByteTime = std::chrono::nanoseconds(11LL * 1000000000LL / kDeviceBaudRate);

// Copies the whole field, terminator included, so the target must hold at least N bytes.
template <size_t N>
void CopyOut(char* target, const char (&field)[N]) {
    std::memcpy(target, field, N);
}

// Takes a string from the record into an EEPROM field; false when it does not fit.
template <size_t N>
bool CopyIn(char (&field)[N], const char* source) {
    // The string must leave room for its terminator: with N of 32, 31 characters fit and 32 return
    // false.
    if (!source) {
        return false;
    }
    const size_t length = strnlen(source, N);
    if (length >= N) {
        return false;
    }
    std::memset(field, 0, N);
    std::memcpy(field, source, length);
    return true;
}

uint8_t CbusPin(const d2xxsim_eeprom& e, int pin) {
    const uint8_t pins[4] = {e.Cbus0, e.Cbus1, e.Cbus2, e.Cbus3};
    return pins[pin];
}

// Checks the FT_PROGRAM_DATA header (Signature1 0, Signature2 0xFFFFFFFF, a high enough Version)
// and that all four string buffers are given, since ReadEeprom and ProgramEeprom use all of them.
bool SignedForFt232r(const ft::FT_PROGRAM_DATA* data) {
    return data && data->Signature1 == 0 && data->Signature2 == 0xFFFFFFFF &&
           data->Version >= ft::kProgramDataVersion && data->Description && data->Manufacturer &&
           data->ManufacturerId && data->SerialNumber;
}

}  // namespace

SimChip::SimChip(const ProductKind& kind, uint32_t locationId, ChipStorage storage, bool paced,
                 const StateFolder& state)
    : kind_(kind), location_(locationId), storage_(std::move(storage)), paced_(paced), state_(state) {
    if (kind_.hasDevice) {
        // A chip kind with no device gets no SimDevice; every later use of device_ checks for
        // null. The device sends its replies back through this chip as its HostLine.
        device_ = std::make_unique<SimDevice>(kind_, storage_.memory, static_cast<HostLine&>(*this));
    }
}

SimChip::~SimChip() = default;

void SimChip::ResetLine() {
    baudRate_ = 9600;
    wordLength_ = 8;
    stopBits_ = 0;
    parity_ = 0;
    flowControl_ = 0;
    readTimeoutMs_ = 0;
    writeTimeoutMs_ = 0;
}

void SimChip::Open(uintptr_t handle) {
    openHandle_ = handle;
    // A freshly opened chip has the driver's default line and empty queues.
    ResetLine();
    toDevice_.clear();
    toHost_.clear();
    // With the host queue now empty, a contact loss already armed fires at once rather than
    // waiting for bytes that are gone.
    LeftReceiveQueue(0);
}

void SimChip::Close() {
    // Hands the device whatever was due before the handle goes, so its memory changes are picked
    // up by the Flush below.
    Pump(Clock::now());
    openHandle_ = 0;
    // Leaving bit-bang mode releases the reset line.
    SetBitMode(0, ft::FT_BITMODE_RESET);
    Flush();
}

bool SimChip::LineMatchesDevice() const {
    // Stop bits and flow control are not compared; only baud rate, word length and parity decide
    // whether the host hears the device.
    return baudRate_ == kDeviceBaudRate && wordLength_ == 8 && parity_ == 0;
}

void SimChip::ToHost(const std::vector<uint8_t>& bytes, Clock::time_point at) {
    // A device the host cannot hear (wrong line settings) only sends noise; it is not kept.
    if (!LineMatchesDevice()) {
        return;
    }
    // Replies leave the device in order: one that starts later holds back the ones after it.
    Clock::time_point t = std::max(at, toHostFree_);
    for (uint8_t b : bytes) {
        if (paced_) {
            t += kByteTime;
        }
        toHost_.push_back({b, t, 0});
    }
    toHostFree_ = t;
}

void SimChip::LoseContact(uint32_t forMs) {
    // Records how many bytes are queued now; contact is lost only once the host has read that
    // many.
    lossPending_ = true;
    bytesBeforeLoss_ = toHost_.size();
    lossMs_ = forMs;
    LeftReceiveQueue(0);
}

void SimChip::LeftReceiveQueue(size_t taken) {
    if (!lossPending_) {
        return;
    }
    // Takes what the host just read off the count and clamps it to the queue, which a reset may
    // have shortened. With 5 bytes armed, reading 3 leaves 2 and reading 2 more sets contactLost_.
    bytesBeforeLoss_ = std::min(bytesBeforeLoss_ - std::min(bytesBeforeLoss_, taken), toHost_.size());
    if (bytesBeforeLoss_ == 0) {
        lossPending_ = false;
        contactLost_ = true;
    }
}

bool SimChip::TakeContactLoss(uint32_t& forMs) {
    if (!contactLost_) {
        return false;
    }
    // One-shot: the loss is reported once, then cleared.
    contactLost_ = false;
    forMs = lossMs_;
    return true;
}

void SimChip::Pump(Clock::time_point now) {
    // Bytes go to the device in queue order and only once due; when DeviceListening is false they
    // are taken off the queue and lost.
    while (!toDevice_.empty() && toDevice_.front().at <= now) {
        const TimedByte b = toDevice_.front();
        toDevice_.pop_front();
        if (DeviceListening()) {
            device_->Receive(b.byte, b.writeId, b.at);
        }
    }
    // Carries the device's change flag into memoryDirty_, which Flush saves.
    if (device_ && device_->TakeMemoryChanged()) {
        memoryDirty_ = true;
    }
}

uint32_t SimChip::Readable(Clock::time_point now) const {
    uint32_t n = 0;
    for (const TimedByte& b : toHost_) {
        // The queue is in time order, so the first byte not yet arrived ends the count.
        if (b.at > now) {
            break;
        }
        ++n;
    }
    return n;
}

ft::FT_STATUS SimChip::Read(uint8_t* buffer, uint32_t wanted, uint32_t* read) {
    if (!buffer || !read) {
        return ft::FT_INVALID_PARAMETER;
    }
    *read = 0;
    Clock::time_point now = Clock::now();
    Pump(now);
    uint32_t available = Readable(now);
    // Only a paced chip with a read time-out waits; an unpaced read, or a time-out of 0, returns
    // at once with what has arrived.
    if (paced_ && available < wanted && readTimeoutMs_ > 0) {
        // Wait as a real read does: until the bytes wanted are there or the time-out passes.
        const Clock::time_point deadline = now + std::chrono::milliseconds(readTimeoutMs_);
        while (available < wanted && now < deadline) {
            // Wakes at the earliest of the deadline, the next byte due at the device (its delivery
            // can queue a reply) and the next reply byte's arrival, then pumps and counts again.
            Clock::time_point next = deadline;
            if (!toDevice_.empty()) {
                next = std::min(next, toDevice_.front().at);
            }
            if (available < toHost_.size()) {
                next = std::min(next, toHost_[available].at);
            }
            std::this_thread::sleep_until(next);
            now = Clock::now();
            Pump(now);
            available = Readable(now);
        }
    }
    const uint32_t n = std::min(available, wanted);
    for (uint32_t i = 0; i < n; ++i) {
        buffer[i] = toHost_.front().byte;
        toHost_.pop_front();
    }
    *read = n;
    // Tells an armed contact loss how many bytes the host has taken.
    LeftReceiveQueue(n);
    return ft::FT_OK;
}

ft::FT_STATUS SimChip::Write(const uint8_t* bytes, uint32_t count, uint32_t* written) {
    if (!written || (!bytes && count > 0)) {
        return ft::FT_INVALID_PARAMETER;
    }
    *written = 0;
    const Clock::time_point now = Clock::now();
    Pump(now);
    // A failed write queues nothing and counts nothing in writes_ or lastWriteSize_.
    if (faults_ & D2XXSIM_FAULT_FAIL_WRITES) {
        return ft::FT_IO_ERROR;
    }
    // Every byte of one write carries the same id when it reaches the device.
    const uint64_t writeId = nextWriteId_++;
    // toDeviceFree_ keeps a new write behind the bytes of earlier ones still on the line.
    Clock::time_point t = paced_ ? std::max(now, toDeviceFree_) : now;
    for (uint32_t i = 0; i < count; ++i) {
        if (paced_) {
            t += kByteTime;
        }
        toDevice_.push_back({bytes[i], t, writeId});
    }
    toDeviceFree_ = t;
    ++writes_;
    lastWriteSize_ = count;
    *written = count;
    // Unpaced bytes are due at once, so this hands them to the device now and any reply is queued
    // before Write returns.
    Pump(now);
    return ft::FT_OK;
}

void SimChip::SetBaudRate(uint32_t baudRate) {
    // Pumping first lets bytes already due, and their replies, go through under the old settings
    // before the new ones apply.
    Pump(Clock::now());
    baudRate_ = baudRate;
}

void SimChip::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    Pump(Clock::now());
    wordLength_ = wordLength;
    stopBits_ = stopBits;
    parity_ = parity;
}

void SimChip::SetFlowControl(uint16_t flowControl) {
    flowControl_ = flowControl;
}

ft::FT_STATUS SimChip::SetTimeouts(uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
    // A failing call leaves the time-outs and timeoutSets_ unchanged.
    if (faults_ & D2XXSIM_FAULT_FAIL_TIMEOUTS) {
        return ft::FT_IO_ERROR;
    }
    readTimeoutMs_ = readTimeoutMs;
    writeTimeoutMs_ = writeTimeoutMs;
    ++timeoutSets_;
    return ft::FT_OK;
}

ft::FT_STATUS SimChip::GetStatus(uint32_t* receiveBytes, uint32_t* transmitBytes, uint32_t* events) {
    if (!receiveBytes || !transmitBytes || !events) {
        return ft::FT_INVALID_PARAMETER;
    }
    const Clock::time_point now = Clock::now();
    Pump(now);
    *receiveBytes = Readable(now);
    *transmitBytes = static_cast<uint32_t>(toDevice_.size());
    *events = 0;
    return ft::FT_OK;
}

void SimChip::SetBitMode(uint8_t mask, uint8_t mode) {
    const Clock::time_point now = Clock::now();
    Pump(now);
    bitMask_ = mask;
    bitMode_ = mode;
    // The device is held in reset while one of the CBUS pins wired to its reset line is an output
    // driven low. Only pins in I/O mode in the EEPROM follow bit-bang.
    bool held = false;
    // In CBUS bit-bang the mask's high nibble gives each pin's direction and the low nibble its
    // level: mask 0x10 drives CBUS0 low as an output and holds reset, while 0x11 drives it high
    // and does not.
    if (mode == ft::FT_BITMODE_CBUS_BITBANG) {
        for (int pin = 0; pin < 4; ++pin) {
            const bool output = (mask >> (4 + pin)) & 1;
            const bool high = (mask >> pin) & 1;
            if (CbusPin(storage_.eeprom, pin) == ft::FT_232R_CBUS_IOMODE && output && !high) {
                held = true;
            }
        }
    }
    // Only the change into or out of reset acts; setting the same state again does nothing.
    if (held && !inReset_) {
        inReset_ = true;
        resetSince_ = now;
        // What the device had not yet sent is lost with it.
        while (!toHost_.empty() && toHost_.back().at > now) {
            toHost_.pop_back();
        }
        toHostFree_ = now;
        LeftReceiveQueue(0);
    } else if (!held && inReset_) {
        // Releasing reset counts one pulse, records how long it was held and restarts the device.
        inReset_ = false;
        ++resetPulses_;
        lastResetHeldMs_ = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - resetSince_).count());
        if (device_) {
            device_->Restart();
        }
    }
}

ft::FT_STATUS SimChip::ReadEeprom(ft::FT_PROGRAM_DATA* data) const {
    if (faults_ & D2XXSIM_FAULT_REFUSE_EEPROM) {
        return ft::FT_IO_ERROR;
    }
    if (!SignedForFt232r(data)) {
        return ft::FT_INVALID_PARAMETER;
    }
    const d2xxsim_eeprom& e = storage_.eeprom;
// Copies every setting listed in D2XXSIM_EEPROM_SETTINGS one to one; the four strings follow.
#define D2XXSIM_COPY_OUT(type, name) data->name = e.name;
    D2XXSIM_EEPROM_SETTINGS(D2XXSIM_COPY_OUT)
#undef D2XXSIM_COPY_OUT
    CopyOut(data->Description, e.description);
    CopyOut(data->Manufacturer, e.manufacturer);
    CopyOut(data->ManufacturerId, e.manufacturerId);
    CopyOut(data->SerialNumber, e.serialNumber);
    return ft::FT_OK;
}

ft::FT_STATUS SimChip::ProgramEeprom(const ft::FT_PROGRAM_DATA* data) {
    if (faults_ & D2XXSIM_FAULT_REFUSE_EEPROM) {
        return ft::FT_IO_ERROR;
    }
    if (!SignedForFt232r(data)) {
        return ft::FT_INVALID_PARAMETER;
    }
    // Works on a copy, so a string that does not fit leaves the stored EEPROM untouched.
    d2xxsim_eeprom e = storage_.eeprom;
    if (!CopyIn(e.description, data->Description) || !CopyIn(e.manufacturer, data->Manufacturer) ||
        !CopyIn(e.manufacturerId, data->ManufacturerId) || !CopyIn(e.serialNumber, data->SerialNumber)) {
        return ft::FT_INVALID_PARAMETER;
    }
#define D2XXSIM_COPY_IN(type, name) e.name = data->name;
    D2XXSIM_EEPROM_SETTINGS(D2XXSIM_COPY_IN)
#undef D2XXSIM_COPY_IN
    WriteEeprom(e);
    return ft::FT_OK;
}

void SimChip::WriteEeprom(const d2xxsim_eeprom& eeprom) {
    storage_.eeprom = eeprom;
    // Each EEPROM change is saved at once, under the chip's kind and location.
    state_.SaveEeprom(kind_.name, location_, storage_.eeprom);
}

void SimChip::SetFaults(uint32_t faults) {
    faults_ = faults;
    if (device_) {
        // Each fault is passed on to the device too, which can act on it.
        device_->SetFaults(faults);
    }
}

bool SimChip::AddReplyFault(int32_t channel, uint32_t nth, int32_t kind, uint32_t delayMs) {
    // False for a chip with no device, since only a device sends replies to fault.
    return device_ && device_->AddReplyFault(channel, nth, kind, delayMs);
}

void SimChip::ClearReplyFaults() {
    if (device_) {
        device_->ClearReplyFaults();
    }
}

d2xxsim_line SimChip::Line() {
    const Clock::time_point now = Clock::now();
    // Pumps first so the device's counters and pendingToHost count what is due by now.
    Pump(now);
    d2xxsim_line line{};
    line.baudRate = baudRate_;
    line.wordLength = wordLength_;
    line.stopBits = stopBits_;
    line.parity = parity_;
    line.open = openHandle_ != 0;
    line.flowControl = flowControl_;
    line.readTimeoutMs = readTimeoutMs_;
    line.writeTimeoutMs = writeTimeoutMs_;
    line.timeoutSets = timeoutSets_;
    line.bitMask = bitMask_;
    line.bitMode = bitMode_;
    line.inReset = inReset_;
    line.negotiated = device_ && device_->negotiated();
    line.resetPulses = resetPulses_;
    line.lastResetHeldMs = lastResetHeldMs_;
    line.hellos = device_ ? device_->hellos() : 0;
    line.replies = device_ ? device_->replies() : 0;
    line.writes = writes_;
    line.lastWriteSize = lastWriteSize_;
    line.pendingToHost = static_cast<uint32_t>(toHost_.size());
    return line;
}

void SimChip::Flush() {
    if (device_ && device_->TakeMemoryChanged()) {
        memoryDirty_ = true;
    }
    // Memory is written only when the device changed it since the last save.
    if (memoryDirty_) {
        state_.SaveMemory(kind_.name, location_, storage_.memory);
        memoryDirty_ = false;
    }
}

}  // namespace d2xxsim
