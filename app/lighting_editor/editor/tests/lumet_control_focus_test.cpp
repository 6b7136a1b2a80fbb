// The lighting editor in a shown, active window, driven as a user drives it: clicks, the segment menu
// and the keyboard focus that Qt moves by itself when the control holding it goes away; and what the
// screen shows after edits and replays that lay the tracks out and colour them once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QtTest/QTest>
#include <functional>
#include <map>
#include <utility>

#include "app/lighting_editor/editor/lumet_records.h"
#include "app/lighting_editor/editor/tests/lumet_fixture.h"

namespace {

using lumettest::Segments;
using lumettest::SegmentsOf;

constexpr int kAllChannelsTab = 6;

class LumetFocusTest : public lumettest::EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    void Seed(int32_t channel, bool isOn, const Segments& segments) {
        lumettest::AppendSegments(editor, channel, isOn, segments);
    }

    void RecordText(int32_t channel, const QString& name, const QString& value) {
        history().Record(editor->MakeTextChange(channel, name, value));
    }

    LumetTrackElement* Segment(int32_t t, int32_t i) { return Track(t)->GetTrack(i); }

    // A left click on the segment's own surface, clear of its grip and options panel.
    void Click(int32_t t, int32_t i, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Segment(t, i), Qt::LeftButton, modifiers, QPoint(2, 2));
    }

    // Opens the segment's menu with a right click and clicks its item.
    void ChooseFromMenu(int32_t t, int32_t i, const QString& item) {
        LumetTrackElement* segment = Segment(t, i);
        QTest::mouseClick(segment, Qt::RightButton, {}, QPoint(2, 2));
        QMenu* menu = segment->PopupMenu();
        ASSERT_TRUE(menu->isVisible());
        for (QAction* action : menu->actions()) {
            if (action->text() == item) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        FAIL() << "no item " << item.toStdString();
    }

    // The selected positions of each track that has segments.
    std::map<int32_t, std::vector<int32_t>> Selections() {
        std::map<int32_t, std::vector<int32_t>> selections;
        for (int32_t t = 1; t <= editor->Tracks()->TrackCount(); ++t) {
            if (Track(t)->GetTrackCount() == 0) {
                continue;
            }
            std::vector<int32_t>& selected = selections[t];
            for (int32_t i = 1; i <= Track(t)->SelectedIndexCount(); ++i) {
                selected.push_back(Track(t)->SelectedIndices(i));
            }
        }
        return selections;
    }
};

