/*
 * Tests that a LumetTrack lays out its segments in twips from their times and the time scale, and
 * keeps a selection driven by notes sent through its messenger and by mouse clicks. It also checks
 * that segment notes become the track's own signals carrying a 1-based position, and that layout
 * can be held and released. Each test builds a track in the fixture window with MakeTrack, and
 * shows the window only where focus or real clicks matter. Results are read back through
 * SelectedOf, the fixture log and the layout getters.
 */
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <functional>

#include "app/core/twips.h"
#include "app/lighting_editor/tracks/tests/tracks_fixture.h"

namespace trackstest {
namespace {

using LumetTrackTest = TracksTest;

// Gathers the twips left edge of every segment in position order, so a whole layout compares as
// one vector.
std::vector<int> Lefts(const LumetTrack* t) {
    std::vector<int> lefts;
    for (int i = 1; i <= t->GetTrackCount(); ++i) {
        lefts.push_back(t->GetTrackLeft(i));
    }
    return lefts;
}

// Sets every segment's flag directly from the list, bypassing the track's selection logic, so a
// case can start from any pattern; listed positions outside 1..count have no effect.
void Select(LumetTrack* t, std::initializer_list<int> positions) {
    for (int i = 1; i <= t->GetTrackCount(); ++i) {
        t->GetTrack(i)->SetSelected(std::find(positions.begin(), positions.end(), i) != positions.end());
    }
}

// Raises a note as if the segment at 1-based position from had sent it, with an empty payload.
void Send(LumetTrack* t, const char* type, int from) {
    QVariant e;
    t->MyMessenger()->Notify(QString::fromLatin1(type), t->GetTrack(from), e);
}

TEST_F(LumetTrackTest, LengthsAndWidths) {
    LumetTrack* empty = MakeTrack({});
    EXPECT_EQ(empty->GetTrackCount(), 0);
    // Even with no segments the track reports one block, and SelectedIndex 0 means nothing is
    // selected.
    EXPECT_EQ(empty->BlockCount(), 1);
    EXPECT_EQ(empty->ContentWidth(), 0);
    EXPECT_EQ(empty->TimeLimit(), 0.0f);
    EXPECT_EQ(empty->SelectedIndex(), 0);

    LumetTrack* t = MakeTrack({1.0, 0.5});
    // At 2400 twips per second, times 1.0 and 0.5 give lefts 0 and 2400 and a width of 2400 + 1200
    // = 3600.
    EXPECT_EQ(Lefts(t), (std::vector<int>{0, 2400}));
    EXPECT_EQ(t->ContentWidth(), 3600);
    EXPECT_EQ(t->TimeLimit(), 1.5f);
    EXPECT_EQ(t->BlockCount(), 2);
    log.clear();
    // Halving the scale halves every twips value: 1.0 s becomes 1200 and the total 1800, with one
    // ContentWidthChanged.
    t->SetTimeScale(1200);
    EXPECT_EQ(Lefts(t), (std::vector<int>{0, 1200}));
    EXPECT_EQ(t->ContentWidth(), 1800);
    EXPECT_EQ(log, Log{"ContentWidthChanged"});

    t->SetTimeScale(2400);
    // Inserting at 1 puts a new unselected segment there (time 1.0, brightness 0) and pushes the
    // others right.
    EXPECT_EQ(t->InsertTrack(1), 1);
    EXPECT_EQ(t->GetTrack(1)->time(), 1.0);
    EXPECT_EQ(t->GetTrack(1)->brightness(), 0);
    EXPECT_FALSE(t->GetTrack(1)->Selected());
    EXPECT_EQ(Lefts(t), (std::vector<int>{0, 2400, 4800}));
    EXPECT_EQ(t->AddTrack(0.25, 40), 4);
    EXPECT_EQ(t->GetTrack(4)->brightness(), 40);
    // The time limit is the sum of times: 1.0 + 1.0 + 0.5 + 0.25 = 2.75.
    EXPECT_EQ(t->TimeLimit(), 2.75f);
}

TEST_F(LumetTrackTest, SegmentsAbutInPixelsAtEveryScale) {
    LumetTrack* t = MakeTrack({0.33, 0.01, 1.07, 0.5, 0.01, 0.01, 2.49, 0.77});
    // Fractional and large scales are included because rounding each segment on its own could
    // leave pixel gaps or overlaps. Each segment must start where the previous one ended, and the
    // last must end at the pixel of the whole content width.
    for (float scale : {2400.0f, 1000.0f, 18.75f, 37.5f, 777.7f, 4800.0f, 307200.0f / 64}) {
        t->SetTimeScale(scale);
        int edge = 0;
        for (int i = 1; i <= t->GetTrackCount(); ++i) {
            const QRect r = t->GetTrack(i)->geometry();
            EXPECT_EQ(r.x(), edge) << scale << " segment " << i;
            edge = r.x() + r.width();
        }
        EXPECT_EQ(edge, Twips::ToPixels(t->ContentWidth())) << scale;
    }
}

// From past the selection, a range reaches back to the first selected segment (9 with 2,3,4,7
// gives 2..9). From before it, the range reaches the end of the first selected run (1 gives 1..4).
// From inside that run, only the run stays selected (3 gives 2,3,4). With nothing selected, only
// the sender ends up selected.
TEST_F(LumetTrackTest, SelectRangeTable) {
    LumetTrack* t = MakeTrack({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const struct {
        std::initializer_list<int> before;
        int from;
        std::vector<int> after;
    } cases[] = {
        {{2, 3, 4, 7}, 9, {2, 3, 4, 5, 6, 7, 8, 9}},
        {{2, 3, 4, 7}, 1, {1, 2, 3, 4}},
        {{2, 3, 4, 7}, 3, {2, 3, 4}},
        {{}, 6, {6}},
        {{10}, 8, {8, 9, 10}},
        {{1, 2}, 2, {1, 2}},
    };
    // Each case restarts from the flags Select sets, so the cases do not depend on one another.
    for (const auto& c : cases) {
        Select(t, c.before);
        Send(t, "SelectRange", c.from);
        EXPECT_EQ(SelectedOf(t), c.after) << "from " << c.from;
    }
    // A note from something that is not a segment of this track changes nothing.
    Select(t, {4});
    QVariant e;
    // An element that was never added to this track, so neither selection note finds a position
    // for it.
    LumetTrackElement stranger;
    t->MyMessenger()->Notify(QStringLiteral("SelectRange"), &stranger, e);
    t->MyMessenger()->Notify(QStringLiteral("SelectOnly"), &stranger, e);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{4});
}

TEST_F(LumetTrackTest, SelectionRules) {
    LumetTrack* t = MakeTrack({1, 1, 1, 1, 1});
    // The window must be active for hasFocus to report true.
    ShowWindow();
    // FocusRequested from the segment with the focus keeps a selection of several, and replaces a
    // single one.
    t->FocusOn(5);
    ASSERT_TRUE(t->GetTrack(5)->hasFocus());
    Select(t, {2, 3, 5});
    Send(t, "FocusRequested", 5);
    EXPECT_EQ(SelectedOf(t), (std::vector<int>{2, 3, 5}));
    Select(t, {2});
    Send(t, "FocusRequested", 5);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{5});
    EXPECT_TRUE(t->GetTrack(5)->hasFocus());

    Select(t, {2, 4});
    // With flags on 2 and 4, selecting the track keeps only the first, 2, and shows its outline.
    t->SetSelected(true);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{2});
    EXPECT_TRUE(t->GetTrack(2)->SelectionOutline()->isVisible());
    t->SetSelected(false);
    EXPECT_FALSE(t->GetTrack(2)->SelectionOutline()->isVisible());

