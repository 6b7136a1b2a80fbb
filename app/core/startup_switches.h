#pragma once

// The program's command line: one switch or the path of a document, read once at start.
//
// A switch counts only when it is the whole line, in any mix of upper and lower case; anything else,
// the empty line included, is the path of a document to open.

#include <QString>
#include <QStringList>

namespace Startup {

struct CommandLine {
    bool debug = false;
    bool program = false;   // "-program" or "-program2"
    bool program2 = false;  // "-program2"
    bool registerTypes = false;
    QString documentPath;
};

// The whole command line as the program sees it: its arguments (without the program's own name)
// joined by single blanks.
QString JoinArguments(const QStringList& arguments);

CommandLine ParseCommandLine(const QString& line);

// Keeps the three switches of the parse for the rest of the run.
void ApplySwitches(const CommandLine& parsed);

bool IsDebugMode();
bool IsProgramMode();
bool IsProgram2Mode();

}  // namespace Startup
