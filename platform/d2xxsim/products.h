#pragma once

// What is plugged in: each kind of simulated chip, its factory EEPROM identity, and the device
// behind it.
//
// A product is a small, separate addition: one file that registers its kind (RegisterProduct) and,
// where the product has channels of its own, one that registers a handler for them
// (RegisterProductChannels). The generic device (sim_device.h) does the link housekeeping every
// device shares: hello echo, identification on channel 0, exit acknowledgement on 126.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d2xxsim {

// What a product's channel handler may do with its device.
class DeviceContext {
  public:
    virtual ~DeviceContext() = default;
    // Sends one packet to the host (subject to the reply faults a test set).
    virtual void Send(uint8_t channel, const std::vector<uint8_t>& payload) = 0;
    // The device's own memory; it persists with the chip. Call MemoryChanged after changing it.
    virtual std::vector<uint8_t>& Memory() = 0;
    virtual void MemoryChanged() = 0;
    // The fault a test set for the next reply on the channel (0 for none). Send applies the link's
    // own kinds (D2XXSIM_REPLY_*); a product applies its own kinds to the reply before sending it.
    virtual int32_t NextReplyFault(uint8_t channel) const = 0;
};

// The product's own channels. One instance per device; it lives as long as the chip is plugged in.
class ProductChannels {
  public:
    virtual ~ProductChannels() = default;
    // A packet from the host on any channel but the link's own (0, 1 and 127).
    virtual void OnPacket(DeviceContext& device, uint8_t channel, const std::vector<uint8_t>& payload) = 0;
    // The device started again (the end of a reset): whatever it held outside its memory is gone.
    virtual void OnRestart(DeviceContext&) {}
};

// A chip's factory EEPROM identity.
struct FactoryIdentity {
    std::string description;
    std::string manufacturer;
    std::string manufacturerId;
    std::string serialPrefix;  // the serial number is this prefix and hex digits from the location id
    int serialDigits = 7;
    bool programmedForLink = true;  // CBUS0-3 in I/O mode and the link's settings, as the maker ships it
};

struct ProductKind {
    std::string name;  // the word used in D2XXSIM_DEVICES and d2xxsim_attach
    FactoryIdentity identity;
    bool hasDevice = true;           // false: nothing answers behind the chip
    uint8_t identification[4] = {};  // major id, minor id, version major, version minor
    uint32_t initialMemorySize = 0;  // bytes of device memory when factory-fresh
    int32_t ownReplyFaults = 0;      // the product's own reply fault kinds, from D2XXSIM_REPLY_PRODUCT
};

// Registers a kind; a later registration of the same name replaces it.
void RegisterProduct(const ProductKind& kind);
const ProductKind* FindProduct(const std::string& name);

using ChannelsFactory = std::function<std::unique_ptr<ProductChannels>()>;
// Registers the channel handler made for each new device of the named kind.
void RegisterProductChannels(const std::string& name, ChannelsFactory factory);
// A new handler for the kind, or null when it has no channels of its own.
std::unique_ptr<ProductChannels> MakeProductChannels(const std::string& name);

// Registers at load time: `const ProductRegistration registration{kind};` in a product's file.
struct ProductRegistration {
    explicit ProductRegistration(const ProductKind& kind) { RegisterProduct(kind); }
};
struct ChannelsRegistration {
    ChannelsRegistration(const std::string& name, ChannelsFactory factory) {
        RegisterProductChannels(name, std::move(factory));
    }
};

}  // namespace d2xxsim
