#pragma once

namespace qvlib {

// Holds the update-check object between the update-check exports.
class UpdateCheckHolder {};

}  // namespace qvlib