    // Removing the selected last segment selects the one before; removing another keeps the flags.
    t->SetSelectedIndex(5);
    // Removing the selected last segment selects segment 4.
    t->RemoveTrack(5);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{4});
    Select(t, {1, 3});
    t->RemoveTrack(2);
    // The old third segment moves to position 2 with its flag, giving 1 and 2.
    EXPECT_EQ(SelectedOf(t), (std::vector<int>{1, 2}));
    // Index 0 clears the selection. The removals then empty the track, after which SelectedIndex
    // is still 0.
    t->SetSelectedIndex(0);
    t->SetSelectedIndex(1);
    t->RemoveTrack(1);
    t->RemoveTrack(1);
    t->SetSelectedIndex(1);
    t->RemoveTrack(1);
    EXPECT_EQ(t->GetTrackCount(), 0);
    EXPECT_EQ(t->SelectedIndex(), 0);
}

// A change of the selection reaches the track's listeners as one SelectionChanged, however many
// segments it changes (each has them search the track), and leaves an outline on exactly the
// selected segments.
TEST_F(LumetTrackTest, ASelectionChangeIsOneEventWithTheOutlinesOnTheSelected) {
    const struct {
        const char* name;
        std::initializer_list<int> before;
        std::function<void(LumetTrack*)> change;
        std::vector<int> after;
    } cases[] = {
        {"one selected for several", {1, 2, 5}, [](LumetTrack* t) { t->SetSelectedIndex(3); }, {3}},
        {"none selected", {2, 4}, [](LumetTrack* t) { t->SetSelectedIndex(0); }, {}},
        {"the same one again", {4}, [](LumetTrack* t) { t->SetSelectedIndex(4); }, {4}},
        {"a range up to the last", {2}, [](LumetTrack* t) { Send(t, "SelectRange", 6); }, {2, 3, 4, 5, 6}},
        {"a click on one", {1, 3}, [](LumetTrack* t) { Send(t, "SelectOnly", 6); }, {6}},
        {"the selected last removed", {6}, [](LumetTrack* t) { t->RemoveTrack(6); }, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh six-segment track per case. It is deleted at the end of the case so tracks do
        // not pile up in the window.
        LumetTrack* t = MakeTrack({1, 1, 1, 1, 1, 1});
        t->SetSelected(true);
        Select(t, c.before);
        log.clear();
        c.change(t);
        EXPECT_EQ(SelectedOf(t), c.after);
        // The log is counted rather than compared whole because other events may appear around the
        // one SelectionChanged.
        EXPECT_EQ(std::count(log.begin(), log.end(), "SelectionChanged"), 1);
        for (int i = 1; i <= t->GetTrackCount(); ++i) {
            const bool selected = std::find(c.after.begin(), c.after.end(), i) != c.after.end();
            // isVisibleTo is used because the window is never shown here.
            EXPECT_EQ(t->GetTrack(i)->SelectionOutline()->isVisibleTo(t), selected) << i;
        }
        delete t;
    }
}

TEST_F(LumetTrackTest, ClicksSelect) {
    LumetTrack* t = MakeTrack({1, 1, 1, 1, 1, 1});
    t->SetSelected(true);
    ShowWindow();
    const auto click = [&](int i, Qt::KeyboardModifiers modifiers = {}) {
        // Clicks land on Body, clear of the grip and the options panel.
        QTest::mouseClick(t->GetTrack(i), Qt::LeftButton, modifiers, Body(t->GetTrack(i)));
    };
    click(2);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{2});
    EXPECT_TRUE(t->GetTrack(2)->hasFocus());
    // Ctrl on a segment without the focus: the press brings the focus and toggles once.
    click(4, Qt::ControlModifier);
    EXPECT_EQ(SelectedOf(t), (std::vector<int>{2, 4}));
    // Ctrl on the segment that has the focus toggles once too.
    click(4, Qt::ControlModifier);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{2});
    click(4, Qt::ControlModifier);
    EXPECT_EQ(SelectedOf(t), (std::vector<int>{2, 4}));
    click(6, Qt::ShiftModifier);
    // Shift from 6 with 2 and 4 selected reaches back to 2, as in the range table.
    EXPECT_EQ(SelectedOf(t), (std::vector<int>{2, 3, 4, 5, 6}));
    click(1);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{1});
    // A plain click on the grip and on the options panel selects as well.
    QTest::mouseClick(t->GetTrack(3)->Grip(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(SelectedOf(t), std::vector<int>{3});
    // A Shift click on the options panel of the only selected segment leaves just it; on segment 5
    // the range becomes 3..5.
    QTest::mouseClick(t->GetTrack(3)->OptionsPanel(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 45));
    EXPECT_EQ(SelectedOf(t), std::vector<int>{3});
    QTest::mouseClick(t->GetTrack(5)->OptionsPanel(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 45));
    EXPECT_EQ(SelectedOf(t), (std::vector<int>{3, 4, 5}));
}

TEST_F(LumetTrackTest, NotesBecomeEventsWithThePosition) {
    LumetTrack* t = MakeTrack({1, 1, 1});
    t->SetSelected(true);
    // Makes the fixture answer true to PasteStateRequested.
    pasteState = true;
    log.clear();
    // Names are case-sensitive: NoSuchNote and cutsegment add nothing to the log. AddSegment is
    // logged without a position.
    for (const char* type : {"CutSegment", "CopySegment", "PasteSegment", "DeleteSegment", "InsertSegment",
                             "AddSegment", "SelectionChanged", "NoSuchNote", "cutsegment"}) {
        Send(t, type, 2);
    }
    QVariant state(false);
    // The note's payload is filled in through the track's PasteStateRequested signal, which the
    // fixture answers with pasteState.
    t->MyMessenger()->Notify(QStringLiteral("PasteStateRequested"), t->GetTrack(3), state);
    EXPECT_TRUE(state.toBool());
    QVariant desired(false);
    // The track was selected above, so it answers true; no event reaches the log.
    t->MyMessenger()->Notify(QStringLiteral("SelectionStateDesired"), t->GetTrack(3), desired);
    EXPECT_TRUE(desired.toBool());
    QVariant brightness(56);
    // This becomes BrightnessChanged with the sender's position 3 and the value 56.
    t->MyMessenger()->Notify(QStringLiteral("BrightnessChanged"), t->GetTrack(3), brightness);
    QVariant time(0.75);
    t->MyMessenger()->Notify(QStringLiteral("TimeChanged"), t->GetTrack(1), time);
    EXPECT_EQ(log, (Log{"SegmentCutRequested 2", "SegmentCopyRequested 2", "SegmentPasteRequested 2",
                        "SegmentDeleteRequested 2", "SegmentInsertRequested 2", "SegmentAddRequested",
                        "SelectionChanged", "PasteStateRequested", "BrightnessChanged 3 56",
                        "TimeChanged 1 0.75"}));
    // A segment note from a stranger is a broken rule of the program.
    LumetTrackElement stranger;
    QVariant e;
    // The fixture turns the debug switch on, so the broken rule surfaces as a thrown
    // QVDebug::AssertionFailure.
    EXPECT_THROW(t->MyMessenger()->Notify(QStringLiteral("CutSegment"), &stranger, e),
                 QVDebug::AssertionFailure);
}

TEST_F(LumetTrackTest, EmptyAreaMenu) {
    LumetTrack* t = MakeTrack({1, 1});
    ShowWindow();
    pasteState = false;
    log.clear();
    // Two one-second segments end at 4800 twips, which is 320 px at 15 twips per pixel, so x 400
    // is empty track.
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(400, 40));
    EXPECT_EQ(log, Log{});
    // A right click raises FocusRequested, then asks the paste state to decide whether Paste is
    // enabled.
    QTest::mouseClick(t, Qt::RightButton, {}, QPoint(400, 40));
    ASSERT_TRUE(t->PopupMenu()->isVisible());
    EXPECT_FALSE(t->PopupPaste()->isEnabled());
    t->PopupMenu()->hide();
    // Paste was disabled here, so this trigger logs nothing.
    t->PopupPaste()->trigger();
    pasteState = true;
    QTest::mouseClick(t, Qt::RightButton, {}, QPoint(400, 40));
    EXPECT_TRUE(t->PopupPaste()->isEnabled());
    t->PopupMenu()->hide();
    t->PopupAdd()->trigger();
    // Paste from the empty area asks to paste at position 3, one past the last segment.
    t->PopupPaste()->trigger();
    EXPECT_EQ(log, (Log{"FocusRequested", "PasteStateRequested", "FocusRequested", "PasteStateRequested",
                        "SegmentAddRequested", "SegmentPasteRequested 3"}));
}