// When the control holding the focus is removed, hidden or disabled, Qt gives the focus to the next
// control of the tab order, often a segment of another track. Whatever the editor did not ask for
// must neither select a segment nor make a track current: after the change the current track and the
// selection are those the commands give, and the Delete button works on them.
TEST_F(LumetFocusTest, FocusMovedByQtSelectsNothing) {
    using Selection = std::map<int32_t, std::vector<int32_t>>;
    struct Case {
        const char* name;
        std::function<void()> act;
        int32_t current;
        Selection selection;
        // The segments of tracks 1 to 4 after the Delete button is clicked.
        std::vector<Segments> afterDelete;
    };
    const Segments top{{10, 1}, {20, 1}, {30, 1}};
    const Segments bottom{{40, 1}, {50, 1}, {60, 1}};
    const Segments five{{10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}};
    const QString kDelete = QStringLiteral("&Delete");
    const QString kCut = QStringLiteral("Cu&t");
    // Segments 4 and 5 of five on the top track, selected by a click and a Shift+click.
    const auto selectFourAndFive = [&] {
        Seed(1, false, five);
        Seed(1, true, bottom);
        Click(1, 4);
        Click(1, 5, Qt::ShiftModifier);
    };
    const Case cases[] = {
        {"remove: the last segment deleted from its menu",
         [&] {
             Seed(1, false, top);
             Seed(1, true, bottom);
             Click(1, 3);
             ChooseFromMenu(1, 3, kDelete);
         },
         1,
         {{1, {2}}, {2, {}}},
         {{{10, 1}}, bottom, {}, {}}},
        {"remove: segments 4 and 5 of 5 deleted from the segment menu",
         [&] {
             selectFourAndFive();
             ChooseFromMenu(1, 5, kDelete);
         },
         1,
         {{1, {3}}, {2, {}}},
         {{{10, 1}, {20, 1}}, bottom, {}, {}}},
        {"remove: segments 4 and 5 of 5 cut from the segment menu",
         [&] {
             selectFourAndFive();
             ChooseFromMenu(1, 5, kCut);
         },
         1,
         {{1, {3}}, {2, {}}},
         {{{10, 1}, {20, 1}}, bottom, {}, {}}},
        {"remove: segments 4 and 5 of 5 by Edit > Delete",
         [&] {
             selectFourAndFive();
             editor->Clipboard_Delete();
         },
         1,
         {{1, {3}}, {2, {}}},
         {{{10, 1}, {20, 1}}, bottom, {}, {}}},
        {"remove: segments 4 and 5 of 5 by Edit > Cut with the focus in a box",
         [&] {
             selectFourAndFive();
             QTest::mouseClick(Segment(1, 5)->TimeBox(), Qt::LeftButton);
             ASSERT_EQ(QApplication::focusWidget(), Segment(1, 5)->TimeBox());
             editor->Clipboard_Cut();
         },
         1,
         {{1, {3}}, {2, {}}},
         {{{10, 1}, {20, 1}}, bottom, {}, {}}},
        // On "All Channels" an undo of channel 1's trip point hides the bottom track that holds the
        // focus; the next visible track, channel 2's bottom track, becomes current as it was.
        {"hide: the focused segment's track hidden by an undo",
         [&] {
             Seed(1, true, top);
             Seed(2, true, bottom);
             editor->TabStrip1()->setCurrentIndex(kAllChannelsTab);
             RecordText(1, QStringLiteral("Trip Point"), QStringLiteral("40"));
             RecordText(1, QStringLiteral("Trip Point"), QStringLiteral("50"));
             ASSERT_TRUE(editor->Tracks()->TrackVisible(2));
             QTest::mouseClick(Segment(2, 3)->TimeBox(), Qt::LeftButton);
             ASSERT_EQ(editor->Tracks()->SelectedIndex(), 2);
             history().Undo();

             ASSERT_FALSE(editor->Tracks()->TrackVisible(2));
         },
         4,
         {{2, {3}}, {4, {}}},
         {{}, top, {}, bottom}},
        // An undo of a simulator setting goes to the "Simulator" tab, which hides the Advanced button
        // holding the focus; the next control of the tab order is the first segment's time box.
        {"hide: the focused Advanced button hidden by an undo's tab switch",
         [&] {
             Seed(1, false, five);
             Seed(1, true, bottom);
             RecordText(1, QStringLiteral("Sim Light Position"), QStringLiteral("10,10"));
             Click(1, 2);
             Click(1, 3, Qt::ShiftModifier);
             QTest::mouseClick(editor->AdvancedButton(), Qt::LeftButton);
             ASSERT_EQ(QApplication::focusWidget(), editor->AdvancedButton());
             prompts.AnswerMessage(QMessageBox::Yes);
             history().Undo();
             ASSERT_TRUE(editor->simulatorShown());
         },
         1,
         {{1, {2, 3}}, {2, {}}},
         {five, bottom, {}, {}}},
        {"disable: an undo narrows the segment whose time box has the focus",
         [&] {
             Seed(1, false, {{10, 1}, {20, 1}});
             Seed(1, true, bottom);
             auto record = std::make_shared<LumetUndoableTimeChange>();
             record->Initialize(editor, 1, false, 2, 0.5, 2.0);
             history().Record(record);
             QTest::mouseClick(Segment(1, 2)->TimeBox(), Qt::LeftButton);
             history().Undo();
             ASSERT_FALSE(Segment(1, 2)->TimeBox()->isEnabled());
         },
         1,
         {{1, {2}}, {2, {}}},
         {{{10, 1}}, bottom, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.AnswerMessage(QMessageBox::No);  // the save prompt
        history().NewHistory();
        prompts.Clear();
        if (editor->advancedShown()) {
            editor->AdvancedButton()->click();
        }
        editor->TabStrip1()->setCurrentIndex(0);
        editor->Tracks()->SetSelectedIndex(1);
        c.act();
        EXPECT_EQ(editor->Tracks()->SelectedIndex(), c.current);
        EXPECT_EQ(Selections(), c.selection);
        const QWidget* focus = QApplication::focusWidget();
        for (int32_t t = 1; t <= 4; ++t) {
            if (focus && Track(t)->isAncestorOf(focus)) {
                EXPECT_EQ(t, c.current) << "the focus lies in another track";
            }
        }
        QTest::mouseClick(editor->DeleteButton(), Qt::LeftButton);
        std::vector<Segments> after;
        for (int32_t t = 1; t <= 4; ++t) {
            after.push_back(SegmentsOf(Track(t)));
        }
        EXPECT_EQ(after, c.afterDelete);
    }
}

// An undo of a channel-5 change switches to "Channel 5", which hides the max-current box of
// channels 1 to 4 while it holds the focus. The box records nothing then (a record made inside the
// undo would land in the middle of it): the history is the same, and the saved document opens to
// what the screen showed. A value typed into the box is recorded before an undo, which then undoes
// just that value, on the same tab; the next undo is the one that switches.
TEST_F(LumetFocusTest, BoxHiddenByAnUndosTabSwitchRecordsNothing) {
    QLineEdit* box = editor->ChannelMaxCurrent();
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed into" : "as shown");
        prompts.AnswerMessage(QMessageBox::No);  // the save prompt
        history().NewHistory();
        prompts.Clear();
        editor->TabStrip1()->setCurrentIndex(0);
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("150"));
        QTest::mouseClick(editor->TripPointValue(), Qt::LeftButton);  // leaving the box records it
        RecordText(5, QStringLiteral("Trip Point"), QStringLiteral("60"));
        ASSERT_EQ(history().Length(), 2);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), box);
        if (typed) {
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral("200"));
            history().Undo();
            EXPECT_TRUE(prompts.Shown().empty()) << "the typed value is channel 1's";
            ASSERT_EQ(editor->TabStrip1()->currentIndex(), 0);
            EXPECT_EQ(history().Length(), 3);
            EXPECT_EQ(editor->data(1, QStringLiteral("Max Current")), QStringLiteral("150"));
            EXPECT_EQ(box->text(), QStringLiteral("150"));
            ASSERT_EQ(QApplication::focusWidget(), box);
        }

        prompts.AnswerMessage(QMessageBox::Yes);
        history().Undo();
        ASSERT_EQ(editor->TabStrip1()->currentIndex(), 4);
        EXPECT_EQ(history().Length(), typed ? 3 : 2);
        EXPECT_TRUE(history().CanRedo());
        EXPECT_EQ(editor->data(5, QStringLiteral("Trip Point")), QStringLiteral("50"));
        EXPECT_EQ(editor->data(5, QStringLiteral("Max Current")), QStringLiteral("100"));
        EXPECT_EQ(editor->data(1, QStringLiteral("Max Current")), QStringLiteral("150"));
        editor->TabStrip1()->setCurrentIndex(0);
        EXPECT_EQ(box->text(), QStringLiteral("150"));

        // Saved and opened again: the settings shown, the undone changes in the redo tail.
        std::map<std::pair<int32_t, QString>, QString> shown;
        for (int32_t channel = 1; channel <= 6; ++channel) {
            for (const char* name : {"Max Current", "Trip Point", "Hysteresis", "Turn Off Point"}) {
                const QString setting = QString::fromLatin1(name);
                shown[{channel, setting}] = editor->data(channel, setting);
            }
        }
        const QString path = Path(typed ? "typed.lumet" : "shown.lumet");
        ASSERT_TRUE(SaveAs(path));
        std::vector<lumettest::Line> lines{{"Lumet", typed ? "3" : "2", "1", "0", "1"},
                                           {"LumetText", "1", "Max Current", "100", "150"},
                                           {"LumetText", "5", "Trip Point", "50", "60"}};
        if (typed) {
            lines.push_back({"LumetText", "1", "Max Current", "150", "200"});
        }
        EXPECT_EQ(lumettest::ReadLines(path), lines);
        prompts.AnswerMessage(QMessageBox::No);
        history().NewHistory();
        ASSERT_TRUE(history().OpenHistory(path));
        for (const auto& [key, value] : shown) {
            EXPECT_EQ(editor->data(key.first, key.second), value)
                << key.first << " " << key.second.toStdString();
        }
    }
}

