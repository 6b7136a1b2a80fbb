// The maker's edition: the lighting editor reached from the no-device screen and from an attached
// simulated Lumet, hosted by the real main window, whose File and Edit menus work on its document.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <functional>

#include "app/core/branding.h"
#include "app/core/editor_class_names.h"
#include "app/core/picture_box.h"
#include "app/history/history.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/editor/lumet_editor.h"
#include "app/lighting_editor/programmer/lumet_programmer.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"
#include "app/link/editor_factory.h"
#include "app/shell/default_control.h"
#include "app/shell/shell_screens.h"
#include "app/shell/startup.h"
#include "app/shell/tests/lumet_window_fixture.h"
#include "platform/d2xxsim/lumet_device.h"
#include "tools/testsupport/first_event.h"

namespace frametest {
namespace {

using lumettest::Segments;
using lumettest::SegmentsOf;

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
    EXPECT_EQ(link().Class(), EditorClass::kLumet);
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

// A first start with a lighting document's name ending in "/": the name is a folder, so the lighting
// editor, chosen by the name's type, says the file is not found, and no document opens.
TEST_F(LumetInMainWindow, ADocumentNameEndingInASlashIsNotFound) {
    const QString path = QString::fromStdString((Home() / "show.lumet").string());
    Open();
    prompts.AnswerFile(FileAnswer{path, 1});
    Item("mnuFileSaveAs")->trigger();
    form.reset();
    DeleteLaterNow();
    prompts.Clear();

    ASSERT_TRUE(Startup::Main(QStringLiteral("\"") + path + QStringLiteral("/\""), factory_));
    MainForm* window = Startup::GlobalMainForm();
    ASSERT_NE(window, nullptr);
    window->UpdateTimer()->stop();
    auto* started = qobject_cast<LumetControl*>(window->UI());
    ASSERT_NE(started, nullptr) << "the lighting editor, for a name of its type";
    EXPECT_EQ(prompts.MessageTexts(), (std::vector<QString>{QStringLiteral("File not found.")}));
    EXPECT_EQ(started->historyObject()->savePath(), QString());
    window->close();
    DeleteLaterNow();
    EXPECT_EQ(Startup::GlobalMainForm(), nullptr);
}

}  // namespace
}  // namespace frametest

namespace frametest {
namespace {

// Cut and Delete of the Edit menu, by their keys and as menu items, with the focus on the segment or
// in one of its boxes: the segment after the gap is selected on the same track, and the focus that
// Qt moves off the removed segment selects nothing in the other track. Ctrl+X in a box is the box's
// own (text editing) and leaves the segments alone.
TEST_F(LumetInMainWindow, EditMenuCutAndDeleteKeepTheTrackAndSelectTheNextSegment) {
    Open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    LumetControl* editor = Editor();
    ASSERT_NE(editor, nullptr);
    LumetTrack* top = editor->Channel(1, false);
    LumetTrack* bottom = editor->Channel(1, true);
    struct Case {
        const char* name;
        bool inBox;
        std::function<void()> command;
        Segments top;
        int32_t selected;
    };
    const Segments two{{50, 1}, {50, 1}};
    const auto ctrlX = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier); };
    const Case cases[] = {
        {"Ctrl+X on the segment", false, ctrlX, two, 2},
        {"Delete on the segment", false, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete); },
         two, 2},
        {"Edit > Cut from a box", true, [this] { Item("mnuEditCut")->trigger(); }, two, 2},
        {"Edit > Delete from a box", true, [this] { Item("mnuEditDelete")->trigger(); }, two, 2},
        {"Ctrl+X in a box", true, ctrlX, {{50, 1}, {50, 1}, {50, 1}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.AnswerMessage(QMessageBox::No);  // the save prompt
        editor->historyObject()->NewHistory();
        prompts.Clear();
        // Three segments on the top track, three on the bottom one, made with the Add button.
        for (LumetTrack* track : {top, bottom}) {
            editor->Tracks()->SetSelectedIndex(track == top ? 1 : 2);
            track->SetSelectedIndex(0);
            for (int i = 0; i < 3; ++i) {
                QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
            }
        }
        const int32_t bottomSelected = bottom->SelectedIndex();
        QWidget* target = top->GetTrack(3);
        if (c.inBox) {
            target = top->GetTrack(3)->TimeBox();
            QTest::mouseClick(target, Qt::LeftButton);
        } else {
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
        }
        ASSERT_EQ(QApplication::focusWidget(), target);
        ASSERT_EQ(editor->Tracks()->SelectedIndex(), 1);
        c.command();
        EXPECT_EQ(SegmentsOf(top), c.top);
        EXPECT_EQ(editor->Tracks()->SelectedIndex(), 1);
        EXPECT_EQ(top->SelectedIndex(), c.selected);
        EXPECT_EQ(top->SelectedIndexCount(), 1);
        EXPECT_EQ(bottom->SelectedIndex(), bottomSelected);
        EXPECT_EQ(bottom->SelectedIndexCount(), 1);
        EXPECT_EQ(bottom->GetTrackCount(), 3);
    }
}

}  // namespace
}  // namespace frametest

