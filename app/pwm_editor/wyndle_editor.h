#pragma once

// The PWM editor as the shell hosts it: "Tavrel.WyndleControl".

class EditorFactory;

void RegisterWyndleEditor(EditorFactory& factory);
