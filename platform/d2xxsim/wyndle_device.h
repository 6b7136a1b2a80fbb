#pragma once

// The simulated Wyndle: where its two programs and its receiver number lie in the device memory
// (d2xxsim_memory_read and d2xxsim_memory_write see this layout), and its own reply faults for tests.
//
// Requests and replies (a 16-bit value low byte first, "prog" 0 or 1):
//   178 [prog]                         -> 50 [prog, length low, length high]
//   179 [prog, offset lo, hi, count]   -> 51 [prog, offset lo, hi, samples...] (at most count, at most
//                                         128, none past the program's end)
//   180 [prog, length lo, hi]          -> 52 []   the program's length becomes that
//   181 [prog, offset lo, hi, samples] -> 53 []   samples past the program's length are not kept
//   182 [prog]                        -> 54 []
//   183 []                            -> 55 [receiver number]
//   184 [receiver number]             -> 56 []
// Requests shorter than their layout, or for a program other than 0 and 1, draw no reply. A
// factory-fresh Wyndle (nothing seeded, nothing persisted) holds two short programs: a 250-sample
// fade and a 150-sample blink.

#include <stdint.h>

#include "platform/d2xxsim/d2xxsim_control.h"

namespace d2xxsim::wyndle {

constexpr uint32_t kMaxSamples = 65535;
constexpr uint32_t kReceiverOffset = 0;
// Program p's length (16 bits, low byte first) and its samples.
constexpr uint32_t LengthOffset(int program) {
    return 1 + 2 * static_cast<uint32_t>(program);
}
constexpr uint32_t SamplesOffset(int program) {
    return 5 + static_cast<uint32_t>(program) * kMaxSamples;
}
constexpr uint32_t kMemorySize = 5 + 2 * kMaxSamples;

}  // namespace d2xxsim::wyndle

// The Wyndle's own reply faults for d2xxsim_fault_channel, besides the link's D2XXSIM_REPLY_* kinds.
enum {
    D2XXSIM_WYNDLE_REPLY_WRONG_PROGRAM =
        D2XXSIM_REPLY_PRODUCT,          // the program byte names the other one (50, 51)
    D2XXSIM_WYNDLE_REPLY_WRONG_OFFSET,  // the offset is one higher (51)
};

// The Wyndle's earlier fault call, for the tests written against it: d2xxsim_fault_channel on a
// Wyndle's reply channel (50..56), with these kinds.
enum {
    D2XXSIM_WYNDLE_WRONG_PROGRAM = 1,  // D2XXSIM_WYNDLE_REPLY_WRONG_PROGRAM
    D2XXSIM_WYNDLE_WRONG_OFFSET = 2,   // D2XXSIM_WYNDLE_REPLY_WRONG_OFFSET
    D2XXSIM_WYNDLE_SHORT = 3,          // D2XXSIM_REPLY_SHORT
    D2XXSIM_WYNDLE_LONG = 4,           // D2XXSIM_REPLY_LONG
    D2XXSIM_WYNDLE_DROP = 5,           // D2XXSIM_REPLY_DROP
    D2XXSIM_WYNDLE_DUPLICATE = 6,      // D2XXSIM_REPLY_DUPLICATE
};

// Applies the fault to the nth reply on replyChannel (50..56) that the Wyndle at the location sends
// from now on; replyChannel 0 clears every pending reply fault of the chip. 1 on success; 0 for an
// unknown chip, a chip that is not a Wyndle or a bad argument.
D2XXSIM_API int32_t d2xxsim_wyndle_fault(uint32_t locationId, int32_t replyChannel, uint32_t nth,
                                         int32_t kind);
