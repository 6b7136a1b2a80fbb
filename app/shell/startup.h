#pragma once

// The main program's start and end.
//
// Main reads the command line; "-register" registers the document types and ends at once. A later
// instance brings the first one's window to the front, hands it its document (copy-data tag 100 over
// the per-user socket named after the window property) and ends. Otherwise the main window is made,
// published under the window property, initialised with the document and shown. Shutdown undoes that
// when the window unloads, registers the document types and starts the restart program an update
// asked for.

#include <QByteArray>
#include <QString>

class EditorFactory;
class MainForm;

namespace Startup {

// The tag of a copy-data message that carries a document path.
constexpr quint32 kOpenDocumentTag = 100;

// True when the main window was shown: the program then runs until it unloads. editors must live as
// long as the window.
bool Main(const QString& commandLine, const EditorFactory& editors);
// Called once by the main window when it unloads.
void Shutdown();

void RegisterAllFileAssociations();

// The one main window, or null.
MainForm* GlobalMainForm();
// A copy-data message received from a later instance. A document handed over opens once the program
// is back at its top level (top_level.h), never inside the call.
void HandleCopyData(quint32 tag, const QByteArray& data);

}  // namespace Startup