// The same with a segment's box of channel 1 holding the focus and a new value typed into it: the
// first undo undoes what was typed and stays on "Channel 1"; the second switches tabs and hides the
// segment, whose box records nothing then and shows the stored value when "Channel 1" is back. On a
// real display the question's window is still the active one when an undo runs: the box then holds
// the window's focus, not the program's.
TEST_F(LumetFocusTest, SegmentBoxHiddenByAnUndosTabSwitchRecordsNothing) {
    struct Case {
        const char* name;
        QLineEdit* (*box)(LumetTrackElement*);
        const char* typed;
        const char* shown;
        lumettest::Line typedRecord;
        bool otherWindowActive;
    };
    const Case cases[] = {
        {"brightness",
         [](LumetTrackElement* s) { return s->BrightnessBox(); },
         "70",
         "50",
         {"LumetBrightness", "1", "0", "1", "50", "70"},
         false},
        {"time",
         [](LumetTrackElement* s) { return s->TimeBox(); },
         "2",
         "1.00",
         {"LumetTime", "1", "0", "1", "1", "2"},
         false},
        {"brightness, another window active",
         [](LumetTrackElement* s) { return s->BrightnessBox(); },
         "70",
         "50",
         {"LumetBrightness", "1", "0", "1", "50", "70"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        prompts.AnswerMessage(QMessageBox::No);  // the save prompt
        history().NewHistory();
        prompts.Clear();
        editor->TabStrip1()->setCurrentIndex(0);
        Seed(1, false, {{50, 1}});
        RecordText(5, QStringLiteral("Trip Point"), QStringLiteral("60"));
        ASSERT_EQ(history().Length(), 2);
        QLineEdit* box = c.box(Segment(1, 1));
        ASSERT_TRUE(box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), box);
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QWidget question;
        if (c.otherWindowActive) {
            question.show();
            question.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
            ASSERT_EQ(host->focusWidget(), box);
        }

        history().Undo();
        EXPECT_TRUE(prompts.Shown().empty()) << "the typed value is channel 1's";
        ASSERT_EQ(editor->TabStrip1()->currentIndex(), 0);
        EXPECT_EQ(history().Length(), 3);
        EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{50, 1}}));
        EXPECT_EQ(c.box(Segment(1, 1))->text(), QString::fromLatin1(c.shown));

        prompts.AnswerMessage(QMessageBox::Yes);
        history().Undo();
        question.close();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        ASSERT_EQ(editor->TabStrip1()->currentIndex(), 4);
        EXPECT_EQ(history().Length(), 3);
        EXPECT_TRUE(history().CanRedo());
        EXPECT_EQ(editor->data(5, QStringLiteral("Trip Point")), QStringLiteral("50"));
        editor->TabStrip1()->setCurrentIndex(0);
        EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{50, 1}}));
        EXPECT_EQ(c.box(Segment(1, 1))->text(), QString::fromLatin1(c.shown));

        const QString path = Path(std::string(c.name) + ".lumet");
        ASSERT_TRUE(SaveAs(path));
        EXPECT_EQ(lumettest::ReadLines(path),
                  (std::vector<lumettest::Line>{{"Lumet", "3", "1", "0", "1"},
                                                {"LumetTrackInsert", "1", "0", "1", "50", "1"},
                                                {"LumetText", "5", "Trip Point", "50", "60"},
                                                c.typedRecord}));
    }
}

