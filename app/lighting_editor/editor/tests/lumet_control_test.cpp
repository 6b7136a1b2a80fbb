// The lighting editor on the offscreen platform: its settings through data and on screen, the
// block-count label, the segment commands and the clipboard, the tabs with their questions before an
// undo or redo, and the layout.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <memory>

#include "app/core/editor_class_names.h"
#include "app/history/messenger.h"
#include "app/lighting_editor/editor/lumet_editor.h"
#include "app/lighting_editor/editor/lumet_records.h"
#include "app/lighting_editor/editor/tests/lumet_fixture.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/link/editor_factory.h"

namespace {

using lumettest::Segments;
using lumettest::SegmentsOf;

// Tab indexes of TabStrip1 as the tests use them: tabs 0 to 5 edit channels 1 to 6 (tab 1 is
// channel 2, tab 4 is channel 5), tab 6 shows all channels at once and tab 7 swaps the tracks for
// the simulator view.
constexpr int kAllChannelsTab = 6;
constexpr int kSimulatorTab = 7;

// Adds helpers over the editor, history() and prompts that lumettest::EditorTest supplies.
class LumetControlTest : public lumettest::EditorTest {
  protected:
    // Puts segments into a track through a record, as a paste would.
    void Seed(int32_t channel, bool isOn, const Segments& segments) {
        // The flag picks the track of the channel's pair. Channel c fills track 2c-1 when false
        // and track 2c when true, so channel 1 with true lands in Track(2) and channel 3 with
        // false in Track(5). The tests take each call back with a single Undo.
        lumettest::AppendSegments(editor, channel, isOn, segments);
    }

    // Recording the change is what applies it: the tests read the new value straight after. An
    // Undo of it is what raises the Switch Channels question when another tab is shown.
    void RecordText(int32_t channel, const char* name, const char* value) {
        auto record = std::make_shared<LumetUndoableTextChange>();
        record->Initialize(editor, channel, QString::fromUtf8(name), QString::fromUtf8(value));
        history().Record(record);
    }

    // Keeps only message prompts, in the order shown, and checks that each is the Switch Channels
    // Yes/No question. Colour prompts and other kinds are skipped, so an empty result means no
    // question was asked.
    std::vector<QString> Questions() {
        std::vector<QString> texts;
        for (const ShownPrompt& shown : prompts.Shown()) {
            if (shown.kind == ShownPrompt::Kind::Message) {
                EXPECT_EQ(shown.message.title, QStringLiteral("Switch Channels"));
                EXPECT_EQ(shown.message.icon, PromptIcon::Question);
                EXPECT_EQ(shown.message.buttons, QMessageBox::Yes | QMessageBox::No);
                texts.push_back(shown.message.text);
            }
        }
        return texts;
    }