TEST_F(LumetTrackTest, SegmentsAreNamedControlsAndGoLaterFromTheirOwnHandler) {
    LumetTrack* t = MakeTrack({1, 1, 1});
    EXPECT_EQ(t->GetTrack(3)->objectName(), QStringLiteral("TrackElement3"));
    // The editor removes the segment from inside the segment's own menu command.
    QObject::connect(t, &LumetTrack::SegmentDeleteRequested, t, [t](int32_t e) { t->RemoveTrack(e); });
    QPointer<LumetTrackElement> second = t->GetTrack(2);
    ShowWindow();
    QTest::mouseClick(second, Qt::RightButton, {}, Body(second));
    second->PopupMenu()->hide();
    // In this test, triggering this action raises SegmentDeleteRequested for segment 2.
    second->PopupMenu()->actions()[5]->trigger();
    EXPECT_EQ(t->GetTrackCount(), 2);
    ASSERT_FALSE(second.isNull());
    // The removed element is hidden but kept until the deferred delete runs, because destroying it
    // would pull it out from under its own handler.
    EXPECT_FALSE(second->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Lefts(t), (std::vector<int>{0, 2400}));
    t->AddTrack();
    // The name counter is not reused, so the new third segment is named TrackElement4.
    EXPECT_EQ(t->GetTrack(3)->objectName(), QStringLiteral("TrackElement4"));
}

