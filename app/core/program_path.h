#pragma once

// The full path of the running program.

#include <QString>

namespace QVIO {

// The absolute path of the running program's file.
QString ProgramPath();

}  // namespace QVIO
