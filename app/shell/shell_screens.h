#pragma once

// The shell's own screens, hosted like editors: "Tavrel.DefaultControl" (no device) and
// "Tavrel.ProgrammerControl".

class EditorFactory;

void RegisterShellScreens(EditorFactory& factory);
