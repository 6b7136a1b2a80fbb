// The maker's edition: the lighting editor reached from the no-device screen and from an attached
// simulated Lumet, hosted by the real main window, whose File and Edit menus work on its document.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest/QTest>

#include "app/core/branding.h"
#include "app/core/picture_box.h"
#include "app/history/history.h"
#include "app/lighting_editor/lumet_control.h"
#include "app/lighting_editor/lumet_editor.h"
#include "app/lighting_editor/lumet_programmer.h"
#include "app/lighting_editor/lumet_programming.h"
#include "app/lighting_editor/lumet_scrollable_tracks.h"
#include "app/lighting_editor/lumet_track.h"
#include "app/lighting_editor/lumet_track_element.h"
#include "app/link/editor_factory.h"
#include "app/shell/default_control.h"
#include "app/shell/shell_screens.h"
#include "app/shell/startup.h"
#include "app/shell/tests/frame_fixture.h"
#include "platform/d2xxsim/lumet_device.h"

namespace frametest {
namespace {

using Segments = std::vector<std::pair<int32_t, double>>;

Segments SegmentsOf(const LumetTrack* track) {
    Segments segments;
    for (int32_t i = 1; i <= track->GetTrackCount(); ++i) {
        segments.emplace_back(track->GetTrack(i)->brightness(), track->GetTrack(i)->time());
    }
    return segments;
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

TEST_F(LumetInMainWindow, TheMakersEditionStartsWithTheLightingEditor) {
    EXPECT_EQ(Branding::ProductName, QStringLiteral("Lumet"));
    EXPECT_TRUE(Branding::BrandIsMaker());
    Open();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumet"));
}

// The lighting editor suggests no client size: the window opens at the editor's designed size, and
// the button row spans the main frame, so every button of the row shows.
TEST_F(LumetInMainWindow, TheWindowShowsTheWholeLightingEditor) {
    MainForm& window = Open();
    window.show();
    LumetControl* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(editor->width(), editor->sizeHint().width());
    EXPECT_GE(editor->height(), editor->sizeHint().height());
    auto* row = editor->findChild<QWidget*>(QStringLiteral("ControlFrame"));
    auto* program = editor->findChild<QWidget*>(QStringLiteral("ProgramButton"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(row->width(), editor->findChild<QWidget*>(QStringLiteral("MainFrame"))->width());
    EXPECT_LE(program->geometry().right(), row->width());
}

// In the program modes the no-device screen comes first; its product picture asks for the editor.
TEST_F(LumetInMainWindow, NoDeviceScreenPictureHostsTheLightingEditor) {
    MakeLink(QStringLiteral("-program"));
    MainForm& window = Open();
    auto* screen = qobject_cast<DefaultControl*>(window.UI());
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->MainFrame()->isHidden()) << "the maker's edition offers the product choice";
    QTest::mouseClick(screen->LumetPicture(), Qt::LeftButton);
    DeleteLaterNow();
    LumetControl* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window.historyObject(), editor->historyObject());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lumet"));
    EXPECT_FALSE(link().MaintainConnection()) << "the lighting editor connects only for its commands";
    EXPECT_TRUE(Item("mnuFileSave")->isVisible());
    EXPECT_TRUE(MenuOf("mnuEdit")->menuAction()->isVisible());
}

TEST_F(LumetInMainWindow, AttachedLumetIsIdentifiedAndHostsTheLightingEditor) {
    MakeLink(QStringLiteral("-program"));
    sim.attach("lumet", 0);
    MainForm& window = Open();
    ASSERT_NE(qobject_cast<DefaultControl*>(window.UI()), nullptr);
    for (int i = 0; i < 10 && !Editor(); ++i) {
        Step();
    }
    DeleteLaterNow();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(link().Class(), LumetControl::kClassName);
}

// "Program" writes the editor's tracks and settings into the attached Lumet; the programming window
// belongs to the main window.
TEST_F(LumetInMainWindow, ProgramButtonWritesTheProgramIntoTheAttachedLumet) {
    namespace layout = d2xxsim::lumet;
    const uint32_t location = sim.attach("lumet", 0);
    // The command's busy waits read the clock: it moves a millisecond at every reading.
    clock.SetAutoAdvance(1);
    Open();
    LumetControl* editor = Editor();
    ASSERT_NE(editor, nullptr);
    Step(3);
    editor->Tracks()->SetSelectedIndex(1);
    QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
    editor->setData(2, QStringLiteral("Trip Point"), QStringLiteral("70"));
    QTest::mouseClick(editor->ProgramButton(), Qt::LeftButton);

    const QList<LumetProgramming*> windows = form->findChildren<LumetProgramming*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->Status()->text(), QStringLiteral("Programming complete."));
    std::vector<uint8_t> memory(layout::kMemorySize);
    ASSERT_EQ(sim.memory_read(location, 0, memory.data(), layout::kMemorySize),
              static_cast<int32_t>(layout::kMemorySize));
    EXPECT_EQ(memory[layout::kBlockCount], 12);
    EXPECT_EQ(memory[layout::kTripPoints + 1], LumetProgrammer::PercentCode(70));
    EXPECT_EQ(memory[layout::kTripPoints], LumetProgrammer::PercentCode(50));
    EXPECT_FALSE(link().MaintainConnection()) << "the connection is let go after the command";
}

// A program made in the window, saved, dropped by New and opened again in a new window and editor.
TEST_F(LumetInMainWindow, DocumentsRoundTripThroughTheFileAndEditMenus) {
    Open();
    LumetControl* editor = Editor();
    ASSERT_NE(editor, nullptr);

    // Two segments on channel 1's top track and a setting of channel 2.
    editor->Tracks()->SetSelectedIndex(1);
    QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
    QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
    editor->TabStrip1()->setCurrentIndex(1);
    editor->ChannelMaxCurrent()->setText(QStringLiteral("180"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(editor->ChannelMaxCurrent(), &out);
    EXPECT_TRUE(form->windowTitle().endsWith(QLatin1Char('*')));

    // Undo and Redo from the Edit menu; Copy and Paste follow the selection.
    ASSERT_TRUE(Item("mnuEditUndo")->isEnabled());
    Item("mnuEditUndo")->trigger();
    EXPECT_EQ(editor->data(2, QStringLiteral("Max Current")), QStringLiteral("100"));
    Item("mnuEditRedo")->trigger();
    EXPECT_EQ(editor->data(2, QStringLiteral("Max Current")), QStringLiteral("180"));
    editor->TabStrip1()->setCurrentIndex(0);
    editor->Tracks()->SetSelectedIndex(1);
    editor->Channel(1, false)->SetSelectedIndex(1);
    ASSERT_TRUE(Item("mnuEditCopy")->isEnabled());
    EXPECT_FALSE(Item("mnuEditPaste")->isEnabled());
    Item("mnuEditCopy")->trigger();
    EXPECT_TRUE(Item("mnuEditPaste")->isEnabled());
    Item("mnuEditPaste")->trigger();
    EXPECT_EQ(SegmentsOf(editor->Channel(1, false)), (Segments{{50, 1}, {50, 1}, {50, 1}}));
    editor->Channel(1, false)->SetSelectedIndex(3);
    Item("mnuEditDelete")->trigger();
    const Segments made{{50, 1}, {50, 1}};
    EXPECT_EQ(SegmentsOf(editor->Channel(1, false)), made);

    const QString path = QString::fromStdString((Home() / "show.lumet").string());
    prompts.AnswerFile(FileAnswer{path, 1});
    Item("mnuFileSaveAs")->trigger();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumet - ") + path);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].file.filter,
              QStringLiteral("Lumet Programs (*.lumet)|*.lumet|All Files (*.*)|*.*"));

    Item("mnuFileNew")->trigger();
    EXPECT_EQ(editor->Channel(1, false)->GetTrackCount(), 0);
    EXPECT_EQ(editor->data(2, QStringLiteral("Max Current")), QStringLiteral("100"));

    // A new window opened with the file picks the lighting editor by the file's type.
    form.reset();
    DeleteLaterNow();
    Open(path);
    LumetControl* reopened = Editor();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(SegmentsOf(reopened->Channel(1, false)), made);
    EXPECT_EQ(reopened->data(2, QStringLiteral("Max Current")), QStringLiteral("180"));
    EXPECT_FALSE(reopened->historyObject()->SaveDirty());
    EXPECT_TRUE(Item("mnuEditUndo")->isEnabled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumet - ") + path);
}

// A document named on the command line opens fitted to the track view, as the same document opened
// from the File menu of the shown window does.
TEST_F(LumetInMainWindow, ADocumentOnTheCommandLineOpensFittedLikeOneFromTheFileMenu) {
    // 20 s on channel 1's top track, far wider than the view at the default scale.
    Open();
    LumetControl* editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->Tracks()->SetSelectedIndex(1);
    for (int i = 0; i < 20; ++i) {
        QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
    }
    const QString path = QString::fromStdString((Home() / "long show.lumet").string());
    prompts.AnswerFile(FileAnswer{path, 1});
    Item("mnuFileSaveAs")->trigger();
    prompts.AnswerFile(FileAnswer{path, 1});
    Item("mnuFileOpen")->trigger();
    const LumetScrollableTracks* tracks = editor->Tracks();
    const float fromMenu = tracks->TimeScale();
    EXPECT_LT(fromMenu, LumetScrollableTracks::kDefaultTimeScale);
    EXPECT_LE(tracks->ContentWidthTwips(), tracks->ContainerWidth());
    EXPECT_GT(tracks->ContentWidthTwips(), tracks->ContainerWidth() / 2);
    form.reset();
    DeleteLaterNow();

    // The program's own start with the path as its command line.
    ASSERT_TRUE(Startup::Main(QStringLiteral("\"") + path + QStringLiteral("\""), factory_));
    MainForm* window = Startup::GlobalMainForm();
    ASSERT_NE(window, nullptr);
    window->UpdateTimer()->stop();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* started = qobject_cast<LumetControl*>(window->UI());
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->historyObject()->savePath(), path);
    EXPECT_EQ(started->Tracks()->TimeScale(), fromMenu);
    EXPECT_LE(started->Tracks()->ContentWidthTwips(), started->Tracks()->ContainerWidth());
    window->close();
    DeleteLaterNow();
    EXPECT_EQ(Startup::GlobalMainForm(), nullptr);
}

}  // namespace
}  // namespace frametest
