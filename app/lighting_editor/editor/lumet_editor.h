#pragma once

// The lighting editor as the shell hosts it: EditorClass::kLumet.

class EditorFactory;

void RegisterLumetEditor(EditorFactory& factory);
