#pragma once

// The control API of the simulated link chips in libd2xxsim.so, for tests.
//
// libd2xxsim.so answers the D2XX functions over simulated FT232R chips, each with a simulated device
// behind it. Besides those functions it exports the ones below, so a test running in the same process
// can change what is attached and look inside the chips. Tests link nothing: they dlopen the same file
// that QVLIB_D2XX names (dlopen of one file returns the one loaded instance) and bind these by name;
// platform/d2xxsim/d2xxsim_client.h does that.
//
// Chips are named by their D2XX location id. Every function that takes one fails (0 or -1, outputs
// untouched) for a location id that no attached chip has, unless it says otherwise.
//
// Configuration read at the first use of the simulator and again by d2xxsim_reset():
//   D2XXSIM_DEVICES   comma-separated chip kinds attached at start: "wyndle", "blank", "lumet".
//                     Unset: one "wyndle". Empty: no chips. Location ids are 0x1001, 0x1002, ... in
//                     list order.
//   D2XXSIM_STATE     a folder where each chip's EEPROM and device memory persist between runs.
//   D2XXSIM_REALTIME  "1" paces the line at 19200 baud, 11 bits a byte; otherwise the line is instant.

#include <stdint.h>

#define D2XXSIM_API extern "C" __attribute__((visibility("default")))

// Every setting in a chip's EEPROM, as X(type, name), named and ordered as in the driver's
// program-data record (FT_PROGRAM_DATA, version 2). Cbus0..Cbus3 in I/O mode (10) is what CBUS
// bit-bang, and so the device's reset line, needs.
// clang-format off
#define D2XXSIM_EEPROM_SETTINGS(X) \
    X(uint16_t, VendorId) \
    X(uint16_t, ProductId) \
    X(uint16_t, MaxPower) \
    X(uint16_t, PnP) \
    X(uint16_t, SelfPowered) \
    X(uint16_t, RemoteWakeup) \
    X(uint8_t, Rev4) \
    X(uint8_t, IsoIn) \
    X(uint8_t, IsoOut) \
    X(uint8_t, PullDownEnable) \
    X(uint8_t, SerNumEnable) \
    X(uint8_t, USBVersionEnable) \
    X(uint16_t, USBVersion) \
    X(uint8_t, Rev5) \
    X(uint8_t, IsoInA) \
    X(uint8_t, IsoInB) \
    X(uint8_t, IsoOutA) \
    X(uint8_t, IsoOutB) \
    X(uint8_t, PullDownEnable5) \
    X(uint8_t, SerNumEnable5) \
    X(uint8_t, USBVersionEnable5) \
    X(uint16_t, USBVersion5) \
    X(uint8_t, AIsHighCurrent) \
    X(uint8_t, BIsHighCurrent) \
    X(uint8_t, IFAIsFifo) \
    X(uint8_t, IFAIsFifoTar) \
    X(uint8_t, IFAIsFastSer) \
    X(uint8_t, AIsVCP) \
    X(uint8_t, IFBIsFifo) \
    X(uint8_t, IFBIsFifoTar) \
    X(uint8_t, IFBIsFastSer) \
    X(uint8_t, BIsVCP) \
    X(uint8_t, UseExtOsc) \
    X(uint8_t, HighDriveIOs) \
    X(uint8_t, EndpointSize) \
    X(uint8_t, PullDownEnableR) \
    X(uint8_t, SerNumEnableR) \
    X(uint8_t, InvertTXD) \
    X(uint8_t, InvertRXD) \
    X(uint8_t, InvertRTS) \
    X(uint8_t, InvertCTS) \
    X(uint8_t, InvertDTR) \
    X(uint8_t, InvertDSR) \
    X(uint8_t, InvertDCD) \
    X(uint8_t, InvertRI) \
    X(uint8_t, Cbus0) \
    X(uint8_t, Cbus1) \
    X(uint8_t, Cbus2) \
    X(uint8_t, Cbus3) \
    X(uint8_t, Cbus4) \
    X(uint8_t, RIsD2XX)
// clang-format on