    // Reads through the same string interface that setData writes; an unknown channel or name
    // gives an empty QString.
    QString Data(int32_t channel, const char* name) { return editor->data(channel, QString::fromUtf8(name)); }
};

TEST_F(LumetControlTest, DataLetClampsRoundsAndKeepsTheTextForms) {
    // The cases run in order on one editor, so a refused value reads as whatever the case before
    // left: "GG", "1000000" and "" all keep the FF0000 set by "ff0000".
    struct Case {
        int32_t channel;
        const char* name;
        const char* value;
        const char* stored;
    };
    // Max Current is held to 10..255: 300 gives 255, 9 gives 10, and "abc" gives the floor 10.
    // Halves round to the even neighbour: 50.5 gives 50, 51.5 gives 52 and 12.5 gives 12. "&H20"
    // is read as hex, 32. No Signal is Top only for the exact "Top". Colours are stored as
    // upper-case hex without padding, so "FF" stays "FF".
    const Case cases[] = {
        {1, "Max Current", "300", "255"},    {1, "Max Current", "9", "10"},
        {1, "Max Current", "50.5", "50"},    {1, "Max Current", "51.5", "52"},
        {1, "Max Current", "abc", "10"},     {1, "Max Current", "1e12", "255"},
        {2, "Hysteresis", "-5", "0"},        {2, "Hysteresis", "100.4", "100"},
        {3, "Turn Off Point", "12.5", "12"}, {4, "Trip Point", "&H20", "32"},
        {4, "Trip Point", "1e999", "100"},   {5, "No Signal", "top", "Bottom"},
        {5, "No Signal", "Top", "Top"},      {5, "No Signal", "", "Bottom"},
        {6, "Light Color", "FF", "FF"},      {6, "Light Color", "ff0000", "FF0000"},
        {6, "Light Color", "GG", "FF0000"},  {6, "Light Color", "1000000", "FF0000"},
        {6, "Light Color", "", "FF0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        editor->setData(c.channel, QString::fromUtf8(c.name), QString::fromUtf8(c.value));
        EXPECT_EQ(Data(c.channel, c.name), QString::fromUtf8(c.stored));
    }
    // The colour reaches both tracks of channel 6, and lightColors(), whose index is the channel
    // less one.
    EXPECT_EQ(editor->Channel(6, false)->LightColor(), 0xFF0000u);
    EXPECT_EQ(editor->Channel(6, true)->LightColor(), 0xFF0000u);
    EXPECT_EQ(editor->lightColors()[5], 0xFF0000);

    // Channels outside 1..6 and names that are no setting read empty and change nothing.
    for (int32_t channel : {0, 7, -1}) {
        for (const char* name : {"Max Current", "Light Color", "No Signal", "Trip Point"}) {
            editor->setData(channel, QString::fromUtf8(name), QStringLiteral("20"));
            EXPECT_EQ(Data(channel, name), QString()) << channel << name;
        }
    }
    // Names match case-sensitively: "max current" is no setting, so channel 1 keeps the 255 left
    // by the "1e12" case.
    editor->setData(1, QStringLiteral("max current"), QStringLiteral("20"));
    EXPECT_EQ(Data(1, "max current"), QString());
    EXPECT_EQ(Data(1, "Max Current"), QStringLiteral("255"));
    // Untouched channels still read their defaults: 100 for max current and white for the colour.
    EXPECT_EQ(Data(2, "Max Current"), QStringLiteral("100"));
    EXPECT_EQ(Data(2, "Light Color"), QStringLiteral("FFFFFF"));
}

TEST_F(LumetControlTest, SimulatorSettingsAndTabBelongToTheSimulatorView) {
    EXPECT_EQ(Data(1, "Sim Light Position"), QStringLiteral("75,130"));
    // Each coordinate is rounded half to even, so 12.5 becomes 12 and -3.5 becomes -4, and the
    // simulator's LightX follows the stored value.
    history().Record(
        editor->MakeTextChange(1, QStringLiteral("Sim Light Position"), QStringLiteral("12.5,-3.5")));
    EXPECT_EQ(Data(1, "Sim Light Position"), QStringLiteral("12,-4"));
    EXPECT_EQ(editor->Simulator()->LightX(1), 12);
    // One Undo brings back the default 75,130.
    history().Undo();
    EXPECT_EQ(Data(1, "Sim Light Position"), QStringLiteral("75,130"));
    EXPECT_EQ(Data(1, "Sim Nothing"), QString());

    // The simulator tab swaps the simulator in for the tracks and turns its auto update on. Its
    // canvas takes the trip-point frame's height.
    ShowTab(kSimulatorTab);
    EXPECT_TRUE(editor->simulatorShown());
    EXPECT_FALSE(editor->Simulator()->isHidden());
    EXPECT_TRUE(editor->Tracks()->isHidden());
    EXPECT_TRUE(editor->Simulator()->AutoUpdate());
    EXPECT_DOUBLE_EQ(editor->Geometry(editor->TripPointFrame()).height(),
                     editor->Simulator()->CanvasHeight());
    // Leaving the tab turns auto update off again and brings the tracks back.
    ShowTab(0);
    EXPECT_FALSE(editor->Simulator()->AutoUpdate());
    EXPECT_TRUE(editor->Simulator()->isHidden());
    EXPECT_FALSE(editor->Tracks()->isHidden());
}

TEST_F(LumetControlTest, BlockCountLabelTurnsRedBeyondTheControllersCapacity) {
    // Each of the 12 tracks counts one block while empty and one block per segment once filled;
    // the limit is 106.
    QLabel* label = editor->BlockCountLabel();
    EXPECT_EQ(label->text(), QStringLiteral("12/106 blocks used"));
    // Track 1 holds 95 segments, the other eleven a block each: 106.
    Seed(1, false, Segments(95, {50, 0.5}));
    EXPECT_EQ(label->text(), QStringLiteral("106/106 blocks used"));
    // At exactly 106 the text stays black. Red comes only from 107 on, and the Undo of that one
    // record brings black back.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    Seed(1, false, Segments(1, {50, 0.5}));
    EXPECT_EQ(label->text(), QStringLiteral("107/106 blocks used"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    history().Undo();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(LumetControlTest, SettingBoxesRecordClampedWholeNumbersForTheShownChannel) {
    // Tab 1 edits channel 2.
    ShowTab(1);
    // "1e12" is clamped to 255 and makes one record.
    Type(editor->ChannelMaxCurrent(), QStringLiteral("1e12"));
    EXPECT_EQ(Data(2, "Max Current"), QStringLiteral("255"));
    EXPECT_EQ(history().Length(), 1);
    // The same value again records nothing and the box keeps what was typed.
    Type(editor->ChannelMaxCurrent(), QStringLiteral("300"));
    EXPECT_EQ(history().Length(), 1);
    EXPECT_EQ(editor->ChannelMaxCurrent()->text(), QStringLiteral("300"));

    // This change is recorded and the box is rewritten to the stored 70, unlike the unchanged 300
    // above. The slider runs the other way, showing 100 - 70 = 30.
    Type(editor->TripPointValue(), QStringLiteral("70.5"));
    EXPECT_EQ(Data(2, "Trip Point"), QStringLiteral("70"));
    EXPECT_EQ(editor->TripPointValue()->text(), QStringLiteral("70"));
    EXPECT_EQ(editor->TripPointSlider()->value(), 30);

    // The advanced frame holds hysteresis, the turn-off point and the no-signal choice.
    editor->AdvancedButton()->click();
    Type(editor->ChannelHysteresis(), QStringLiteral("7"));
    Type(editor->ChannelTurnOffPoint(), QStringLiteral("-3"));
    editor->ChannelNoSignalBottomTrack()->setChecked(true);
    // The no-signal choice is read only after Leave moves focus off the radio button.
    Leave(editor->ChannelNoSignalBottomTrack());
    EXPECT_EQ(Data(2, "Hysteresis"), QStringLiteral("7"));
    EXPECT_EQ(Data(2, "Turn Off Point"), QStringLiteral("0"));
    EXPECT_EQ(Data(2, "No Signal"), QStringLiteral("Bottom"));
    EXPECT_EQ(history().Length(), 4);  // the turn-off point was 0 already

    // The dialog is answered with blue (0,0,255), which is stored as FF0000. Blue thus goes to the
    // high byte, while the sample shows the colour as chosen.
    prompts.AnswerColor(QColor(0, 0, 255));
    editor->ChangeLightColorButton()->click();
    EXPECT_EQ(Data(2, "Light Color"), QStringLiteral("FF0000"));
    EXPECT_EQ(editor->ChannelLightColorSample()->palette().color(QPalette::Window), QColor(0, 0, 255));
    // A cancelled dialog, with no colour, records nothing, so the length stays 5.
    prompts.AnswerColor(std::nullopt);
    editor->ChangeLightColorButton()->click();
    EXPECT_EQ(history().Length(), 5);

    // Every change is one undo step, shown again where it belongs.
    history().Undo();
    EXPECT_EQ(Data(2, "Light Color"), QStringLiteral("FFFFFF"));
    EXPECT_EQ(editor->ChannelLightColorSample()->palette().color(QPalette::Window), QColor(255, 255, 255));
    // The second Undo takes back the no-signal change and checks Top again, channel 2's earlier
    // value.
    history().Undo();
    EXPECT_TRUE(editor->ChannelNoSignalTopTrack()->isChecked());

    // Channels 5 and 6 keep their max current without showing it.
    ShowTab(4);
    // Tab 4 is channel 5. Its box is hidden, but the data still reads the default 100.
    EXPECT_TRUE(editor->ChannelMaxCurrent()->isHidden());
    EXPECT_EQ(Data(5, "Max Current"), QStringLiteral("100"));
    ShowTab(3);
    EXPECT_FALSE(editor->ChannelMaxCurrent()->isHidden());
}

TEST_F(LumetControlTest, AddAndInsertMakeDefaultOrCopiedSegments) {
    // Empty tracks: 50 % (0 % on the binary tracks of channels 5 and 6) for one second at the start.
    Select(1, {});
    // Nothing is selected in the empty track 1, so Add makes the default segment.
    editor->AddButton()->click();
    EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{50, 1.0}}));
    // Tab 4 shows channel 5, whose first track is 9.
    ShowTab(4);
    Select(9, {});
    editor->AddSegment(true);
    EXPECT_EQ(SegmentsOf(Track(9)), (Segments{{0, 1.0}}));
    EXPECT_EQ(history().Length(), 2);

    ShowTab(0);
    // Track(2) now holds five segments, and its second segment is selected.
    Seed(1, true, {{10, 0.1}, {20, 0.2}, {30, 0.3}, {40, 0.4}, {50, 0.5}});
    Select(2, {2});
    ASSERT_TRUE(editor->InsertButton()->isEnabled());
    // Add appends a copy of the selected segment and selects the copy. Indexes count from 1, so
    // the new sixth segment is index 6.
    editor->AddButton()->click();
    EXPECT_EQ(SegmentsOf(Track(2)),
              (Segments{{10, 0.1}, {20, 0.2}, {30, 0.3}, {40, 0.4}, {50, 0.5}, {20, 0.2}}));
    EXPECT_EQ(Track(2)->SelectedIndex(), 6);
    Select(2, {2});
    // Insert puts the copy at the selected position 2, pushing the rest back, and selects index 2.
    editor->InsertButton()->click();
    EXPECT_EQ(SegmentsOf(Track(2)),
              (Segments{{10, 0.1}, {20, 0.2}, {20, 0.2}, {30, 0.3}, {40, 0.4}, {50, 0.5}, {20, 0.2}}));
    EXPECT_EQ(Track(2)->SelectedIndex(), 2);
    // Nothing selected in a track that has segments: a default segment at the start.
    Select(2, {});
    // The default segment of 50 % for one second goes to the front, and the track grows from 7 to
    // 8 segments.
    editor->AddSegment(false);
    EXPECT_EQ(SegmentsOf(Track(2)).front(), (lumettest::Segment{50, 1.0}));
    EXPECT_EQ(SegmentsOf(Track(2)).size(), 8u);
}

TEST_F(LumetControlTest, DeleteSelectsTheSegmentAfterTheGap) {
    struct Case {
        int32_t count;
        std::initializer_list<int32_t> selected;
        int32_t next;
    };
    // Each case selects two segments, so count - 2 remain. The selection lands on the first
    // segment after the last one removed, at its new index, or on the new last segment when none
    // follows. With 5 and {2,3}, old 4 is selected, now at 2. With 5 and {4,5}, nothing follows,
    // so 3 is selected. With 6 and {2,5}, old 6 is selected, now at 4.
    const Case cases[] = {{5, {2, 3}, 2}, {5, {4, 5}, 3}, {6, {2, 5}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // NewHistory asks whether to save the previous case's history, and the queued No answers
        // it.
        prompts.AnswerMessage(QMessageBox::No);  // the save prompt
        history().NewHistory();
        Segments segments;
        for (int32_t i = 1; i <= c.count; ++i) {
            // Values of 10 %, 20 % and so on keep the segments distinct, so a wrong index shows
            // up.
            segments.emplace_back(i * 10, 1.0);
        }
        Seed(1, false, segments);
        Select(1, c.selected);
        editor->DeleteButton()->click();
        EXPECT_EQ(Track(1)->GetTrackCount(), c.count - 2);
        EXPECT_EQ(Track(1)->SelectedIndex(), c.next);
        // One record, undone in one step.
        history().Undo();
        EXPECT_EQ(SegmentsOf(Track(1)), segments);
    }
}

TEST_F(LumetControlTest, ClipboardCopiesPastesAndCutsInWholeSteps) {
    Messenger* messenger = editor->Clipboard_Messenger();
    ASSERT_NE(messenger, nullptr);
    int updates = 0;
    // Counts the "Update" messages the editor sends on its clipboard messenger.
    QObject::connect(
        messenger, &Messenger::MessageReceived, messenger,
        [&](const QString& type, QObject*, QVariant&) { updates += type == QLatin1String("Update"); });

    Seed(1, false, {{10, 0.5}, {20, 0.25}, {30, 2.5}, {40, 1}});
    Select(1, {});
    EXPECT_FALSE(editor->Clipboard_CanPaste()) << "nothing was ever copied";
    // With nothing copied, Paste records nothing; the one record is the Seed.
    editor->Clipboard_Paste();
    EXPECT_EQ(history().Length(), 1);

    Select(1, {1, 2, 3});
    EXPECT_TRUE(editor->Clipboard_CanCopy());
    EXPECT_TRUE(editor->Clipboard_CanCut());
    EXPECT_TRUE(editor->Clipboard_CanDelete());
    updates = 0;
    // A copy sends at least one Update and adds no record.
    editor->Clipboard_Copy();
    EXPECT_GE(updates, 1);
    EXPECT_EQ(history().Length(), 1);

    // Pasted before the current segment of the bottom track, as one record.
    Seed(1, true, {{70, 1}});
    Select(2, {1});
    ASSERT_TRUE(editor->Clipboard_CanPaste());
    // The three copied segments go before selected segment 1, as one record that a single Undo
    // removes.
    editor->Clipboard_Paste();
    EXPECT_EQ(SegmentsOf(Track(2)), (Segments{{10, 0.5}, {20, 0.25}, {30, 2.5}, {70, 1}}));
    history().Undo();
    EXPECT_EQ(SegmentsOf(Track(2)), (Segments{{70, 1}}));

    // A cut is the copy and one removal.
    Select(1, {4});
    // Cut removes the selected fourth segment as one record; Undo restores it and Redo removes it
    // again.
    editor->Clipboard_Cut();
    EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{10, 0.5}, {20, 0.25}, {30, 2.5}}));
    history().Undo();
    EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{10, 0.5}, {20, 0.25}, {30, 2.5}, {40, 1}}));
    history().Redo();
    // The clipboard now holds the cut {40, 1}, which replaced the three copied earlier. The
    // explicit form pastes into track 2 before segment 1.
    editor->Clipboard_Paste(2, 1);
    EXPECT_EQ(SegmentsOf(Track(2)), (Segments{{40, 1}, {70, 1}}));

    // On the simulator tab every command is refused and Add is off.
    ShowTab(kSimulatorTab);
    // The length before the refused commands; none of them may add a record.
    const int32_t length = history().Length();
    EXPECT_FALSE(editor->Clipboard_CanCopy());
    EXPECT_FALSE(editor->Clipboard_CanCut());
    EXPECT_FALSE(editor->Clipboard_CanDelete());
    EXPECT_FALSE(editor->Clipboard_CanPaste());
    EXPECT_FALSE(editor->AddButton()->isEnabled());
    EXPECT_FALSE(editor->ZoomInButton()->isEnabled());
    editor->Clipboard_Cut();
    editor->Clipboard_Delete();
    editor->Clipboard_Paste();
    EXPECT_EQ(history().Length(), length);
}

