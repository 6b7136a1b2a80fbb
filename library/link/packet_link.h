#pragma once

namespace qvlib {

// The polled packet link over the open device.
class PacketLink {};

}  // namespace qvlib
