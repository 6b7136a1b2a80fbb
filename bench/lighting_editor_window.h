#pragma once

// The lighting editor as the document benchmarks open documents in it: filling a shown window of
// 1000 x 700 pixels, with the first showing done before anything is timed.

#include <QApplication>
#include <QWidget>

#include "app/lighting_editor/editor/lumet_control.h"

struct LightingEditorWindow {
    QWidget window;
    LumetControl* editor;

    LightingEditorWindow() : editor(new LumetControl(&window)) {
        window.resize(1000, 700);
        editor->resize(window.size());
        window.show();
        QApplication::processEvents();
    }
};