// The questions before an undo or redo that belongs to another tab, answered Yes and No.
TEST_F(LumetControlTest, SwitchChannelsAsksBeforeUndoingElsewhere) {
    // Two CR-LF pairs separate the paragraphs of a question.
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    // The change belongs to channel 5, on tab 4, while tab 1 (channel 2) is shown.
    RecordText(5, "Trip Point", "60");
    ShowTab(1);

    // No leaves the change in place and the tab unchanged.
    prompts.AnswerMessage(QMessageBox::No);
    history().Undo();
    const QString channelQuestion =
        QStringLiteral(
            "The change you are about to undo occurs on channel 5. You are presently "
            "editing channel 2.") +
        crlf2 + QStringLiteral("Would you like to switch channels and make the change?");
    EXPECT_EQ(Questions(), (std::vector<QString>{channelQuestion}));
    EXPECT_EQ(Data(5, "Trip Point"), QStringLiteral("60"));
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), 1);

    prompts.Clear();
    // Yes switches to tab 4 before undoing, so the trip point box there shows the restored 50.
    prompts.AnswerMessage(QMessageBox::Yes);
    history().Undo();
    EXPECT_EQ(Questions(), (std::vector<QString>{channelQuestion}));
    EXPECT_EQ(Data(5, "Trip Point"), QStringLiteral("50"));
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), 4);
    EXPECT_EQ(editor->TripPointValue()->text(), QStringLiteral("50"));

    // The same channel asks nothing.
    prompts.Clear();
    history().Redo();
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), 4);

    // "All Channels": a channel's change asks nothing and stays; a simulator setting asks.
    RecordText(1, "Sim Light Position", "10,10");
    Seed(3, false, {{50, 1}});
    ShowTab(kAllChannelsTab);
    prompts.Clear();
    // On All Channels, a channel's change applies in place without asking.
    history().Undo();
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), kAllChannelsTab);
    prompts.AnswerMessage(QMessageBox::No);
    history().Undo();
    // On All Channels the question's second sentence is left out, leaving "simulator. " just
    // before the line breaks.
    EXPECT_EQ(Questions(),
              (std::vector<QString>{QStringLiteral("The change you are about to undo occurs in the "
                                                   "simulator. ") +
                                    crlf2 +
                                    QStringLiteral("Would you like to go to the simulator and make "
                                                   "the change?")}));
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), kAllChannelsTab);
    prompts.Clear();
    prompts.AnswerMessage(QMessageBox::Yes);
    // Yes opens the simulator tab before undoing.
    history().Undo();
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), kSimulatorTab);
    EXPECT_TRUE(editor->simulatorShown());

    // "Simulator": a simulator setting asks nothing; a track change of channel 3 asks.
    prompts.Clear();
    history().Redo();
    EXPECT_TRUE(Questions().empty());
    prompts.AnswerMessage(QMessageBox::No);
    // Redoing channel 3's track change from the simulator asks first; No leaves track 5 empty.
    history().Redo();
    const QString simulatorQuestion =
        QStringLiteral(
            "The change you are about to redo occurs on channel 3. You are presently in the simulator.") +
        crlf2 + QStringLiteral("Would you like to go to channel 3 and make the change?");
    EXPECT_EQ(Questions(), (std::vector<QString>{simulatorQuestion}));
    EXPECT_EQ(Track(5)->GetTrackCount(), 0);
    prompts.Clear();
    prompts.AnswerMessage(QMessageBox::Yes);
    // Yes moves to tab 2 (channel 3) and hides the simulator.
    history().Redo();
    EXPECT_EQ(Track(5)->GetTrackCount(), 1);
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), 2);
    EXPECT_FALSE(editor->simulatorShown());

    // On a channel tab a simulator setting asks to go to the simulator.
    ShowTab(2);
    prompts.Clear();
    history().Undo();  // the track change of channel 3, shown here
    EXPECT_TRUE(Questions().empty());
    prompts.AnswerMessage(QMessageBox::No);
    // The next Undo is the simulator setting, and the question uses the channel wording.
    history().Undo();
    EXPECT_EQ(Questions(),
              (std::vector<QString>{QStringLiteral("The change you are about to undo occurs in the "
                                                   "simulator. You are presently editing channel 3.") +
                                    crlf2 +
                                    QStringLiteral("Would you like to go to the simulator and make "
                                                   "the change?")}));
}

