#include "app/pwm_editor/wyndle_editor.h"

#include "app/link/editor_factory.h"
#include "app/pwm_editor/wyndle_control.h"

void RegisterWyndleEditor(EditorFactory& factory) {
    factory.Register(WyndleControl::kClassName, [](QWidget* parent) { return new WyndleControl(parent); });
}
