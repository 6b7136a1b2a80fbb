/*
 * Registers the PWM editor so the factory makes a WyndleControl for EditorClass::kWyndle.
 */
#include "app/pwm_editor/wyndle_editor.h"

#include "app/core/editor_class_names.h"
#include "app/link/editor_factory.h"
#include "app/pwm_editor/wyndle_control.h"

void RegisterWyndleEditor(EditorFactory& factory) {
    factory.Register(EditorClass::kWyndle, [](QWidget* parent) { return new WyndleControl(parent); });
}
