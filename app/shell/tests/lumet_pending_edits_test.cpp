// An edit still in progress (text typed into a box that keeps the focus, the trip point slider moved
// and not left, a grip or a light dragged with the button still held) belongs to the document as
// soon as anything reads, keeps or replaces the document: Ctrl+S, a recent file, closing the window,
// Edit > Undo and Program all see it. After each such action what the window shows, the history,
// the saved file, the document opened again and the controller's program agree.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/persistent_picture.h"
#include "app/lighting_editor/editor/lumet_records.h"
#include "app/lighting_editor/programmer/lumet_programmer.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/shell/tests/lumet_window_fixture.h"
#include "platform/d2xxsim/lumet_device.h"

namespace frametest {
namespace {

using lumettest::Line;
using lumettest::Segments;
using lumettest::SegmentsOf;

const QString kTripPoint = QStringLiteral("Trip Point");
const QString kMaxCurrent = QStringLiteral("Max Current");
const QString kLightPosition = QStringLiteral("Sim Light Position");
const QString kSavePrompt = QStringLiteral("Changes have been made. Would you like to save them?");
constexpr int kAllChannelsTab = 6;
constexpr int kSimulatorTab = 7;

// What channel 1 holds: two settings and the segments of its top track.
struct Channel1 {
    int32_t tripPoint = 50;
    int32_t maxCurrent = 100;
    Segments top;
};

class PendingEdits : public LumetInMainWindow {
  protected:
    void SetUp() override {
        LumetInMainWindow::SetUp();
        path_ = QString::fromStdString((Home() / "show.lumet").string());
    }

    LumetControl* OpenActive(const QString& file = QString()) {
        Open(file);
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return Editor();
    }

    History& history() { return *Editor()->historyObject(); }

    // Channel 1's top track as the records of a document make it.
    void Seed(const Segments& segments) { lumettest::AppendSegments(Editor(), 1, false, segments); }

    // The document saved under path_ with the save dialog answered.
    void SaveAs() {
        prompts.AnswerFile(FileAnswer{path_, 1});
        Item("mnuFileSaveAs")->trigger();
        prompts.Clear();
        ASSERT_FALSE(history().SaveDirty());
    }

    // A click on the slider's handle (at the middle while the slider is at 50), then the wheel
    // turned two notches over it: the trip point the slider shows.
    int32_t MoveSliderWithTheWheel() {
        QSlider* slider = Editor()->TripPointSlider();
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
        EXPECT_TRUE(slider->hasFocus());
        const QPointF centre = QRectF(slider->rect()).center();
        for (int notch = 0; notch < 2; ++notch) {
            QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(slider, &wheel);
        }
        const int32_t shown = 100 - slider->value();
        EXPECT_NE(shown, 50);
        EXPECT_EQ(Editor()->TripPointValue()->text(), QString::number(shown));
        return shown;
    }

    // Clicks into the box, selects what it holds and types text; the focus stays in the box.
    static void TypeInto(QLineEdit* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        ASSERT_TRUE(box->hasFocus());
    }

