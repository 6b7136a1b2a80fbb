#pragma once

namespace qvlib {

// The link chips found by the last enumeration.
class DeviceList {};

}  // namespace qvlib