TEST_F(LumetControlTest, MarkerRecordAsksNothingAndIsUndone) {
    // The file holds a header line, one text record for channel 4 and a marker record at the end.
    const QString path = Path("marker.lumet");
    lumettest::WriteLines(
        path,
        {{"Lumet", "2", "2", "0", "1"}, {"LumetText", "4", "Trip Point", "50", "20"}, {"Marker", "Nothing"}});
    ASSERT_TRUE(history().OpenHistory(path));
    ShowTab(1);
    prompts.Clear();
    // Tab 1 shows channel 2, yet nothing asks, because the step undone is the marker. The tab
    // stays, a Redo becomes possible, and channel 4's trip point reads 20.
    history().Undo();
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), 1);
    EXPECT_TRUE(history().CanRedo());
    EXPECT_EQ(Data(4, "Trip Point"), QStringLiteral("20"));
}

TEST_F(LumetControlTest, AReplayLaysTheTracksOutOnceAndDeletesWhatItRemoves) {
    // 40 one-segment records, then 10 of them removed again: the replay, and emptying it again for
    // the next document, each lay the track out a bounded number of times, not once per record.
    constexpr int kInserts = 40;
    std::vector<lumettest::Line> lines{{"Lumet", "50", "50", "0", "1"}};
    for (int i = 1; i <= kInserts; ++i) {
        lines.push_back({"LumetTrackInsert", "1", "0", std::to_string(i), "50", i % 2 == 0 ? ".5" : "1"});
    }
    for (int i = 0; i < 10; ++i) {
        lines.push_back({"LumetTrackRemove", "1", "0", "1", "50", "1"});
    }
    const QString path = Path("many.lumet");
    lumettest::WriteLines(path, lines);
    LumetTrack* top = Track(1);
    // Each ContentWidthChanged signal is counted as one layout pass of the top track.
    QSignalSpy layouts(top, &LumetTrack::ContentWidthChanged);
    int alive = 0;
    ASSERT_TRUE(history().OpenHistory(path));
    // The 50 records cause at most three layouts.
    EXPECT_LE(layouts.count(), 3);
    ASSERT_EQ(top->GetTrackCount(), kInserts - 10);
    // The removed segments are gone before the event loop runs; the others abut.
    for (QObject* child : top->children()) {
        // Counting element children shows that the removed segments are destroyed at once, since
        // no event loop runs here to finish a deferred delete.
        alive += qobject_cast<LumetTrackElement*>(child) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(alive, kInserts - 10);
    // Each segment must start where the one before it ends. Here left is the running sum of the
    // widths, and the content width is their total.
    int64_t left = 0;
    for (int i = 1; i <= top->GetTrackCount(); ++i) {
        EXPECT_EQ(top->GetTrack(i)->TwipsLeft(), left);
        left += top->GetTrack(i)->TwipsWidth();
    }
    EXPECT_EQ(top->ContentWidth(), left);
    // The 30 blocks of track 1, plus one for each of the other eleven empty tracks, give 41.
    EXPECT_EQ(editor->Tracks()->BlockCount(), kInserts - 10 + 11);

    layouts.clear();
    // Opening the same file again replaces the first replay. It still takes at most three layouts,
    // and 30 elements remain rather than 60, so the old ones are gone.
    ASSERT_TRUE(history().OpenHistory(path));
    EXPECT_LE(layouts.count(), 3);
    EXPECT_EQ(top->GetTrackCount(), kInserts - 10);
    alive = 0;
    for (QObject* child : top->children()) {
        alive += qobject_cast<LumetTrackElement*>(child) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(alive, kInserts - 10);
}

TEST_F(LumetControlTest, AllChannelsShowsTheTrackTheStickPlaysWithOneFreeze) {
    // All Channels relabels the trip point as the stick position, 50 at first, and shows one track
    // per channel: the even tracks at 50.
    ShowTab(kAllChannelsTab);
    EXPECT_EQ(editor->TripPointLabel()->text(), QStringLiteral("Stick At:"));
    EXPECT_EQ(editor->TripPointValue()->text(), QStringLiteral("50"));
    for (int32_t t = 1; t <= 12; ++t) {
        EXPECT_EQ(editor->Tracks()->TrackVisible(t), t % 2 == 0) << t;
    }
    QSignalSpy freezing(&history(), &History::Freezing);
    QSignalSpy unfreezing(&history(), &History::Unfreezing);
    // Setting the text alone moves the stick to 51, which shows the odd tracks instead.
    editor->TripPointValue()->setText(QStringLiteral("51"));
    EXPECT_EQ(editor->stickPosition(), 51);
    for (int32_t t = 1; t <= 12; ++t) {
        EXPECT_EQ(editor->Tracks()->TrackVisible(t), t % 2 == 1) << t;
    }
    // The change runs inside one Freezing/Unfreezing pair, and the Unfreezing signal carries
    // false.
    EXPECT_EQ(freezing.count(), 1);
    ASSERT_EQ(unfreezing.count(), 1);
    EXPECT_FALSE(unfreezing.at(0).at(0).toBool());
    // The slider is inverted as it is for the trip point: 100 - 51 = 49. Moving the stick makes no
    // record.
    EXPECT_EQ(editor->TripPointSlider()->value(), 49);
    EXPECT_EQ(history().Length(), 0) << "the stick is not recorded";

    // A channel tab shows exactly its own two tracks.
    ShowTab(2);
    for (int32_t t = 1; t <= 12; ++t) {
        EXPECT_EQ(editor->Tracks()->TrackVisible(t), t == 5 || t == 6) << t;
    }
    EXPECT_EQ(editor->TripPointLabel()->text(), QStringLiteral("Trip Point:"));
}

TEST_F(LumetControlTest, AdvancedFramesFollowTheTabAndTheLayoutNeverGoesNegative) {
    ShowTab(0);
    // The button switches its text between "Advanced >>" and "<< Advanced" and shows the advanced
    // frame.
    editor->AdvancedButton()->click();
    EXPECT_EQ(editor->AdvancedButton()->text(), QStringLiteral("<< Advanced"));
    EXPECT_FALSE(editor->OptionsFrame()->isHidden());
    EXPECT_FALSE(editor->AdvancedOptionsFrame()->isHidden());
    // Boxes are in twips, measured up from the main frame's height. The advanced frame sits below
    // the options frame, and the tracks fill the height above the options less 105 and 720.
    const QRectF main = editor->Geometry(editor->MainFrame());
    const QRectF advanced = editor->Geometry(editor->AdvancedOptionsFrame());
    const QRectF options = editor->Geometry(editor->OptionsFrame());
    EXPECT_DOUBLE_EQ(advanced.y(), main.height() - 495);
    EXPECT_DOUBLE_EQ(options.y(), main.height() - 990);
    EXPECT_DOUBLE_EQ(editor->Geometry(editor->Tracks()).height(), options.y() - 105 - 720);
    EXPECT_DOUBLE_EQ(options.x(), 855 + 105);

    // All Channels hides both frames and the button, and the tracks take the main frame's height
    // less 720.
    ShowTab(kAllChannelsTab);
    EXPECT_TRUE(editor->OptionsFrame()->isHidden());
    EXPECT_TRUE(editor->AdvancedOptionsFrame()->isHidden());
    EXPECT_TRUE(editor->AdvancedButton()->isHidden());
    EXPECT_DOUBLE_EQ(editor->Geometry(editor->Tracks()).height(), main.height() - 720);
    // The advanced state survives the tab change: tab 3 shows the advanced frame again, and a
    // second click hides it.
    ShowTab(3);
    EXPECT_FALSE(editor->OptionsFrame()->isHidden());
    EXPECT_FALSE(editor->AdvancedOptionsFrame()->isHidden());
    editor->AdvancedButton()->click();
    EXPECT_TRUE(editor->AdvancedOptionsFrame()->isHidden());
    EXPECT_EQ(editor->AdvancedButton()->text(), QStringLiteral("Advanced >>"));

    // Smaller than the margins: every box is empty, none negative.
    editor->resize(10, 10);
    for (QWidget* control : editor->findChildren<QWidget*>()) {
        const QRectF box = editor->Geometry(control);
        EXPECT_GE(box.width(), 0) << control->objectName().toStdString();
        EXPECT_GE(box.height(), 0) << control->objectName().toStdString();
        EXPECT_GE(control->width(), 0);
        EXPECT_GE(control->height(), 0);
    }
    EXPECT_EQ(editor->Geometry(editor->MainFrame()).width(), 0);
    EXPECT_EQ(editor->Geometry(editor->Tracks()).height(), 0);
}

}  // namespace

namespace {

// The debug buttons come with "-debug"; the block-count label shows only where it clears the last
// visible button of the row.
TEST_F(LumetControlTest, DebugButtonsAndTheBlockCountLabelShareTheButtonRow) {
    // Without the switch, the debug buttons stay hidden.
    EXPECT_TRUE(editor->DebugButton()->isHidden());
    // The switch holds only for controls built while it is set, so it is cleared straight after.
    // The new editor is owned by host.
    app_.ApplySwitches(QString(), true);
    auto* debugEditor = new LumetControl(host.get());
    app_.ApplySwitches();
    debugEditor->show();
    EXPECT_FALSE(debugEditor->DebugButton()->isHidden());
    EXPECT_FALSE(debugEditor->DebugDisconnectButton()->isHidden());
    EXPECT_EQ(debugEditor->DebugButton()->text(), QStringLiteral("Dump EEROM"));

    struct Case {
        LumetControl* control;
        int width;  // pixels
        bool shown;
    };
    // The row ends at 10935 twips with the debug buttons, at 8295 without; the label is 1695 wide at
    // the right end of the main frame, which is the control's width less 480.
    const Case cases[] = {
        {debugEditor, 900, true}, {debugEditor, 800, false}, {editor, 800, true}, {editor, 600, false}};
    // At 15 twips a pixel, 800 px puts the label's left edge at 12000 - 480 - 1695 = 9825 twips.
    // That is past 8295, so the plain editor shows the label, but short of 10935, so the debug
    // editor hides it. 900 px gives 11325 and 600 px gives 6825.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        c.control->resize(c.width, 500);
        EXPECT_EQ(!c.control->BlockCountLabel()->isHidden(), c.shown);
    }
}

// One resize of the window (maximising it, restoring it) shows or hides the label at once, with the
// row's debug buttons too.
TEST_F(LumetControlTest, TheBlockCountLabelFollowsOneResizeOfTheWindow) {
    app_.ApplySwitches(QString(), true);
    QWidget window;
    // The debug editor is parented to a real window, so the resizes below happen after the window
    // is exposed.
    auto* debugEditor = new LumetControl(&window);
    app_.ApplySwitches();
    window.resize(800, 500);
    debugEditor->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // At 800 pixels the debug row leaves no room for the label, as in the test above.
    ASSERT_TRUE(debugEditor->BlockCountLabel()->isHidden());

    debugEditor->resize(1200, 700);
    EXPECT_FALSE(debugEditor->BlockCountLabel()->isHidden());
    // QRect's right() is inclusive, so right() + 1 is the label's right edge, flush with the
    // control frame's width.
    EXPECT_EQ(debugEditor->BlockCountLabel()->geometry().right() + 1,
              debugEditor->findChild<QWidget*>(QStringLiteral("ControlFrame"))->width());
    debugEditor->resize(800, 500);
    // Shrinking back hides the label again in the same single resize.
    EXPECT_TRUE(debugEditor->BlockCountLabel()->isHidden());
}

}  // namespace