// What the window shows on the screen at a point of a widget in it, as last painted. Waits for the
// repaint the event loop owes.
bool ScreenShows(QWidget* window, QWidget* widget, QPoint point, QColor colour) {
    const QPoint at = widget->mapTo(window, point);
    return QTest::qWaitFor(
        [&] { return QColor(window->screen()->grabWindow(window->winId()).toImage().pixel(at)) == colour; },
        60000);
}

// The same at a point near a segment's top left, clear of its grip and options panel.
bool ScreenShows(QWidget* window, LumetTrackElement* segment, QColor colour) {
    return ScreenShows(window, segment, QPoint(8, 8), colour);
}

// The segments of a track lie edge to edge from its left, in twips and in pixels.
void ExpectLaidOut(const LumetTrack* track) {
    int32_t left = 0;
    for (int32_t i = 1; i <= track->GetTrackCount(); ++i) {
        const LumetTrackElement* segment = track->GetTrack(i);
        EXPECT_EQ(segment->TwipsLeft(), left) << i;
        if (i > 1) {
            EXPECT_EQ(segment->x(), track->GetTrack(i - 1)->geometry().right() + 1) << i;
        }
        left += segment->TwipsWidth();
    }
    EXPECT_EQ(track->ContentWidth(), left);
}

TEST_F(LumetFocusTest, AGroupPastedUndoneAndRedoneShowsLaidOutWithTheFocusInASegment) {
    Seed(1, false, Segments(6, {0, 0.5}));
    Seed(1, true, {{100, 0.25}, {100, 0.25}});
    Select(2, {1, 2});
    editor->Clipboard_Copy();
    // Segment 2 of the top track holds the focus, as after a click on it; the paste goes before it.
    Click(1, 2);
    ASSERT_TRUE(Track(1)->isAncestorOf(QApplication::focusWidget()));
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    ASSERT_TRUE(ScreenShows(host.get(), Segment(1, 3), black));

    editor->Clipboard_Paste();
    const Segments pasted{{0, 0.5}, {100, 0.25}, {100, 0.25}, {0, 0.5},
                          {0, 0.5}, {0, 0.5},    {0, 0.5},    {0, 0.5}};
    ASSERT_EQ(SegmentsOf(Track(1)), pasted);
    ExpectLaidOut(Track(1));
    EXPECT_TRUE(Track(1)->isAncestorOf(QApplication::focusWidget()));
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_TRUE(ScreenShows(host.get(), Segment(1, i), pasted[i - 1].first == 0 ? black : white)) << i;
    }
    // The grip and the options panel show their button-coloured background over the segment's.
    for (int32_t i : {1, 2}) {
        QWidget* grip = Segment(1, i)->Grip();
        QWidget* panel = Segment(1, i)->OptionsPanel();
        ASSERT_GE(panel->width(), 12);
        EXPECT_TRUE(ScreenShows(host.get(), grip, QPoint(4, 10), grip->palette().color(QPalette::Button)))
            << i;
        EXPECT_TRUE(ScreenShows(host.get(), panel, QPoint(10, 1), panel->palette().color(QPalette::Button)))
            << i;
    }

    history().Undo();
    ASSERT_EQ(SegmentsOf(Track(1)), Segments(6, {0, 0.5}));
    ExpectLaidOut(Track(1));
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_TRUE(ScreenShows(host.get(), Segment(1, i), black)) << i;
    }

    history().Redo();
    ASSERT_EQ(SegmentsOf(Track(1)), pasted);
    ExpectLaidOut(Track(1));
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_TRUE(ScreenShows(host.get(), Segment(1, i), pasted[i - 1].first == 0 ? black : white)) << i;
    }
}