// One chip's EEPROM as the simulator holds it: every setting of the driver's record, and the four
// strings as zero-terminated bytes (no code page).
struct d2xxsim_eeprom {
#define D2XXSIM_EEPROM_FIELD(type, name) type name;
    D2XXSIM_EEPROM_SETTINGS(D2XXSIM_EEPROM_FIELD)
#undef D2XXSIM_EEPROM_FIELD
    char description[64];
    char manufacturer[64];
    char manufacturerId[64];
    char serialNumber[32];
};

// The state of one chip's line and of the device behind it.
struct d2xxsim_line {
    uint32_t baudRate;  // 9600 until the host sets it
    uint8_t wordLength;
    uint8_t stopBits;  // 0 one stop bit, 2 two stop bits (the D2XX encoding)
    uint8_t parity;
    uint8_t open;  // 1 while a handle is open on the chip
    uint16_t flowControl;
    uint32_t readTimeoutMs;
    uint32_t writeTimeoutMs;
    uint32_t timeoutSets;  // FT_SetTimeouts calls since the chip was attached
    uint8_t bitMask;       // last FT_SetBitMode mask and mode
    uint8_t bitMode;
    uint8_t inReset;           // 1 while the device is held in reset by low CBUS pins
    uint8_t negotiated;        // 1 after the device sent its identification, until an exit request or reset
    uint32_t resetPulses;      // times the device was released from reset
    uint32_t lastResetHeldMs;  // how long the last reset was held
    uint32_t hellos;           // hello bursts the device received
    uint32_t replies;          // frames the device sent (before reply faults)
    uint32_t writes;           // FT_Write calls that succeeded
    uint32_t lastWriteSize;    // bytes of the last successful FT_Write
    uint32_t pendingToHost;    // bytes waiting in the chip's receive queue
};

// Faults that stay until cleared (a bit set; d2xxsim_set_faults replaces the whole set).
enum {
    D2XXSIM_FAULT_NO_ECHO = 1 << 0,            // hellos draw no 0xAA echo
    D2XXSIM_FAULT_NO_IDENTIFICATION = 1 << 1,  // hellos draw no identification packet
    D2XXSIM_FAULT_BAD_ID_CHECKSUM = 1 << 2,    // the identification's fifth byte is off by one
    D2XXSIM_FAULT_FAIL_WRITES = 1 << 3,        // FT_Write fails, nothing written
    D2XXSIM_FAULT_REFUSE_OPEN = 1 << 4,        // FT_OpenEx fails (as when another program has it)
    D2XXSIM_FAULT_REFUSE_EEPROM = 1 << 5,      // FT_EE_Read and FT_EE_Program fail
    D2XXSIM_FAULT_FAIL_TIMEOUTS = 1 << 6,      // FT_SetTimeouts fails
};

// What happens to one reply of the device (d2xxsim_fault_channel, d2xxsim_fault_reply).
enum {
    D2XXSIM_REPLY_DROP = 1,       // never sent
    D2XXSIM_REPLY_DELAY = 2,      // reaches the host delayMs later than it would have
    D2XXSIM_REPLY_DUPLICATE = 3,  // sent twice
    D2XXSIM_REPLY_CORRUPT = 4,    // sent with a wrong frame checksum, so the host drops it
    D2XXSIM_REPLY_SHORT = 5,      // the last payload byte is left off
    D2XXSIM_REPLY_LONG = 6,       // one byte (0x5A) more at the end of the payload
    // Sent; once it has left the chip's receive queue (read by the host), the chip is unplugged for
    // delayMs and then plugged in again where it was, with its device started afresh: what it held
    // outside its memory (a program being staged) is lost, its memory and EEPROM stay. A device that
    // loses its power does that.
    D2XXSIM_REPLY_LOSE_CONTACT = 7,
    // Kinds from here on are the product's own; its header lists them.
    D2XXSIM_REPLY_PRODUCT = 16,
};

// Closes every handle, writes pending state to D2XXSIM_STATE, forgets every chip, fault and log,
// then reads the configuration again and attaches the configured chips.
D2XXSIM_API void d2xxsim_reset(void);