namespace {

// The factory knows the lighting editor in this edition too, and the zoom buttons reach the tracks.
TEST_F(LumetControlTest, RegisteredEditorAndZoomButtons) {
    EditorFactory factory;
    RegisterLumetEditor(factory);
    // With no parent, the unique_ptr owns the made control.
    std::unique_ptr<EditorControl> made(factory.Create(EditorClass::kLumet, nullptr));
    ASSERT_NE(qobject_cast<LumetControl*>(made.get()), nullptr);
    // The type code matches the first field of the .lumet header lines written above.
    EXPECT_EQ(made->historyObject()->TypeCode(), QStringLiteral("Lumet"));
    EXPECT_EQ(made->historyObject()->VersionCode(), 1);
    EXPECT_EQ(made->historyObject()->Filter(), QStringLiteral("Lumet Programs (*.lumet)|*.lumet"));
    EXPECT_TRUE(made->HasClipboard());
    EXPECT_EQ(made->OptionsMenu(), nullptr);
    EXPECT_FALSE(made->UnloadUI());

    // Zoom in doubles the time scale and zoom out halves it. If both use the same factor, the
    // scale starts at 2400: one in gives 4800, and two outs give 1200.
    LumetScrollableTracks* tracks = editor->Tracks();
    editor->ZoomInButton()->click();
    EXPECT_FLOAT_EQ(tracks->TimeScale(), 4800);
    editor->ZoomOutButton()->click();
    editor->ZoomOutButton()->click();
    EXPECT_FLOAT_EQ(tracks->TimeScale(), 1200);
}

}  // namespace
