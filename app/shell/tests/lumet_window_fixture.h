#pragma once

// The maker's edition's main window with the lighting editor, on the simulated chips: the fixture of
// the tests that drive the lighting editor through the real window, its menus and its keys.

#include <QtTest/QTest>
#include <memory>

#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/editor/lumet_editor.h"
#include "app/lighting_editor/editor/tests/lumet_fixture.h"
#include "app/link/editor_factory.h"
#include "app/shell/shell_screens.h"
#include "app/shell/tests/frame_fixture.h"

namespace frametest {

class LumetInMainWindow : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeLink();
        RegisterShellScreens(factory_);
        RegisterLumetEditor(factory_);
    }

    MainForm& Open(const QString& fileToOpen = QString()) {
        form = std::make_unique<MainForm>(factory_);
        form->UpdateTimer()->stop();
        form->Initialize(fileToOpen);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return *form;
    }

    LumetControl* Editor() { return qobject_cast<LumetControl*>(form->UI()); }

    EditorFactory factory_;
};

}  // namespace frametest
