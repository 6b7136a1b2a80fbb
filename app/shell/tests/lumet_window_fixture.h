#pragma once

// The maker's edition's main window with the lighting editor, on the simulated chips: the fixture of
// the tests that drive the lighting editor through the real window, its menus and its keys.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QWindow>
#include <QtTest/QTest>
#include <memory>

#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/editor/lumet_editor.h"
#include "app/lighting_editor/editor/tests/lumet_fixture.h"
#include "app/link/editor_factory.h"
#include "app/shell/shell_screens.h"
#include "app/shell/tests/frame_fixture.h"

namespace frametest {

// The left button pressed on a widget through its window's input, as the window system delivers a
// real press: the widget under it takes the moves and the release, and Qt's button state follows
// (QGuiApplication::mouseButtons). Released when it goes, so that no failed check leaves the button
// held for the cases after it: held, it keeps work waiting for the top level from running.
class HeldMouse {
  public:
    HeldMouse(QWidget* widget, QPoint at)
        : window_(widget->window()->windowHandle()), at_(widget->mapTo(widget->window(), at)) {
        QTest::mousePress(window_, Qt::LeftButton, {}, at_);
    }
    ~HeldMouse() { Release(); }
    HeldMouse(const HeldMouse&) = delete;
    HeldMouse& operator=(const HeldMouse&) = delete;

    // By offset, in the window, from where the pointer is.
    void MoveBy(QPoint offset) {
        at_ += offset;
        QTest::mouseMove(window_, at_);
    }
    void Release() {
        if (held_ && window_) {
            QTest::mouseRelease(window_, Qt::LeftButton, {}, at_);
        }
        held_ = false;
    }

  private:
    QPointer<QWindow> window_;
    QPoint at_;
    bool held_ = true;
};

// Text dragged from another program and dropped at the start of a box, as the toolkit hands
// a drop to the widget under it: the box takes the text where it falls, and the focus stays where it
// was.
inline void DropAtTheStart(QLineEdit* box, const QString& text) {
    ASSERT_TRUE(box->acceptDrops());
    QMimeData data;
    data.setText(text);
    const QPoint at(2, box->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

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
