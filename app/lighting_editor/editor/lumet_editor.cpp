#include "app/lighting_editor/editor/lumet_editor.h"

#include "app/lighting_editor/editor/lumet_control.h"
#include "app/link/editor_factory.h"

void RegisterLumetEditor(EditorFactory& factory) {
    factory.Register(LumetControl::kClassName, [](QWidget* parent) { return new LumetControl(parent); });
}
