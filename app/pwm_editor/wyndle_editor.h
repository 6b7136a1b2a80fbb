#pragma once

// The PWM editor as the shell hosts it: EditorClass::kWyndle.

class EditorFactory;

void RegisterWyndleEditor(EditorFactory& factory);
