#pragma once

// The simulated Lumet (D2XXSIM_DEVICES=lumet): the maker's six-channel lighting controller behind a
// Tavrel link in the maker's identity ("Lumet", "Quorvane Works", "QV"; identification 1, 1, version
// 1.0). What tests use to drive and inspect it:
//
//   d2xxsim_memory_read / d2xxsim_memory_size   the committed program, laid out as below (kMemorySize
//                                               bytes); it persists with D2XXSIM_STATE.
//   d2xxsim_memory_write                        seeds the committed program.
//   d2xxsim_lumet_staged                        the program being received, in the same layout; it
//                                               becomes the committed one at the end request.
//   d2xxsim_request_count / _get / _clear       every packet the controller received, in order.
//   d2xxsim_fault_channel(chip, 20, nth, kind, delayMs)
//                                               a fault on the nth reply on channel 20 from now on:
//                                               D2XXSIM_REPLY_DROP, _DELAY, _DUPLICATE, _SHORT (the
//                                               checksum byte left off), _CORRUPT (a frame the host
//                                               drops), _LOSE_CONTACT (unplugged for delayMs once the
//                                               reply is read, back with nothing staged), or the
//                                               Lumet's own kinds below. Channels 25 to
//                                               31 (the dump) take the D2XXSIM_REPLY_* kinds too.
//   d2xxsim::LumetClient (lumet_client.h)       binds d2xxsim_lumet_staged in a test process.
//
// Requests and replies:
//   148 [kind][data...] -> 20 [kind, status, checksum]
//       checksum = (kind + every data byte) mod 256, of the request as received; status 1 accepted, 0
//       refused (nothing is staged): a kind it does not know, a length other than the kind's, a block
//       index of 106 or more, a start or end byte other than 255 and 64. An empty request draws no reply.
//       kind 6 [255]                   start: staging starts again from the committed program
//       kind 5 [index, time, bright]... 1 to 18 blocks (index 0..105): time and brightness codes
//       kind 3 [6 first blocks, count] the first block of each channel's top track, the block count
//                                      (at most 106)
//       kind 4 [6 first blocks]        the first block of each channel's bottom track
//       kind 7 [6], 2 [6], 8 [6], 1 [6] per channel: no-signal flag (1: top track), hysteresis code,
//                                      turn-off point code, trip point code
//       kind 6 [64]                    end: the staged program becomes the committed one
//   149 [] -> the committed program on seven channels:
//       25 the 106 time codes           26 the 6 first top blocks and the block count
//       27 the 6 first bottom blocks    28 the 106 brightness codes
//       29 the 6 hysteresis codes       30 the 6 no-signal flags      31 the 6 turn-off point codes
// What was staged and not committed is lost when the controller is reset.

#include <stdint.h>

#include "platform/d2xxsim/d2xxsim_control.h"

namespace d2xxsim::lumet {

constexpr uint32_t kBlocks = 106;
constexpr uint32_t kChannels = 6;
constexpr uint32_t kTimeCodes = 0;                                // one per block
constexpr uint32_t kBrightnessCodes = kTimeCodes + kBlocks;       // one per block
constexpr uint32_t kTopFirstBlocks = kBrightnessCodes + kBlocks;  // one per channel
constexpr uint32_t kBlockCount = kTopFirstBlocks + kChannels;
constexpr uint32_t kBottomFirstBlocks = kBlockCount + 1;
constexpr uint32_t kNoSignal = kBottomFirstBlocks + kChannels;
constexpr uint32_t kHysteresis = kNoSignal + kChannels;
constexpr uint32_t kTurnOffPoints = kHysteresis + kChannels;
constexpr uint32_t kTripPoints = kTurnOffPoints + kChannels;
constexpr uint32_t kMemorySize = kTripPoints + kChannels;

}  // namespace d2xxsim::lumet

// The Lumet's own reply faults for d2xxsim_fault_channel on channel 20.
enum {
    D2XXSIM_LUMET_WRONG_KIND = D2XXSIM_REPLY_PRODUCT,  // the reply names the next kind up
    D2XXSIM_LUMET_BAD_CHECKSUM,                        // the reply's checksum is one too high
    D2XXSIM_LUMET_REFUSED,                             // the request is refused (status 0), nothing staged
};

// Copies up to length bytes of the staged program from offset (the committed program when nothing is
// being staged); returns how many were copied, -1 for an unknown chip or a chip that is not a Lumet.
D2XXSIM_API int32_t d2xxsim_lumet_staged(uint32_t locationId, uint32_t offset, uint8_t* out, uint32_t length);
