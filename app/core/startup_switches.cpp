/*
 * Reads one command-line word into a CommandLine, and separately stores the switches in a
 * function-local static that the mode queries read. The queries report only what the last
 * ApplySwitches call stored; before any call they are all false.
 */
#include "app/core/startup_switches.h"

#include "app/core/qv_paths.h"

namespace Startup {
namespace {

struct Switches {
    bool debug = false;
    bool program = false;
    bool program2 = false;
};

Switches& State() {
    static Switches switches;
    return switches;
}


}  // namespace

QString JoinArguments(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' '));
}

CommandLine ParseCommandLine(const QString& line) {
    CommandLine parsed;
    // Switches match in any case. Any other text, including an empty line, becomes the document
    // path.
    const QString lowered = line.toLower();
    if (lowered == QLatin1String("-debug")) {
        parsed.debug = true;
    } else if (lowered == QLatin1String("-program")) {
        parsed.program = true;
    } else if (lowered == QLatin1String("-program2")) {
        parsed.program = true;
        parsed.program2 = true;
    } else if (lowered == QLatin1String("-register")) {
        parsed.registerTypes = true;
    } else {
        QString path = line;
        // One pair of enclosing quotes is removed before the blanks are trimmed. So with a blank
        // outside the quotes, as in ` "a" `, the quotes stay and the path is `"a"`.
        if (path.size() >= 2 && path.front() == QLatin1Char('"') && path.back() == QLatin1Char('"')) {
            path = path.mid(1, path.size() - 2);
        }
        parsed.documentPath = QVIO::TrimBlanks(path);
    }
    return parsed;
}

void ApplySwitches(const CommandLine& parsed) {
    // Only the three mode flags are stored; registerTypes and documentPath are left to the caller.
    State() = Switches{parsed.debug, parsed.program || parsed.program2, parsed.program2};
}

bool IsDebugMode() {
    return State().debug;
}
bool IsProgramMode() {
    return State().program;
}
bool IsProgram2Mode() {
    return State().program2;
}

}  // namespace Startup