TEST_F(LumetTrackTest, SegmentsRemovedFromOutsideTheirHandlersGoAtOnce) {
    // The first and the focused one; the focus moves on, and the rest close up, without the event loop.
    for (const int removed : {1, 3}) {
        SCOPED_TRACE(removed);
        LumetTrack* t = MakeTrack({1, 0.5, 1});
        ShowWindow();
        QPointer<LumetTrackElement> gone = t->GetTrack(removed);
        // Focus sits in the segment being removed, so the track has to move it elsewhere.
        gone->TimeBox()->setFocus(Qt::OtherFocusReason);
        t->RemoveTrack(removed);
        EXPECT_TRUE(gone.isNull());
        EXPECT_EQ(t->GetTrackCount(), 2);
        // Removing 1 leaves times 0.5 and 1 (lefts 0, 1200); removing 3 leaves 1 and 0.5 (lefts 0,
        // 2400). Both total 3600.
        EXPECT_EQ(Lefts(t), removed == 1 ? (std::vector<int>{0, 1200}) : (std::vector<int>{0, 2400}));
        EXPECT_EQ(t->ContentWidth(), 3600);
    }
}

TEST_F(LumetTrackTest, HeldArrangementRunsOnceAtTheLastRelease) {
    LumetTrack* t = MakeTrack({1});
    QSignalSpy widths(t, &LumetTrack::ContentWidthChanged);
    t->HoldArrange();
    // Holds nest; only the release matching the first hold arranges.
    t->HoldArrange();
    t->InsertTrack(1, 0.5, 10);
    t->AddTrack(2.0, 20);
    t->GetTrack(2)->SetTime(1.5);
    t->RemoveTrack(2);
    // What the track reports is current while the widgets wait.
    EXPECT_EQ(Lefts(t), (std::vector<int>{0, 1200}));
    EXPECT_EQ(t->ContentWidth(), 6000);
    EXPECT_FLOAT_EQ(t->TimeLimit(), 2.5f);
    t->ReleaseArrange();
    EXPECT_EQ(widths.count(), 0);
    t->ReleaseArrange();
    // The final release emits ContentWidthChanged once and moves the widgets.
    EXPECT_EQ(widths.count(), 1);
    EXPECT_EQ(t->GetTrack(2)->TwipsLeft(), 1200);
    EXPECT_EQ(t->GetTrack(2)->x(), Twips::ToPixels(1200));
    EXPECT_EQ(t->ContentWidth(), 6000);
    t->ReleaseArrange();  // one too many changes nothing
    t->AddTrack(1.0, 0);
    // With no hold left, AddTrack arranges at once and emits another width change.
    EXPECT_EQ(t->GetTrack(3)->TwipsLeft(), 6000);
    EXPECT_EQ(widths.count(), 2);
}