// Plugs in a chip of the given kind ("wyndle", "blank", "lumet") at the location id (0 picks the next
// free id). A chip plugged in again at a location it was unplugged from comes back with its EEPROM and
// device memory; otherwise they are loaded from D2XXSIM_STATE when present, else factory-fresh.
// Returns the location id; 0 for an unknown kind or a location already in use.
D2XXSIM_API uint32_t d2xxsim_attach(const char* kind, uint32_t locationId);

// Unplugs the chip: it leaves the device list, and every call on a handle still open on it fails
// except FT_Close. 1 on success.
D2XXSIM_API int32_t d2xxsim_detach(uint32_t locationId);

// The attached chips, in the order the driver reports them (the order they were plugged in).
D2XXSIM_API int32_t d2xxsim_chip_count(void);
D2XXSIM_API uint32_t d2xxsim_chip_location(int32_t index);  // 0 outside 0..count-1

// Copies the chip's EEPROM out, or replaces it (as a programmer would, taking effect at once and
// persisting like FT_EE_Program). 1 on success.
D2XXSIM_API int32_t d2xxsim_eeprom_read(uint32_t locationId, struct d2xxsim_eeprom* out);
D2XXSIM_API int32_t d2xxsim_eeprom_write(uint32_t locationId, const struct d2xxsim_eeprom* in);

// The device's own memory (its programs and settings; the layout is the product's). The size in
// bytes, or -1 for an unknown chip or a chip with no device behind it.
D2XXSIM_API int32_t d2xxsim_memory_size(uint32_t locationId);
// Copies up to length bytes from offset; returns how many were copied, -1 on an unknown chip.
D2XXSIM_API int32_t d2xxsim_memory_read(uint32_t locationId, uint32_t offset, uint8_t* out, uint32_t length);
// Seeds length bytes at offset, growing the memory when needed. 1 on success.
D2XXSIM_API int32_t d2xxsim_memory_write(uint32_t locationId, uint32_t offset, const uint8_t* bytes,
                                         uint32_t length);

// Copies the chip's line and device state out. 1 on success.
D2XXSIM_API int32_t d2xxsim_line_state(uint32_t locationId, struct d2xxsim_line* out);

// Replaces the chip's set of lasting faults (D2XXSIM_FAULT_* bits; 0 clears them). 1 on success.
D2XXSIM_API int32_t d2xxsim_set_faults(uint32_t locationId, uint32_t faults);

// Applies one D2XXSIM_REPLY_* fault (or one of the product's own kinds) to the nth reply the device
// sends on replyChannel from now on (1 is the next one there; replyChannel -1 counts the replies on
// every channel). delayMs is used by D2XXSIM_REPLY_DELAY and D2XXSIM_REPLY_LOSE_CONTACT only. Several may be
// pending; when two fall on one reply the first set wins. Faults belong to the chip: they go when it is
// unplugged or the simulator is reset. 1 on success; 0 for an unknown chip, a chip with no device behind it,
// nth 0, a channel outside -1..255 or a kind the product does not have.
D2XXSIM_API int32_t d2xxsim_fault_channel(uint32_t locationId, int32_t replyChannel, uint32_t nth,
                                          int32_t kind, uint32_t delayMs);
// The same on every channel: d2xxsim_fault_channel(locationId, -1, nth, kind, delayMs).
D2XXSIM_API int32_t d2xxsim_fault_reply(uint32_t locationId, uint32_t nth, int32_t kind, uint32_t delayMs);

// The log of packets the device received (every frame it decoded, in order, exit requests included).
D2XXSIM_API int32_t d2xxsim_request_count(uint32_t locationId);
// Entry index: its channel into *channel and up to capacity payload bytes into payload (may be null
// when capacity is 0). Returns the entry's full payload length, -1 when there is no such entry.
D2XXSIM_API int32_t d2xxsim_request_get(uint32_t locationId, int32_t index, int32_t* channel,
                                        uint8_t* payload, uint32_t capacity);
D2XXSIM_API int32_t d2xxsim_request_clear(uint32_t locationId);