TEST_F(LumetFocusTest, ALightColourChangedDuringAReplayShowsOnEverySegment) {
    // Two segments, red, a third inserted while red, the bottom track's segment, then green: every
    // segment of the channel shows the last colour, also those made after the first change.
    const QString path = Path("colours.lumet");
    lumettest::WriteLines(path, {{"Lumet", "5", "5", "0", "1"},
                                 {"LumetTrackInsert", "1", "0", "1", "100", "1", "2", "100", ".5"},
                                 {"LumetText", "1", "Light Color", "FFFFFF", "FF"},
                                 {"LumetTrackInsert", "1", "0", "3", "100", "1"},
                                 {"LumetTrackInsert", "1", "1", "1", "100", "1"},
                                 {"LumetText", "1", "Light Color", "FF", "FF00"}});
    const QColor red(255, 0, 0);
    const QColor green(0, 255, 0);
    const auto showsEverywhere = [this](QColor colour, uint32_t value) {
        for (int32_t t : {1, 2}) {
            for (int32_t i = 1; i <= Track(t)->GetTrackCount(); ++i) {
                EXPECT_EQ(Segment(t, i)->LightColor(), value) << t << " " << i;
                EXPECT_TRUE(ScreenShows(host.get(), Segment(t, i), colour)) << t << " " << i;
            }
        }
    };
    ASSERT_TRUE(history().OpenHistory(path));
    ASSERT_EQ(Track(1)->GetTrackCount(), 3);
    showsEverywhere(green, 0x00FF00);
    // The user's undo and redo of the last change, then the document saved and opened again.
    history().Undo();
    showsEverywhere(red, 0x0000FF);
    history().Redo();
    showsEverywhere(green, 0x00FF00);
    const QString copy = Path("copy.lumet");
    ASSERT_TRUE(SaveAs(copy));
    ASSERT_TRUE(history().OpenHistory(copy));
    showsEverywhere(green, 0x00FF00);
    // A document without colour changes opened over it is white again.
    const QString plain = Path("plain.lumet");
    lumettest::WriteLines(plain,
                          {{"Lumet", "1", "1", "0", "1"}, {"LumetTrackInsert", "1", "0", "1", "100", "1"}});
    ASSERT_TRUE(history().OpenHistory(plain));
    showsEverywhere(QColor(255, 255, 255), 0xFFFFFF);
}

