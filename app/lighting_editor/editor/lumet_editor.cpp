/*
 * Registers with the editor factory, under EditorClass::kLumet, a function that creates a
 * LumetControl inside the given parent widget.
 */
#include "app/lighting_editor/editor/lumet_editor.h"

#include "app/core/editor_class_names.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/link/editor_factory.h"

void RegisterLumetEditor(EditorFactory& factory) {
    factory.Register(EditorClass::kLumet, [](QWidget* parent) { return new LumetControl(parent); });
}
