#pragma once

// The shell's own screens, hosted like editors: EditorClass::kDefault (no device) and
// EditorClass::kProgrammer.

class EditorFactory;

void RegisterShellScreens(EditorFactory& factory);