namespace frametest {
namespace {

// One turn of the mouse wheel over the trip point slider on "Channel 1", then "Program": what the
// slider shows is what is stored, recorded and written into the Lumet. The wheel moves only the
// slider that has the focus, and that move is recorded when the focus leaves it, as any other.
TEST_F(LumetInMainWindow, TripPointSliderShowsWhatIsStoredAndProgrammed) {
    namespace layout = d2xxsim::lumet;
    const uint32_t location = sim.attach("lumet", 0);
    clock.SetAutoAdvance(1);
    Open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    LumetControl* editor = Editor();
    ASSERT_NE(editor, nullptr);
    Step(3);
    QSlider* slider = editor->TripPointSlider();
    History* history = editor->historyObject();
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        // The programming window of the turn before took the activation with it.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        if (focused) {
            slider->setFocus(Qt::TabFocusReason);
        } else {
            editor->TripPointValue()->setFocus(Qt::TabFocusReason);
            editor->ProgramButton()->setFocus(Qt::TabFocusReason);
        }
        ASSERT_EQ(slider->hasFocus(), focused);
        const int32_t length = history->Length();
        const QPointF centre = QRectF(slider->rect()).center();
        QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        const int32_t shown = 100 - slider->value();
        EXPECT_EQ(editor->TripPointValue()->text(), QString::number(shown));
        EXPECT_EQ(shown != 50, focused) << "the wheel moves only the focused slider";

        QTest::mouseClick(editor->ProgramButton(), Qt::LeftButton);
        EXPECT_EQ(editor->data(1, QStringLiteral("Trip Point")), QString::number(shown));
        EXPECT_EQ(history->Length(), length + (focused ? 1 : 0));
        const QList<LumetProgramming*> windows = form->findChildren<LumetProgramming*>();
        ASSERT_FALSE(windows.isEmpty());
        EXPECT_EQ(windows.back()->Status()->text(), QStringLiteral("Programming complete."));
        std::vector<uint8_t> memory(layout::kMemorySize);
        ASSERT_EQ(sim.memory_read(location, 0, memory.data(), layout::kMemorySize),
                  static_cast<int32_t>(layout::kMemorySize));
        EXPECT_EQ(memory[layout::kTripPoints], LumetProgrammer::PercentCode(shown));
        windows.back()->close();
    }
}

}  // namespace
}  // namespace frametest

namespace frametest {
namespace {

// A later start of the program hands a document over while "Program" runs: the run writes the
// document it started with, and the handed-over one opens once the run has ended (after the save
// prompt when the first was changed). The later instance is the real program, started at the first
// paint of the programming window and served there by the events that window's drawing takes.
class HandOverDuringProgramming : public LumetInMainWindow {
  protected:
    void TearDown() override {
        if (MainForm* window = Startup::GlobalMainForm()) {
            window->close();
        }
        DeleteLaterNow();
        LumetInMainWindow::TearDown();
    }

    // A document of `segments` segments on channel 1's top track and a trip point of `trip` on
    // channel 1, made through the editor and saved as `name`.
    QString SaveProgram(LumetControl* editor, const std::string& name, int segments, int trip) {
        editor->TabStrip1()->setCurrentIndex(0);
        editor->Tracks()->SetSelectedIndex(1);
        for (int i = 0; i < segments; ++i) {
            QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
        }
        editor->TripPointValue()->setText(QString::number(trip));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(editor->TripPointValue(), &out);
        const QString path = QString::fromStdString((Home() / name).string());
        prompts.AnswerFile(FileAnswer{path, 1});
        Item("mnuFileSaveAs")->trigger();
        prompts.Clear();
        return path;
    }

