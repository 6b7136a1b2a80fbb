#pragma once

namespace qvlib {

// The lines of a line file and the line being built or read.
class SerLine {};
class SerStore {};

}  // namespace qvlib
