#pragma once

// The lighting editor as the shell hosts it: "Tavrel.LumetControl".

class EditorFactory;

void RegisterLumetEditor(EditorFactory& factory);
