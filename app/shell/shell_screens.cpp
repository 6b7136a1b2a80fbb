/*
 * Registers the shell's two screens with the editor factory, pairing each class name with a
 * function that builds its control under the given parent.
 */
#include "app/shell/shell_screens.h"

#include "app/core/editor_class_names.h"
#include "app/link/editor_factory.h"
#include "app/shell/default_control.h"
#include "app/shell/programmer_control.h"

void RegisterShellScreens(EditorFactory& factory) {
    factory.Register(EditorClass::kDefault, [](QWidget* parent) { return new DefaultControl(parent); });
    factory.Register(EditorClass::kProgrammer, [](QWidget* parent) { return new ProgrammerControl(parent); });
}