    // The real program started with `document`, run while this process takes only the events the
    // programming window's drawing takes; its exit code, or -1 when it did not end normally.
    static int HandOverWithWindowEventsOnly(const QString& document) {
        QProcess later;
        later.setProcessChannelMode(QProcess::ForwardedChannels);
        later.start(QString::fromStdString((qvtest::BinDir() / "Lumet").string()), {document});
        if (!later.waitForStarted(-1)) {
            return -1;
        }
        while (later.state() != QProcess::NotRunning) {
            later.waitForFinished(10);
            QCoreApplication::processEvents(LumetProgramming::kWindowEventsOnly);
        }
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }
};

TEST_F(HandOverDuringProgramming, TheHandedOverDocumentOpensAfterTheRunOfTheFirst) {
    namespace layout = d2xxsim::lumet;
    const uint32_t location = sim.attach("lumet", 0);
    clock.SetAutoAdvance(1);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "first document changed" : "first document saved");
        // Two documents: the first with two segments and a trip point of 30, the second with one and 80.
        Open();
        const std::string turn = changed ? "changed " : "saved ";
        const QString first = SaveProgram(Editor(), turn + "first.lumet", 2, 30);
        Item("mnuFileNew")->trigger();
        const QString second = SaveProgram(Editor(), turn + "second.lumet", 1, 80);
        form.reset();
        DeleteLaterNow();

        ASSERT_TRUE(Startup::Main(QStringLiteral("\"") + first + QStringLiteral("\""), factory_));
        MainForm* window = Startup::GlobalMainForm();
        ASSERT_NE(window, nullptr);
        window->UpdateTimer()->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* editor = qobject_cast<LumetControl*>(window->UI());
        ASSERT_NE(editor, nullptr);
        History* history = editor->historyObject();
        ASSERT_EQ(history->savePath(), first);
        Step(3);
        const int32_t blocks = changed ? 14 : 13;
        if (changed) {
            QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
            ASSERT_TRUE(history->SaveDirty());
        }

        bool running = false;
        std::vector<bool> promptsInRun;
        prompts.OnShown([&](const ShownPrompt&) { promptsInRun.push_back(running); });
        prompts.AnswerMessage(QMessageBox::No);  // the save prompt: the change is dropped
        int later = -2;
        QString openDuringRun;
        qvtest::AtFirstEvent<LumetProgramming> drawn(QEvent::Paint, [&] {
            later = HandOverWithWindowEventsOnly(second);
            openDuringRun = history->savePath();
        });
        running = true;
        QTest::mouseClick(editor->ProgramButton(), Qt::LeftButton);
        running = false;
        ASSERT_TRUE(drawn.Ran());
        EXPECT_EQ(later, 0);
        EXPECT_EQ(openDuringRun, first) << "nothing opens inside the run";
        const QList<LumetProgramming*> windows = window->findChildren<LumetProgramming*>();
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(windows[0]->Status()->text(), QStringLiteral("Programming complete."));

        // The controller holds the first document's program: its segments and its settings.
        std::vector<uint8_t> memory(layout::kMemorySize);
        ASSERT_EQ(sim.memory_read(location, 0, memory.data(), layout::kMemorySize),
                  static_cast<int32_t>(layout::kMemorySize));
        EXPECT_EQ(memory[layout::kBlockCount], blocks);
        EXPECT_EQ(memory[layout::kTopFirstBlocks + 1], blocks - 10)
            << "channel 2 starts after channel 1's blocks";
        EXPECT_EQ(memory[layout::kTripPoints], LumetProgrammer::PercentCode(30));

        // Once the run has ended, the event loop opens the handed-over document.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(history->savePath(), second);
        EXPECT_EQ(editor->Channel(1, false)->GetTrackCount(), 1);
        EXPECT_EQ(editor->data(1, QStringLiteral("Trip Point")), QStringLiteral("80"));
        EXPECT_EQ(promptsInRun, changed ? std::vector<bool>{false} : std::vector<bool>{})
            << "the save prompt comes after the run";
        prompts.OnShown({});
        prompts.Clear();
        window->close();
        DeleteLaterNow();
        ASSERT_EQ(Startup::GlobalMainForm(), nullptr);
    }
}

}  // namespace
}  // namespace frametest