// The position of the segment of track t that holds the focus, itself or in one of its boxes; 0
// when none does.
int32_t FocusedPosition(const LumetTrack* track) {
    const QWidget* focus = QApplication::focusWidget();
    for (int32_t i = 1; i <= track->GetTrackCount(); ++i) {
        const LumetTrackElement* segment = track->GetTrack(i);
        if (focus == segment || segment->isAncestorOf(focus)) {
            return i;
        }
    }
    return 0;
}

// Cut, Copy and Delete of a selection made by clicks: the segments left, the selection and the focus
// after the command, what a paste then brings, the record in the document, and its undo and redo.
TEST_F(LumetFocusTest, CutCopyAndDeleteOfASelectionLeaveTheSelectionTheFocusAndTheRecord) {
    enum class Command { kCut, kCopy, kDelete };
    struct Case {
        const char* name;
        std::vector<int32_t> clicked;  // a click on the first, Ctrl+clicks on the others
        bool range;                    // a Shift+click on the second instead
        Command command;
        Segments left;
        std::map<int32_t, std::vector<int32_t>> selection;
        int32_t focused;
        Segments clipboard;  // Cut and Copy
        lumettest::Line record;
    };
    const Segments six{{10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1}};
    const lumettest::Line none;
    const lumettest::Line scattered{
        "LumetTrackRemove", "1", "0", "2", "20", "1", "4", "40", "1", "5", "50", "1"};
    const lumettest::Line ends{"LumetTrackRemove", "1", "0", "1", "10", "1", "6", "60", "1"};
    lumettest::Line all{"LumetTrackRemove", "1", "0"};
    for (int32_t i = 1; i <= 6; ++i) {
        all.insert(all.end(), {std::to_string(i), std::to_string(10 * i), "1"});
    }
    const Case cases[] = {
        {"scattered, cut",
         {2, 4, 5},
         false,
         Command::kCut,
         {{10, 1}, {30, 1}, {60, 1}},
         {{1, {3}}, {2, {}}},
         3,
         {{20, 1}, {40, 1}, {50, 1}},
         scattered},
        {"scattered, copied",
         {2, 4, 5},
         false,
         Command::kCopy,
         six,
         {{1, {2, 4, 5}}, {2, {}}},
         5,
         {{20, 1}, {40, 1}, {50, 1}},
         none},
        {"scattered, deleted",
         {2, 4, 5},
         false,
         Command::kDelete,
         {{10, 1}, {30, 1}, {60, 1}},
         {{1, {3}}, {2, {}}},
         3,
         {},
         scattered},
        {"both ends, cut",
         {1, 6},
         false,
         Command::kCut,
         {{20, 1}, {30, 1}, {40, 1}, {50, 1}},
         {{1, {4}}, {2, {}}},
         4,
         {{10, 1}, {60, 1}},
         ends},
        {"both ends, deleted",
         {1, 6},
         false,
         Command::kDelete,
         {{20, 1}, {30, 1}, {40, 1}, {50, 1}},
         {{1, {4}}, {2, {}}},
         4,
         {},
         ends},
        {"the first, deleted",
         {1},
         false,
         Command::kDelete,
         {six.begin() + 1, six.end()},
         {{1, {1}}, {2, {}}},
         1,
         {},
         {"LumetTrackRemove", "1", "0", "1", "10", "1"}},
        {"the last, cut",
         {6},
         false,
         Command::kCut,
         {six.begin(), six.end() - 1},
         {{1, {5}}, {2, {}}},
         5,
         {{60, 1}},
         {"LumetTrackRemove", "1", "0", "6", "60", "1"}},
        {"all, cut", {1, 6}, true, Command::kCut, {}, {{2, {}}}, 0, six, all},
        {"all, copied", {1, 6}, true, Command::kCopy, six, {{1, {1, 2, 3, 4, 5, 6}}, {2, {}}}, 6, six, none},
        {"all, deleted", {1, 6}, true, Command::kDelete, {}, {{2, {}}}, 0, {}, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.AnswerMessage(QMessageBox::No);  // the save prompt
        history().NewHistory();
        prompts.Clear();
        Seed(1, false, six);
        Seed(1, true, {{70, 1}});
        Click(1, c.clicked.front());
        for (size_t i = 1; i < c.clicked.size(); ++i) {
            Click(1, c.clicked[i], c.range ? Qt::ShiftModifier : Qt::ControlModifier);
        }
        const int64_t length = history().Length();
        switch (c.command) {
            case Command::kCut:
                editor->Clipboard_Cut();
                break;
            case Command::kCopy:
                editor->Clipboard_Copy();
                break;
            case Command::kDelete:
                editor->Clipboard_Delete();
                break;
        }
        EXPECT_EQ(SegmentsOf(Track(1)), c.left);
        EXPECT_EQ(Selections(), c.selection);
        EXPECT_EQ(editor->Tracks()->SelectedIndex(), 1);
        EXPECT_EQ(FocusedPosition(Track(1)), c.focused);
        EXPECT_EQ(FocusedPosition(Track(2)), 0);
        const auto top = c.selection.find(1);
        EXPECT_EQ(editor->DeleteButton()->isEnabled(), top != c.selection.end() && !top->second.empty());

        const QString path = Path(std::string(c.name) + ".lumet");
        ASSERT_TRUE(SaveAs(path));
        const std::vector<lumettest::Line> lines = lumettest::ReadLines(path);
        if (c.record.empty()) {
            EXPECT_EQ(history().Length(), length);
        } else {
            ASSERT_EQ(history().Length(), length + 1);
            EXPECT_EQ(lines.back(), c.record);
            history().Undo();
            EXPECT_EQ(SegmentsOf(Track(1)), six);
            history().Redo();
            EXPECT_EQ(SegmentsOf(Track(1)), c.left);
        }
        // Delete leaves the clipboard as the case before left it.
        if (c.command == Command::kDelete) {
            continue;
        }
        editor->Clipboard_Paste(2, 2);
        Segments bottom{{70, 1}};
        bottom.insert(bottom.end(), c.clipboard.begin(), c.clipboard.end());
        EXPECT_EQ(SegmentsOf(Track(2)), bottom);
    }
}

// A document opened over one whose segment holding the focus goes away: where the focus ends, which
// track is current and what is selected, as the user leaves the document in different ways.
TEST_F(LumetFocusTest, OpeningOverTheFocusedSegmentLeavesTheFocusAndTheSelection) {
    const QString big = Path("big.lumet");
    lumettest::WriteLines(big, {{"Lumet", "2", "2", "0", "1"},
                                {"LumetTrackInsert", "1", "0", "1", "10", "1", "2", "20", "1", "3", "30", "1",
                                 "4", "40", "1", "5", "50", "1"},
                                {"LumetTrackInsert", "1", "1", "1", "60", "1", "2", "70", "1"}});
    const QString small = Path("small.lumet");
    lumettest::WriteLines(small, {{"Lumet", "1", "1", "0", "1"},
                                  {"LumetTrackInsert", "1", "0", "1", "80", "1", "2", "90", "1"}});
    struct Case {
        const char* name;
        std::function<void()> leave;
        const QString& opened;
        int32_t current;
    };
    const auto typeTime = [&](int32_t t, int32_t i) {
        QLineEdit* box = Segment(t, i)->TimeBox();
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), box);
        box->selectAll();
        // A longer time keeps the box wide enough to keep the focus through the undo and redo.
        QTest::keyClicks(box, QStringLiteral("2"));
    };
    const Case cases[] = {
        {"a middle segment", [&] { Click(1, 3); }, small, 1},
        {"the last segment", [&] { Click(1, 5); }, small, 1},
        {"the first segment", [&] { Click(1, 1); }, small, 1},
        {"a range up to the last",
         [&] {
             Click(1, 2);
             Click(1, 5, Qt::ShiftModifier);
         },
         small, 1},
        {"the bottom track's segment", [&] { Click(2, 2); }, small, 2},
        {"a middle segment's time box", [&] { QTest::mouseClick(Segment(1, 3)->TimeBox(), Qt::LeftButton); },
         small, 1},
        {"a time typed there, undone and redone",
         [&] {
             typeTime(1, 3);
             history().Undo();
             history().Redo();
             ASSERT_EQ(QApplication::focusWidget(), Segment(1, 3)->TimeBox());
             prompts.AnswerMessage(QMessageBox::No);  // the save prompt
         },
         small, 1},
        {"a middle segment, the document opened over itself", [&] { Click(1, 3); }, big, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(history().OpenHistory(big));
        c.leave();
        ASSERT_TRUE(history().OpenHistory(c.opened));
        prompts.Clear();
        // The focus went with its segment, and nothing of the new document is selected.
        EXPECT_EQ(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(editor->Tracks()->SelectedIndex(), c.current);
        for (int32_t t = 1; t <= editor->Tracks()->TrackCount(); ++t) {
            EXPECT_EQ(Track(t)->SelectedIndexCount(), 0) << t;
        }
        EXPECT_FALSE(editor->DeleteButton()->isEnabled());
    }
}

}  // namespace