    // Opens a menu of the menu bar with the mouse and clicks one of its items.
    void ChooseFromMenuBar(const char* menuName, QAction* item) {
        QMenuBar* bar = form->menuBar();
        QMenu* menu = MenuOf(menuName);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(menu->isVisible());
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // What the editor holds for channel 1 is what its controls show: the setting boxes and slider on
    // the channel's tab, the boxes of every segment.
    void ExpectShownAndHeld(const Channel1& expected) {
        LumetControl* editor = Editor();
        EXPECT_EQ(editor->data(1, kTripPoint), QString::number(expected.tripPoint));
        EXPECT_EQ(editor->data(1, kMaxCurrent), QString::number(expected.maxCurrent));
        LumetTrack* top = editor->Channel(1, false);
        EXPECT_EQ(SegmentsOf(top), expected.top);
        for (int32_t i = 1; i <= top->GetTrackCount(); ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            EXPECT_EQ(top->GetTrack(i)->BrightnessBox()->text().toInt(), expected.top[i - 1].first);
            EXPECT_DOUBLE_EQ(top->GetTrack(i)->TimeBox()->text().toDouble(), expected.top[i - 1].second);
        }
        if (editor->ActiveChannel() == 1) {
            EXPECT_EQ(editor->TripPointValue()->text(), QString::number(expected.tripPoint));
            EXPECT_EQ(100 - editor->TripPointSlider()->value(), expected.tripPoint);
            EXPECT_EQ(editor->ChannelMaxCurrent()->text(), QString::number(expected.maxCurrent));
        }
    }

    // The saved document, opened in a new window, holds what the editor held.
    void ExpectReopened(const Channel1& expected) {
        form.reset();
        DeleteLaterNow();
        OpenActive(path_);
        ASSERT_NE(Editor(), nullptr);
        ASSERT_EQ(history().savePath(), path_);
        EXPECT_FALSE(history().SaveDirty());
        ExpectShownAndHeld(expected);
    }

    // The lines of the saved document after its header.
    std::vector<Line> SavedRecords() const {
        std::vector<Line> lines = lumettest::ReadLines(path_);
        if (!lines.empty()) {
            lines.erase(lines.begin());
        }
        return lines;
    }

    // A click on Program, the run's outcome read and its window closed: the controller's memory at
    // location after it.
    std::vector<uint8_t> ProgramAndRead(LumetControl* editor, uint32_t location) {
        namespace layout = d2xxsim::lumet;
        QTest::mouseClick(editor->ProgramButton(), Qt::LeftButton);
        std::vector<uint8_t> memory(layout::kMemorySize);
        const QList<LumetProgramming*> windows = form->findChildren<LumetProgramming*>();
        EXPECT_FALSE(windows.isEmpty());
        if (!windows.isEmpty()) {
            EXPECT_EQ(windows.back()->Status()->text(), QStringLiteral("Programming complete."));
            windows.back()->close();
        }
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_EQ(sim.memory_read(location, 0, memory.data(), layout::kMemorySize),
                  static_cast<int32_t>(layout::kMemorySize));
        return memory;
    }

    QString path_;
};

// Ctrl+S with the slider moved, or with a number typed into a setting box, saves that edit: the
// file holds its record, the title shows nothing unsaved, and the document opens again with it.
TEST_F(PendingEdits, CtrlSSavesTheEditInProgress) {
    struct Case {
        const char* name;
        std::function<Channel1(LumetControl*)> edit;
        Line record;
    };
    const Case cases[] = {
        {"the slider moved with the wheel",
         [this](LumetControl*) {
             Channel1 expected;
             expected.tripPoint = MoveSliderWithTheWheel();
             return expected;
         },
         {}},
        {"150 typed into Max Current",
         [](LumetControl* editor) {
             TypeInto(editor->ChannelMaxCurrent(), QStringLiteral("150"));
             Channel1 expected;
             expected.maxCurrent = 150;
             return expected;
         },
         {"LumetText", "1", "Max Current", "100", "150"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumetControl* editor = OpenActive();
        ASSERT_NE(editor, nullptr);
        SaveAs();
        const Channel1 expected = c.edit(editor);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);

        EXPECT_EQ(QApplication::focusWidget(), focus) << "saving leaves the focus where it was";
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumet - ") + path_) << "nothing unsaved";
        EXPECT_EQ(history().Length(), 1);
        ExpectShownAndHeld(expected);
        const Line record =
            c.record.empty() ? Line{"LumetText", "1", "Trip Point", "50", std::to_string(expected.tripPoint)}
                             : c.record;
        EXPECT_EQ(SavedRecords(), std::vector<Line>{record});
        ExpectReopened(expected);
        form.reset();
        DeleteLaterNow();
    }
}

// A recent file chosen, or the window closed, with the slider moved: the document has changes, so
// the save prompt comes; saving keeps the moved trip point in the file.
TEST_F(PendingEdits, TheSavePromptSeesTheEditInProgress) {
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"the same document chosen from the recent files",
         [this] {
             const std::vector<QAction*> recent = form->RecentFileItems();
             ASSERT_FALSE(recent.empty());
             ChooseFromMenuBar("mnuFile", recent.front());
         }},
        {"the window closed", [this] { form->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumetControl* editor = OpenActive();
        ASSERT_NE(editor, nullptr);
        SaveAs();  // which makes it a recent file
        Channel1 expected;
        expected.tripPoint = MoveSliderWithTheWheel();
        prompts.AnswerMessage(QMessageBox::Yes);
        prompts.AnswerFile(FileAnswer{path_, 1});
        c.leave();
        ASSERT_FALSE(prompts.Shown().empty());
        EXPECT_EQ(prompts.Shown()[0].message.text, kSavePrompt);
        prompts.Clear();
        EXPECT_EQ(
            SavedRecords(),
            (std::vector<Line>{{"LumetText", "1", "Trip Point", "50", std::to_string(expected.tripPoint)}}));
        ExpectReopened(expected);
        form.reset();
        DeleteLaterNow();
    }
}

// Edit > Undo from the menu right after typing into a segment's box undoes what was typed, and only
// that: the undo that follows it changes nothing the user did not see. Two documents whose undo would
// otherwise move the box away: one narrows the typed segment, the other hides its track on "All
// Channels".
TEST_F(PendingEdits, EditUndoFromTheMenuUndoesWhatWasTyped) {
    struct Case {
        const char* name;
        int tab;
        std::function<void()> document;
        Channel1 expected;
        Line lastApplied;
    };
    const Case cases[] = {
        {"the last record widened the segment",
         0,
         [this] {
             Seed({{10, 1}, {20, 0.5}});
             auto widen = std::make_shared<LumetUndoableTimeChange>();
             widen->Initialize(Editor(), 1, false, 2, 0.5, 2);
             history().Record(widen);
         },
         {50, 100, {{10, 1}, {20, 2}}},
         {"LumetTime", "1", "0", "2", ".5", "2"}},
        {"on All Channels, the last record lowered the trip point under the stick",
         kAllChannelsTab,
         [this] {
             Seed({{30, 2}});
             history().Record(Editor()->MakeTextChange(1, kTripPoint, QStringLiteral("40")));
         },
         {40, 100, {{30, 2}}},
         {"LumetText", "1", "Trip Point", "50", "40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumetControl* editor = OpenActive();
        ASSERT_NE(editor, nullptr);
        c.document();
        // Tall enough that six tracks on "All Channels" show their boxes.
        form->resize(1100, 900);
        editor->TabStrip1()->setCurrentIndex(c.tab);
        // What the user sees before typing: the window drawn after the switch.
        QCoreApplication::processEvents();
        const int32_t element = static_cast<int32_t>(c.expected.top.size());
        QLineEdit* box = editor->Channel(1, false)->GetTrack(element)->BrightnessBox();
        ASSERT_TRUE(box->isVisible() && box->isEnabled());
        TypeInto(box, QStringLiteral("70"));
        const int32_t length = history().Length();

        ChooseFromMenuBar("mnuEdit", Item("mnuEditUndo"));

        EXPECT_TRUE(prompts.Shown().empty()) << "an undo on the same channel asks nothing";
        EXPECT_EQ(editor->TabStrip1()->currentIndex(), c.tab);
        EXPECT_EQ(history().Length(), length + 1) << "the typed value, recorded and undone";
        EXPECT_TRUE(history().CanRedo());
        ExpectShownAndHeld(c.expected);
        SaveAs();
        const std::vector<Line> records = SavedRecords();
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records[records.size() - 2], c.lastApplied);
        const std::string typed = std::to_string(c.expected.top.back().first);
        EXPECT_EQ(records.back(), (Line{"LumetBrightness", "1", "0", std::to_string(element), typed, "70"}))
            << "the redo step is the typed value";
        ExpectReopened(c.expected);

        // Redo brings the typed value back, in the window and in the file.
        Channel1 redone = c.expected;
        redone.top.back().first = 70;
        Item("mnuEditRedo")->trigger();
        ExpectShownAndHeld(redone);
        Item("mnuFileSave")->trigger();
        ExpectReopened(redone);
        form.reset();
        DeleteLaterNow();
    }
}

// Program with the slider moved: the controller is programmed with the trip point the slider shows,
// which is the one the document holds and saves.
TEST_F(PendingEdits, ProgramSendsTheEditInProgress) {
    namespace layout = d2xxsim::lumet;
    const uint32_t location = sim.attach("lumet", 0);
    // The command's busy waits read the clock: it moves a millisecond at every reading.
    clock.SetAutoAdvance(1);
    LumetControl* editor = OpenActive();
    ASSERT_NE(editor, nullptr);
    Step(3);
    struct Case {
        const char* name;
        std::function<void()> program;
    };
    const Case cases[] = {
        {"the Program button clicked", [&] { QTest::mouseClick(editor->ProgramButton(), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.AnswerMessage(QMessageBox::No);
        history().NewHistory();
        prompts.Clear();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Channel1 expected;
        expected.tripPoint = MoveSliderWithTheWheel();
        c.program();

        const QList<LumetProgramming*> windows = form->findChildren<LumetProgramming*>();
        ASSERT_FALSE(windows.isEmpty());
        EXPECT_EQ(windows.back()->Status()->text(), QStringLiteral("Programming complete."));
        windows.back()->close();
        std::vector<uint8_t> memory(layout::kMemorySize);
        ASSERT_EQ(sim.memory_read(location, 0, memory.data(), layout::kMemorySize),
                  static_cast<int32_t>(layout::kMemorySize));
        EXPECT_EQ(memory[layout::kTripPoints], LumetProgrammer::PercentCode(expected.tripPoint));
        EXPECT_EQ(history().Length(), 1);
        ExpectShownAndHeld(expected);
    }
    SaveAs();
    Channel1 expected;
    expected.tripPoint = 100 - editor->TripPointSlider()->value();
    ExpectReopened(expected);
}

// The wheel turned over the channel tabs changes the channel without moving the focus: the edit in
// progress is recorded for the channel it was made on, and the boxes then show the next channel.
TEST_F(PendingEdits, TheWheelOverTheTabsRecordsTheEditForTheChannelLeft) {
    struct Case {
        const char* name;
        // Makes the edit; the value it shows.
        std::function<QString(LumetControl*)> edit;
        QString setting;
    };
    const Case cases[] = {
        {"150 typed into Max Current",
         [](LumetControl* editor) {
             TypeInto(editor->ChannelMaxCurrent(), QStringLiteral("150"));
             return QStringLiteral("150");
         },
         kMaxCurrent},
        {"70 typed into the trip point box",
         [](LumetControl* editor) {
             TypeInto(editor->TripPointValue(), QStringLiteral("70"));
             return QStringLiteral("70");
         },
         kTripPoint},
        {"the focused slider moved with its keys",
         [](LumetControl* editor) {
             QSlider* slider = editor->TripPointSlider();
             QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
             EXPECT_TRUE(slider->hasFocus());
             for (int i = 0; i < 3; ++i) {
                 QTest::keyClick(slider, Qt::Key_Up);
             }
             EXPECT_NE(editor->TripPointValue()->text(), QStringLiteral("50"));
             return editor->TripPointValue()->text();
         },
         kTripPoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumetControl* editor = OpenActive();
        ASSERT_NE(editor, nullptr);
        const QString untouched = editor->data(2, c.setting);
        const QString value = c.edit(editor);
        QWidget* focus = QApplication::focusWidget();

        QTabBar* tabs = editor->TabStrip1();
        const QPointF over = QRectF(tabs->tabRect(0)).center();
        QWheelEvent wheel(over, tabs->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabs, &wheel);
        ASSERT_EQ(tabs->currentIndex(), 1) << "the wheel moved to channel 2";
        EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus stays";

        EXPECT_EQ(editor->data(1, c.setting), value) << "recorded for channel 1";
        EXPECT_EQ(editor->data(2, c.setting), untouched);
        EXPECT_EQ(history().Length(), 1);
        if (c.setting == kTripPoint) {
            EXPECT_EQ(editor->TripPointValue()->text(), untouched);
            EXPECT_EQ(100 - editor->TripPointSlider()->value(), untouched.toInt());
        } else {
            EXPECT_EQ(editor->ChannelMaxCurrent()->text(), untouched);
        }

        // Leaving the box now records nothing for channel 2; channel 1 shows what was typed.
        focus->clearFocus();
        EXPECT_EQ(history().Length(), 1);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        ASSERT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(editor->data(1, c.setting), value);
        if (c.setting == kTripPoint) {
            EXPECT_EQ(editor->TripPointValue()->text(), value);
        } else {
            EXPECT_EQ(editor->ChannelMaxCurrent()->text(), value);
        }
        form.reset();
        DeleteLaterNow();
    }
}

// "No Signal Default" changed with the arrow keys: what is recorded is the button that shows
// checked, and nothing when it ends where it began.
TEST_F(PendingEdits, TheNoSignalButtonsRecordTheCheckedOne) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        QString held;
    };
    const Case cases[] = {
        {"Down", {Qt::Key_Down}, QStringLiteral("Bottom")},
        {"Down, then Up", {Qt::Key_Down, Qt::Key_Up}, QStringLiteral("Top")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumetControl* editor = OpenActive();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->AdvancedButton(), Qt::LeftButton);
        QRadioButton* top = editor->ChannelNoSignalTopTrack();
        QRadioButton* bottom = editor->ChannelNoSignalBottomTrack();
        ASSERT_TRUE(top->isChecked());
        top->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(top->hasFocus());
        for (const Qt::Key key : c.keys) {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        // The focus leaves the buttons.
        QTest::mouseClick(editor->ChannelMaxCurrent(), Qt::LeftButton);
        ASSERT_TRUE(editor->ChannelMaxCurrent()->hasFocus());

        EXPECT_EQ(editor->data(1, QStringLiteral("No Signal")), c.held);
        EXPECT_EQ(bottom->isChecked(), c.held == QStringLiteral("Bottom"));
        EXPECT_EQ(top->isChecked(), c.held == QStringLiteral("Top"));
        SaveAs();
        const std::vector<Line> records = SavedRecords();
        if (c.held == QStringLiteral("Bottom")) {
            EXPECT_EQ(records.back(), (Line{"LumetText", "1", "No Signal", "Top", "Bottom"}));
        }
        // Undone step by step, the buttons show what the document held at each step.
        while (history().CanUndo()) {
            history().Undo();
        }
        EXPECT_TRUE(top->isChecked());
        form.reset();
        DeleteLaterNow();
    }
}

// Ctrl+Z while a segment's grip is dragged, on "All Channels", where the undo hides the segment's
// track: the drag ends there as one recorded step, which the undo takes back; nothing is recorded
// inside the undo, and the mouse released afterwards changes nothing.
TEST_F(PendingEdits, CtrlZDuringAGripDragUndoesTheDragAsOneStep) {
    LumetControl* editor = OpenActive();
    ASSERT_NE(editor, nullptr);
    Seed({{30, 2}});
    history().Record(editor->MakeTextChange(1, kTripPoint, QStringLiteral("40")));
    form->resize(1100, 900);
    editor->TabStrip1()->setCurrentIndex(kAllChannelsTab);
    QCoreApplication::processEvents();
    LumetTrackElement* segment = editor->Channel(1, false)->GetTrack(1);
    QWidget* grip = segment->Grip();
    ASSERT_TRUE(grip->isVisible());
    // Pressed through the window, which gives the segment the focus as a real press does.
    const QPoint start = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    ASSERT_TRUE(segment->isAncestorOf(QApplication::focusWidget()) || segment->hasFocus());
    QTest::mouseMove(grip, start + QPoint(-40, 0));
    const QString dragged = segment->TimeBox()->text();
    ASSERT_NE(dragged, LumetTrackElement::FormatTime(2));
    const int32_t length = history().Length();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(prompts.MessageTexts().empty()) << "no assertion, no question";
    EXPECT_EQ(history().Length(), length + 1) << "the drag, recorded and undone";
    EXPECT_TRUE(history().CanRedo());
    EXPECT_EQ(editor->data(1, kTripPoint), QStringLiteral("40"));
    EXPECT_EQ(segment->time(), 2.0);
    EXPECT_EQ(segment->TimeBox()->text(), LumetTrackElement::FormatTime(2));
    QTest::mouseMove(grip, start + QPoint(-60, 0));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(-60, 0));
    EXPECT_EQ(history().Length(), length + 1) << "the drag had ended";
    EXPECT_EQ(segment->time(), 2.0);

    Item("mnuEditRedo")->trigger();
    EXPECT_EQ(segment->TimeBox()->text(), dragged);
    SaveAs();
    const std::vector<Line> records = SavedRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], "LumetTime");
    Channel1 expected{40, 100, {{30, segment->time()}}};
    ExpectReopened(expected);
}

// Ctrl+Z or Ctrl+S while a light is dragged on "Simulator", the button held through the window: the
// drag ends there as one recorded step, which the undo takes back (light 1's move before it stays,
// Redo brings the drag back) or the file holds; the mouse moved and released afterwards changes
// nothing more.
TEST_F(PendingEdits, KeysDuringALightDragSeeTheDragAsOneStep) {
    // Light 2 before the drag: its setting and its place on the canvas; and its place at the key.
    struct Dragged {
        QString before;
        QPoint start;
        QPoint shown;
    };
    struct Case {
        const char* name;
        Qt::Key key;
        std::function<void(LumetSimulatorControl*, const Dragged&)> expect;
    };
    const Case cases[] = {
        {"Ctrl+Z", Qt::Key_Z,
         [this](LumetSimulatorControl* view, const Dragged& drag) {
             EXPECT_TRUE(history().CanRedo());
             EXPECT_EQ(view->Changes(2, kLightPosition), drag.before);
             EXPECT_EQ(view->LightPicture(2)->pos(), drag.start);
         }},
        {"Ctrl+S", Qt::Key_S,
         [this](LumetSimulatorControl* view, const Dragged& drag) {
             EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumet - ") + path_) << "nothing unsaved";
             EXPECT_EQ(view->LightPicture(2)->pos(), drag.shown);
             const std::vector<Line> records = SavedRecords();
             ASSERT_EQ(records.size(), 2u);
             EXPECT_EQ(records[1],
                       (Line{"LumetText", "2", kLightPosition.toStdString(), drag.before.toStdString(),
                             view->Changes(2, kLightPosition).toStdString()}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumetControl* editor = OpenActive();
        ASSERT_NE(editor, nullptr);
        SaveAs();
        editor->TabStrip1()->setCurrentIndex(kSimulatorTab);
        QCoreApplication::processEvents();
        LumetSimulatorControl* view = editor->Simulator();
        PersistentPicture* light = view->LightPicture(2);
        ASSERT_TRUE(light->isVisible());

        HeldMouse first(view->LightPicture(1), view->LightPicture(1)->rect().center());
        first.MoveBy({20, 15});
        first.Release();
        ASSERT_EQ(history().Length(), 1);
        const QString moved = view->Changes(1, kLightPosition);

        Dragged drag{view->Changes(2, kLightPosition), light->pos(), QPoint()};
        HeldMouse mouse(light, light->rect().center());
        mouse.MoveBy({-25, 20});
        ASSERT_EQ(view->DragIndex(), 2);
        drag.shown = light->pos();
        ASSERT_NE(drag.shown, drag.start);
        QTest::keyClick(form->windowHandle(), c.key, Qt::ControlModifier);
        EXPECT_TRUE(prompts.MessageTexts().empty()) << "no assertion, no question";
        EXPECT_EQ(view->DragIndex(), 0) << "the drag has ended";
        EXPECT_EQ(history().Length(), 2) << "the drag, one step";
        c.expect(view, drag);
        const QPoint atKey = light->pos();
        const bool canRedo = history().CanRedo();
        const bool dirty = history().SaveDirty();

        mouse.MoveBy({-30, 25});
        mouse.Release();
        EXPECT_EQ(history().Length(), 2) << "nothing recorded by the release";
        EXPECT_EQ(history().CanRedo(), canRedo);
        EXPECT_EQ(history().SaveDirty(), dirty);
        EXPECT_EQ(light->pos(), atKey) << "the light moved no more";
        EXPECT_EQ(view->Changes(1, kLightPosition), moved) << "light 1's move stays";

        // Redone, or opened again from the file: light 2 where the key found it.
        if (canRedo) {
            Item("mnuEditRedo")->trigger();
        } else {
            form.reset();
            DeleteLaterNow();
            editor = OpenActive(path_);
            ASSERT_NE(editor, nullptr);
            editor->TabStrip1()->setCurrentIndex(kSimulatorTab);
            QCoreApplication::processEvents();
            view = editor->Simulator();
            EXPECT_FALSE(history().SaveDirty());
        }
        EXPECT_EQ(view->LightPicture(2)->pos(), drag.shown);
        EXPECT_EQ(view->Changes(1, kLightPosition), moved);
        form.reset();
        DeleteLaterNow();
    }
}

// A click on the slider's handle: the slider takes the focus and stays where it is.
void ClickHandle(QSlider* slider) {
    struct Options : QSlider {
        using QSlider::initStyleOption;
    };
    QStyleOptionSlider option;
    (slider->*(&Options::initStyleOption))(&option);
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mouseClick(slider, Qt::LeftButton, {}, handle.center());
}

// The middle of the slider's handle, in the slider.
QPoint HandleCentre(QSlider* slider) {
    struct Options : QSlider {
        using QSlider::initStyleOption;
    };
    QStyleOptionSlider option;
    (slider->*(&Options::initStyleOption))(&option);
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// The slider's handle held by the mouse and dragged, then Ctrl+S, Ctrl+Z or the wheel over the tab
// bar: the drag ends there as one recorded step for channel 1, where it began, as a light's or a
// grip's does. The moves after it move the handle no more (on channel 2 as well), and the release
// records nothing.
TEST_F(PendingEdits, ACommitEndsTheSliderDragAsItEndsEveryDrag) {
    enum class Action { kSave, kUndo, kWheelOverTheTabs };
    const std::pair<Action, const char*> actions[] = {{Action::kSave, "Ctrl+S"},
                                                      {Action::kUndo, "Ctrl+Z"},
                                                      {Action::kWheelOverTheTabs, "the wheel over the tabs"}};
    for (const auto& [action, name] : actions) {
        SCOPED_TRACE(name);
        LumetControl* editor = OpenActive();
        ASSERT_NE(editor, nullptr);
        // A change before the drag, so that there is something to undo.
        history().Record(editor->MakeTextChange(1, kMaxCurrent, QStringLiteral("120")));
        SaveAs();
        const int32_t length = history().Length();
        QSlider* slider = editor->TripPointSlider();
        HeldMouse mouse(slider, HandleCentre(slider));
        ASSERT_TRUE(slider->isSliderDown());
        mouse.MoveBy({0, 30});
        const QString dragged = editor->TripPointValue()->text();
        ASSERT_NE(dragged, QStringLiteral("50"));

        QTabBar* tabs = editor->TabStrip1();
        switch (action) {
            case Action::kSave:
                QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
                EXPECT_EQ(SavedRecords().back(),
                          (Line{"LumetText", "1", kTripPoint.toStdString(), "50", dragged.toStdString()}));
                EXPECT_EQ(editor->data(1, kTripPoint), dragged);
                break;
            case Action::kUndo:
                QTest::keyClick(form->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
                EXPECT_TRUE(history().CanRedo()) << "the drag, recorded and undone";
                EXPECT_EQ(editor->data(1, kTripPoint), QStringLiteral("50"));
                break;
            case Action::kWheelOverTheTabs: {
                const QPointF over = QRectF(tabs->tabRect(0)).center();
                QWheelEvent wheel(over, tabs->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(tabs, &wheel);
                ASSERT_EQ(tabs->currentIndex(), 1);
                EXPECT_EQ(editor->data(1, kTripPoint), dragged);
                break;
            }
        }
        EXPECT_FALSE(slider->isSliderDown()) << "the drag has ended";
        EXPECT_EQ(history().Length(), length + 1) << "one record";
        const bool dirty = history().SaveDirty();
        const bool canRedo = history().CanRedo();
        const int shown = slider->value();

        mouse.MoveBy({0, 40});
        EXPECT_EQ(slider->value(), shown) << "the handle moved no more";
        mouse.Release();
        if (action == Action::kWheelOverTheTabs) {
            // Leaving the channel's tab records what the slider holds for channel 2: nothing.
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        }
        EXPECT_EQ(history().Length(), length + 1) << "nothing recorded by the release";
        EXPECT_EQ(history().SaveDirty(), dirty);
        EXPECT_EQ(history().CanRedo(), canRedo);
        EXPECT_EQ(editor->data(2, kTripPoint), QStringLiteral("50"));
        form.reset();
        DeleteLaterNow();
    }
}

// A setting control left by a change of tab is recorded once, for the channel it was changed on, and
// only when the user changed it: one only clicked into records nothing, on the channel it showed or
// on the one shown next, wherever the focus goes after. Each control, changed or not, goes by each way
// of changing the tab to another channel, to "All Channels" and to "Simulator" (Max Current also to
// a channel that does not show it). The channels hold different values, so that a value recorded for
// the wrong channel shows, and one window serves the whole table.
TEST_F(PendingEdits, ATabChangeRecordsOnlyWhatTheUserChangedForItsChannel) {
    const QString kNoSignal = QStringLiteral("No Signal");
    const QString kHysteresis = QStringLiteral("Hysteresis");
    const QString kTurnOffPoint = QStringLiteral("Turn Off Point");
    const QString kSettings[] = {kMaxCurrent, kTripPoint, kHysteresis, kTurnOffPoint, kNoSignal};
    LumetControl* editor = OpenActive();
    ASSERT_NE(editor, nullptr);
    // Each channel's settings as text; std::string, so that a failure prints them.
    using Values = std::map<std::pair<int32_t, std::string>, std::string>;
    const auto key = [](int32_t channel, const QString& setting) {
        return std::make_pair(channel, setting.toStdString());
    };
    Values seeded;
    for (int32_t channel = 1; channel <= 6; ++channel) {
        const int32_t maxCurrent = channel == 4 ? 200 : 100 + 10 * channel;
        const int32_t tripPoint = channel <= 3 ? 10 * channel + 10 : 10 * channel + 20;  // the stick at 50
        seeded[key(channel, kMaxCurrent)] = std::to_string(maxCurrent);
        seeded[key(channel, kTripPoint)] = std::to_string(tripPoint);
        seeded[key(channel, kHysteresis)] = std::to_string(channel + 2);
        seeded[key(channel, kTurnOffPoint)] = std::to_string(channel + 10);
        seeded[key(channel, kNoSignal)] = channel % 2 == 0 ? "Bottom" : "Top";
    }
    for (const auto& [setting, value] : seeded) {
        const QString text = QString::fromStdString(value);
        const QString name = QString::fromStdString(setting.second);
        if (editor->data(setting.first, name) != text) {
            history().Record(editor->MakeTextChange(setting.first, name, text));
        }
    }
    SaveAs();
    const int32_t length = history().Length();
    // Every change of tab repaints the editor, and the table changes tabs some hundreds of times: a
    // small window paints fast. It still shows every tab and every setting control.
    form->resize(600, 400);
    QTabBar* tabs = editor->TabStrip1();
    ASSERT_TRUE(tabs->rect().contains(tabs->tabRect(kSimulatorTab)));
    QTest::mouseClick(editor->AdvancedButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->advancedShown());
    const auto values = [&] {
        Values held;
        for (int32_t channel = 1; channel <= 6; ++channel) {
            for (const QString& setting : kSettings) {
                held[key(channel, setting)] = editor->data(channel, setting).toStdString();
            }
        }
        return held;
    };
    ASSERT_EQ(values(), seeded);

    // Clicks into the control; changed, the control shows a value its channel does not hold.
    const auto typeInto = [](QLineEdit* box, const char* text) {
        return [box, text](bool change) {
            QTest::mouseClick(box, Qt::LeftButton);
            if (change) {
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, QString::fromLatin1(text));
            }
            return box->text();
        };
    };
    QSlider* slider = editor->TripPointSlider();
    QRadioButton* top = editor->ChannelNoSignalTopTrack();
    QRadioButton* bottom = editor->ChannelNoSignalBottomTrack();
    struct Control {
        const char* name;
        QString setting;
        QWidget* widget;
        // Focuses the control as the user does, and changes it or not: the value it shows then.
        std::function<QString(bool change)> use;
        int32_t lastChannel;  // the last channel that shows it
    };
    const Control controls[] = {
        {"Max Current", kMaxCurrent, editor->ChannelMaxCurrent(),
         typeInto(editor->ChannelMaxCurrent(), "222"), 4},
        {"the trip point box", kTripPoint, editor->TripPointValue(), typeInto(editor->TripPointValue(), "77"),
         6},
        {"the trip point slider", kTripPoint, slider,
         [&](bool change) {
             const int value = slider->value();
             ClickHandle(slider);
             EXPECT_EQ(slider->value(), value) << "a click on the handle moves nothing";
             if (change) {
                 for (int i = 0; i < 3; ++i) {
                     QTest::keyClick(slider, Qt::Key_Up);
                 }
             }
             return QString::number(100 - slider->value());
         },
         6},
        {"Hysteresis", kHysteresis, editor->ChannelHysteresis(), typeInto(editor->ChannelHysteresis(), "44"),
         6},
        {"Turn Off Point", kTurnOffPoint, editor->ChannelTurnOffPoint(),
         typeInto(editor->ChannelTurnOffPoint(), "66"), 6},
        {"No Signal Default", kNoSignal, top,
         [&](bool change) {
             // The checked button keeps its check when clicked; the other one takes it.
             QRadioButton* clicked = top->isChecked() != change ? top : bottom;
             QTest::mouseClick(clicked, Qt::LeftButton);
             return top->isChecked() ? QStringLiteral("Top") : QStringLiteral("Bottom");
         },
         6},
    };

    enum class Way { kClick, kWheel, kKeys, kProgram };
    const std::pair<Way, const char*> ways[] = {
        {Way::kClick, "a click on the tab"},
        {Way::kWheel, "the wheel over the tabs"},
        {Way::kKeys, "the arrow keys on the tab bar"},
        {Way::kProgram, "the program"},
    };
    const auto changeTab = [&](Way way, int to) {
        const int from = tabs->currentIndex();
        const int steps = std::abs(to - from);
        switch (way) {
            case Way::kClick:
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(to).center());
                break;
            case Way::kWheel:
                for (int i = 0; i < steps; ++i) {
                    const QPointF over = QRectF(tabs->tabRect(tabs->currentIndex())).center();
                    QWheelEvent wheel(over, tabs->mapToGlobal(over), QPoint(),
                                      QPoint(0, to > from ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                                      Qt::NoScrollPhase, false);
                    QApplication::sendEvent(tabs, &wheel);
                }
                break;
            case Way::kKeys:
                // The click on the shown tab gives the tab bar the focus and changes nothing.
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(from).center());
                EXPECT_TRUE(tabs->hasFocus());
                for (int i = 0; i < steps; ++i) {
                    QTest::keyClick(tabs, to > from ? Qt::Key_Right : Qt::Key_Left);
                }
                break;
            case Way::kProgram:
                tabs->setCurrentIndex(to);
                break;
        }
    };

    // Where a case goes from a channel that shows the control: another such channel, a channel that
    // does not show it (Max Current on 5 and 6), "All Channels" or "Simulator". The moves of each kind
    // are taken in turn across the cases, so that the table passes through every pair of channels.
    enum class Target { kChannel, kHidden, kAllChannels, kSimulator };
    using Move = std::pair<int32_t, int>;  // the channel, the tab it goes to
    const auto movesTo = [](Target target, int32_t lastChannel) {
        std::vector<Move> moves;
        for (int32_t from = 1; from <= lastChannel; ++from) {
            for (int to = 0; to <= kSimulatorTab; ++to) {
                const bool fits = target == Target::kAllChannels ? to == kAllChannelsTab
                                  : target == Target::kSimulator ? to == kSimulatorTab
                                  : target == Target::kHidden    ? to >= lastChannel && to < kAllChannelsTab
                                                                 : to < lastChannel && to != from - 1;
                if (fits) {
                    moves.emplace_back(from, to);
                }
            }
        }
        return moves;
    };
    std::map<std::pair<Target, int32_t>, size_t> taken;

    for (const Control& control : controls) {
        std::vector<Target> targets{Target::kChannel, Target::kAllChannels, Target::kSimulator};
        if (control.lastChannel < 6) {
            targets.push_back(Target::kHidden);
        }
        for (const Target target : targets) {
            const std::vector<Move> moves = movesTo(target, control.lastChannel);
            size_t& next = taken[{target, control.lastChannel}];
            for (const auto& [way, wayName] : ways) {
                for (const bool change : {false, true}) {
                    const auto [from, to] = moves[next++ % moves.size()];
                    SCOPED_TRACE(std::string(control.name) + (change ? " changed" : " clicked into") +
                                 " on channel " + std::to_string(from) + ", then " +
                                 tabs->tabText(to).toStdString() + " by " + wayName);
                    if (history().SaveDirty() || history().Length() != length) {
                        prompts.AnswerMessage(QMessageBox::No);  // the save prompt
                        ASSERT_TRUE(history().OpenHistory(path_));
                    }
                    prompts.Clear();
                    tabs->setCurrentIndex(from - 1);
                    ASSERT_EQ(values(), seeded);
                    const std::string shown = control.use(change).toStdString();
                    const QWidget* focus = QApplication::focusWidget();
                    ASSERT_TRUE(focus == control.widget || (control.widget == top && focus == bottom));
                    Values expected = seeded;
                    expected[key(from, control.setting)] = shown;
                    ASSERT_EQ(shown != seeded[key(from, control.setting)], change);

                    changeTab(way, to);
                    ASSERT_EQ(tabs->currentIndex(), to);
                    // The focus leaves the control, if the change of tab left it there.
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(to).center());
                    ASSERT_EQ(tabs->currentIndex(), to);

                    EXPECT_TRUE(prompts.Shown().empty());
                    EXPECT_EQ(values(), expected);
                    EXPECT_EQ(history().Length(), length + (change ? 1 : 0));
                    EXPECT_EQ(form->windowTitle().endsWith(QLatin1Char('*')), change);
                    // The control shows the channel it went to.
                    if (target == Target::kChannel) {
                        const QString held = editor->data(to + 1, control.setting);
                        if (control.widget == slider) {
                            EXPECT_EQ(QString::number(100 - slider->value()), held);
                        } else if (control.widget == top) {
                            EXPECT_EQ(top->isChecked(), held == QStringLiteral("Top"));
                        } else {
                            EXPECT_EQ(static_cast<QLineEdit*>(control.widget)->text(), held);
                        }
                    }
                }
            }
        }
    }
}

// A value dropped onto a setting box while the tab bar has the focus is the user's edit all the same:
// Ctrl+S saves it, a change of tab records it for the channel it was dropped on, and Program records
// and programs it; each once, and no other channel's value moves.
TEST_F(PendingEdits, AValueDroppedOntoASettingBoxIsRecordedForItsChannel) {
    namespace layout = d2xxsim::lumet;
    const uint32_t location = sim.attach("lumet", 0);
    // The command's busy waits read the clock: it moves a millisecond at every reading.
    clock.SetAutoAdvance(1);
    struct Box {
        const char* name;
        QString setting;
        std::function<QLineEdit*(LumetControl*)> box;
        int32_t high;
    };
    const Box boxes[] = {
        {"Max Current", kMaxCurrent, [](LumetControl* e) { return e->ChannelMaxCurrent(); }, 255},
        {"the trip point box", kTripPoint, [](LumetControl* e) { return e->TripPointValue(); }, 100},
        {"Hysteresis", QStringLiteral("Hysteresis"), [](LumetControl* e) { return e->ChannelHysteresis(); },
         100},
        {"Turn Off Point", QStringLiteral("Turn Off Point"),
         [](LumetControl* e) { return e->ChannelTurnOffPoint(); }, 100},
    };
    const auto program = [&](LumetControl* editor) { return ProgramAndRead(editor, location); };
    enum class Action { kSave, kTabChange, kProgram };
    const std::pair<Action, const char*> actions[] = {{Action::kSave, "Ctrl+S"},
                                                      {Action::kTabChange, "a click on Channel 2"},
                                                      {Action::kProgram, "Program"}};
    for (const Box& b : boxes) {
        for (const auto& [action, actionName] : actions) {
            SCOPED_TRACE(std::string(b.name) + ", then " + actionName);
            LumetControl* editor = OpenActive();
            ASSERT_NE(editor, nullptr);
            Step(3);
            // A segment, so that Max Current shows in the programmed brightness.
            Seed({{60, 1.0}});
            SaveAs();
            const int32_t length = history().Length();
            const QString held = editor->data(1, b.setting);
            const QString onChannel2 = editor->data(2, b.setting);
            const std::vector<uint8_t> before =
                action == Action::kProgram ? program(editor) : std::vector<uint8_t>();

            QLineEdit* box = b.box(editor);
            if (!box->isVisible()) {
                QTest::mouseClick(editor->AdvancedButton(), Qt::LeftButton);
            }
            QTabBar* tabs = editor->TabStrip1();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            ASSERT_TRUE(tabs->hasFocus());
            ASSERT_TRUE(box->isVisible());
            ASSERT_EQ(box->text(), held);
            DropAtTheStart(box, QStringLiteral("2"));
            ASSERT_EQ(box->text(), QStringLiteral("2") + held);
            ASSERT_TRUE(tabs->hasFocus()) << "the drop leaves the focus where it was";
            const QString recorded = QString::number(std::min(b.high, (QStringLiteral("2") + held).toInt()));
            ASSERT_NE(recorded, held);

            switch (action) {
                case Action::kSave:
                    QTest::keyClick(tabs, Qt::Key_S, Qt::ControlModifier);
                    EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumet - ") + path_) << "nothing unsaved";
                    EXPECT_EQ(SavedRecords().back(), (Line{"LumetText", "1", b.setting.toStdString(),
                                                           held.toStdString(), recorded.toStdString()}));
                    break;
                case Action::kTabChange:
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                    ASSERT_EQ(tabs->currentIndex(), 1);
                    EXPECT_EQ(box->text(), onChannel2) << "the box shows channel 2";
                    break;
                case Action::kProgram: {
                    const std::vector<uint8_t> programmed = program(editor);
                    EXPECT_NE(programmed, before);
                    // Programmed again from what the document now holds: the same bytes.
                    sim.memory_write(location, 0, before.data(), layout::kMemorySize);
                    EXPECT_EQ(program(editor), programmed);
                    break;
                }
            }
            EXPECT_EQ(history().Length(), length + 1) << "recorded once";
            EXPECT_EQ(editor->data(1, b.setting), recorded);
            EXPECT_EQ(editor->data(2, b.setting), onChannel2);
            EXPECT_TRUE(prompts.Shown().empty());

            // The tab change and Program leave it unsaved; saved, the document opens with it.
            if (action != Action::kSave) {
                QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
            }
            form.reset();
            DeleteLaterNow();
            OpenActive(path_);
            EXPECT_EQ(Editor()->data(1, b.setting), recorded);
            EXPECT_FALSE(history().SaveDirty());
            form.reset();
            DeleteLaterNow();
        }
    }
}

// A value dropped onto any box of the editor (a setting box, a segment's brightness or time box) is
// the user's edit wherever the focus is (on the tab bar, in another segment's box, in a setting box):
// Ctrl+S, closing the window, Program, a click on Advanced and Edit > Undo each record it first, once,
// for its channel and its segment; saved, it is what the document opens with.
TEST_F(PendingEdits, AValueDroppedOntoAnyBoxIsRecordedBeforeTheDocumentIsRead) {
    const uint32_t location = sim.attach("lumet", 0);
    clock.SetAutoAdvance(1);
    struct Box {
        const char* name;
        std::function<QLineEdit*(LumetControl*)> box;
        // What the editor holds of it for channel 1 (its first segment), and for channel 2.
        std::function<QString(LumetControl*, int32_t channel)> held;
        bool advanced;
        // What "2" dropped before the value the document holds gives, kept within the box's range.
        QString recorded;
    };
    const auto segment = [](LumetControl* e, int32_t channel) {
        return e->Channel(channel, false)->GetTrack(1);
    };
    const Box boxes[] = {
        {"Max Current", [](LumetControl* e) { return e->ChannelMaxCurrent(); },
         [](LumetControl* e, int32_t channel) { return e->data(channel, kMaxCurrent); }, false,
         QStringLiteral("255")},
        {"Hysteresis", [](LumetControl* e) { return e->ChannelHysteresis(); },
         [](LumetControl* e, int32_t channel) { return e->data(channel, QStringLiteral("Hysteresis")); },
         true, QStringLiteral("22")},
        {"a segment's brightness box", [&](LumetControl* e) { return segment(e, 1)->BrightnessBox(); },
         [&](LumetControl* e, int32_t channel) { return QString::number(segment(e, channel)->brightness()); },
         false, QStringLiteral("100")},
        {"a segment's time box", [&](LumetControl* e) { return segment(e, 1)->TimeBox(); },
         [&](LumetControl* e, int32_t channel) {
             return LumetTrackElement::FormatTime(segment(e, channel)->time());
         },
         false, LumetTrackElement::FormatTime(2.5)},
    };
    struct Focus {
        const char* name;
        std::function<QWidget*(LumetControl*)> widget;
    };
    const Focus focuses[] = {
        {"the tab bar", [](LumetControl* e) -> QWidget* { return e->TabStrip1(); }},
        {"the second segment's time box",
         [](LumetControl* e) -> QWidget* { return e->Channel(1, false)->GetTrack(2)->TimeBox(); }},
        {"the trip point box", [](LumetControl* e) -> QWidget* { return e->TripPointValue(); }},
    };
    enum class Action { kSave, kClose, kProgram, kAdvanced, kUndo };
    const std::pair<Action, const char*> actions[] = {{Action::kSave, "Ctrl+S"},
                                                      {Action::kClose, "closing the window"},
                                                      {Action::kProgram, "Program"},
                                                      {Action::kAdvanced, "a click on Advanced"},
                                                      {Action::kUndo, "Edit > Undo"}};
    size_t n = 0;
    for (const Box& b : boxes) {
        for (const auto& [action, actionName] : actions) {
            const Focus& focus = focuses[n++ % std::size(focuses)];
            SCOPED_TRACE(std::string(b.name) + ", the focus on " + focus.name + ", then " + actionName);
            LumetControl* editor = OpenActive();
            ASSERT_NE(editor, nullptr);
            Step(3);
            Seed({{60, 1.0}, {40, 1.0}});
            lumettest::AppendSegments(editor, 2, false, {{60, 1.0}});
            SaveAs();
            const int32_t length = history().Length();
            const QString held = b.held(editor, 1);
            const QString onChannel2 = b.held(editor, 2);
            ASSERT_NE(held, b.recorded);
            if (b.advanced) {
                QTest::mouseClick(editor->AdvancedButton(), Qt::LeftButton);
            }
            const std::vector<uint8_t> before = ProgramAndRead(editor, location);
            QTest::mouseClick(focus.widget(editor), Qt::LeftButton, {}, QPoint(4, 4));
            QWidget* focused = QApplication::focusWidget();
            ASSERT_EQ(focused, focus.widget(editor));
            QLineEdit* box = b.box(editor);
            ASSERT_TRUE(box->isVisible() && box->isEnabled());
            const QString shown = box->text();
            DropAtTheStart(box, QStringLiteral("2"));
            ASSERT_EQ(box->text(), QStringLiteral("2") + shown);
            ASSERT_EQ(QApplication::focusWidget(), focused) << "the drop leaves the focus where it was";

            switch (action) {
                case Action::kSave:
                    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
                    EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumet - ") + path_) << "nothing unsaved";
                    break;
                case Action::kClose:
                    prompts.AnswerMessage(QMessageBox::Yes);
                    prompts.AnswerFile(FileAnswer{path_, 1});
                    form->close();
                    ASSERT_EQ(prompts.MessageTexts(), (std::vector<QString>{kSavePrompt}));
                    prompts.Clear();
                    break;
                case Action::kProgram:
                    EXPECT_NE(ProgramAndRead(editor, location), before) << "the dropped value is programmed";
                    break;
                case Action::kAdvanced:
                    QTest::mouseClick(editor->AdvancedButton(), Qt::LeftButton);
                    break;
                case Action::kUndo:
                    // From the menu: Ctrl+Z in a box is the box's own undo.
                    ChooseFromMenuBar("mnuEdit", Item("mnuEditUndo"));
                    EXPECT_TRUE(history().CanRedo());
                    EXPECT_EQ(b.held(editor, 1), held) << "undone";
                    EXPECT_EQ(box->text(), shown);
                    Item("mnuEditRedo")->trigger();
                    form->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
                    break;
            }
            // Closing the window took the editor with it: the file tells.
            if (action == Action::kClose) {
                EXPECT_EQ(SavedRecords().size(), static_cast<size_t>(length + 1)) << "recorded once";
            } else {
                EXPECT_EQ(history().Length(), length + 1) << "recorded once";
                EXPECT_EQ(b.held(editor, 1), b.recorded);
                EXPECT_EQ(b.held(editor, 2), onChannel2) << "channel 2 keeps its own";
                if (action != Action::kSave) {
                    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::ControlModifier);
                }
            }
            EXPECT_TRUE(prompts.MessageTexts().empty());

            // Saved, the document opens with it.
            form.reset();
            DeleteLaterNow();
            editor = OpenActive(path_);
            EXPECT_EQ(b.held(editor, 1), b.recorded);
            EXPECT_EQ(b.held(editor, 2), onChannel2);
            EXPECT_FALSE(history().SaveDirty());
            form.reset();
            DeleteLaterNow();
        }
    }
}

}  // namespace
}  // namespace frametest