TEST_F(LumetTrackTest, OutOfRangePositionsChangeNothing) {
    LumetTrack* t = MakeTrack({1, 0.5});
    t->SetSelectedIndex(2);
    debugLines.clear();
    log.clear();
    EXPECT_EQ(t->InsertTrack(0), 0);
    EXPECT_EQ(t->InsertTrack(4), 0);
    // INT_MIN, written this way so the literal itself does not overflow.
    EXPECT_EQ(t->InsertTrack(-2147483647 - 1, 1.0, 50), 0);
    t->RemoveTrack(0);
    t->RemoveTrack(3);
    t->RemoveTrack(2147483647);
    EXPECT_EQ(t->GetTrack(0), nullptr);
    EXPECT_EQ(t->GetTrack(3), nullptr);
    EXPECT_EQ(t->GetTrackLeft(7), 0);
    EXPECT_EQ(t->GetTrackCount(), 2);
    EXPECT_EQ(t->ContentWidth(), 3600);
    EXPECT_EQ(SelectedOf(t), std::vector<int>{2});
    EXPECT_EQ(log, Log{});
    // Each of the nine bad calls above (three inserts, three removes, two GetTrack, one
    // GetTrackLeft) writes one debug line.
    EXPECT_EQ(debugLines.size(), 9u);
    // Only one segment is selected, so asking for the second selected index asserts.
    EXPECT_THROW(t->SelectedIndices(2), QVDebug::AssertionFailure);
}

}  // namespace
}  // namespace trackstest
