/*
 * Drives a LumetScrollableTracks inside the shared tracks fixture. Each test sizes the container
 * in twips, shows some tracks and fills them with segments. It then checks zoom limits, fitting,
 * scroll-bar arithmetic, row layout, selection, focus and the order of the view's requests. SetUp
 * initializes the view with the fixture's History and connects the history's freeze notifications
 * and every view signal to the fixture's log as plain strings, so a test compares whole ordered
 * sequences.
 */
#include <QScrollBar>
#include <algorithm>

#include "app/core/twips.h"
#include "app/history/history.h"
#include "app/lighting_editor/tracks/tests/tracks_fixture.h"

namespace trackstest {
namespace {

class LumetScrollableTracksTest : public TracksTest {
  protected:
    void SetUp() override {
        TracksTest::SetUp();
        // The window is the view's parent and so deletes it with itself; Initialize with a null
        // history fails an assertion, as OutOfRangeTracksChangeNothing checks.
        view = new LumetScrollableTracks(window.get());
        view->Initialize(&history);
        // Freezes share the log with the view's requests, so a test can see how many freeze pairs
        // one operation wraps around its work.
        QObject::connect(&history, &History::Freezing, [this] { log.push_back("Freezing"); });
        QObject::connect(&history, &History::Unfreezing,
                         [this](bool quick) { log.push_back(quick ? "Unfreezing quick" : "Unfreezing"); });
        LogView();
    }

    // A view whose container is widthTwips x heightTwips, with count tracks, the given ones visible.
    void Build(int widthTwips, int heightTwips, int count, std::initializer_list<int> visible) {
        // Pixel size from twips; the height adds the horizontal scroll bar's height so the
        // container above the bar comes out at exactly heightTwips, which the asserts below
        // confirm.
        view->resize(widthTwips / Twips::kPerPixel,
                     heightTwips / Twips::kPerPixel + view->ScrollBar()->sizeHint().height());
        view->SetTrackCount(count);
        for (int i : visible) {
            view->SetTrackVisible(i, true);
        }
        ASSERT_EQ(view->ContainerWidth(), widthTwips);
        ASSERT_EQ(view->ContainerHeight(), heightTwips);
    }

    // Appends count segments of time seconds to the track; at the default 2400 twips per second,
    // Fill(2, 8, 2.5) adds 8 x 6000 = 48000 twips.
    void Fill(int trackIndex, int count, double time) {
        for (int i = 0; i < count; ++i) {
            view->track(trackIndex)->AddTrack(time);
        }
    }

    void LogView() {
        const auto add = [this](std::string s) { log.push_back(std::move(s)); };
        const auto n = [](int32_t v) { return std::to_string(v); };
        // The bool comes by reference, so the answer must be written during the emit;
        // DirectConnection guarantees the lambda runs before the emit returns.
        QObject::connect(
            view, &LumetScrollableTracks::PasteStateRequested, view,
            [this, add](bool& state) {
                add("PasteStateRequested");
                // pasteState is the fixture's answer, set per test to enable or disable Paste.
                state = pasteState;
            },
            Qt::DirectConnection);
        QObject::connect(view, &LumetScrollableTracks::SegmentAddRequested,
                         [add, n](int32_t t) { add("SegmentAddRequested " + n(t)); });
        QObject::connect(view, &LumetScrollableTracks::SegmentCutRequested,
                         [add, n](int32_t t, int32_t e) { add("SegmentCutRequested " + n(t) + " " + n(e)); });
        QObject::connect(view, &LumetScrollableTracks::SegmentCopyRequested, [add, n](int32_t t, int32_t e) {
            add("SegmentCopyRequested " + n(t) + " " + n(e));
        });
        QObject::connect(
            view, &LumetScrollableTracks::SegmentDeleteRequested,
            [add, n](int32_t t, int32_t e) { add("SegmentDeleteRequested " + n(t) + " " + n(e)); });
        QObject::connect(
            view, &LumetScrollableTracks::SegmentInsertRequested,
            [add, n](int32_t t, int32_t e) { add("SegmentInsertRequested " + n(t) + " " + n(e)); });
        QObject::connect(view, &LumetScrollableTracks::SegmentPasteRequested, [add, n](int32_t t, int32_t e) {
            add("SegmentPasteRequested " + n(t) + " " + n(e));
        });
        QObject::connect(view, &LumetScrollableTracks::SelectionChanged, [add] { add("SelectionChanged"); });
        QObject::connect(view, &LumetScrollableTracks::TrackBrightnessChanged,
                         [add, n](int32_t t, int32_t e, int32_t b) {
                             add("TrackBrightnessChanged " + n(t) + " " + n(e) + " " + n(b));
                         });
        QObject::connect(
            view, &LumetScrollableTracks::TrackTimeChanged, [add, n](int32_t t, int32_t e, double time) {
                add("TrackTimeChanged " + n(t) + " " + n(e) + " " + QString::number(time).toStdString());
            });
    }

    History history;
    LumetScrollableTracks* view = nullptr;
};

// ClampZoom bounds a scale to 18.75..307200 twips per second, 2400 halved or doubled seven times;
// anything lower, negatives included, gives the minimum.
TEST(LumetClampZoom, Limits) {
    const std::pair<float, float> cases[] = {
        {400000, 307200}, {307200, 307200}, {10, 18.75f}, {18.75f, 18.75f}, {2400, 2400}, {-5, 18.75f},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(LumetScrollableTracks::ClampZoom(in), out) << in;
    }
}

// Each ZoomIn doubles and each ZoomOut halves: from 4800, six doublings reach 307200 and the other
// four stop there; seven halvings from 2400 reach 18.75 and an eighth changes nothing.
TEST_F(LumetScrollableTracksTest, ZoomStopsAtTheLimitsAndFreezesOnce) {
    Build(4800, 3000, 12, {1});
    Fill(1, 2, 0.01);
    EXPECT_EQ(view->TimeScale(), 2400.0f);
    log.clear();
    view->ZoomIn();
    EXPECT_EQ(view->TimeScale(), 4800.0f);
    // A single zoom freezes the history exactly once around its relayout.
    EXPECT_EQ(log, (Log{"Freezing", "Unfreezing"}));
    for (int i = 0; i < 10; ++i) {
        view->ZoomIn();
    }
    EXPECT_EQ(view->TimeScale(), 307200.0f);
    view->ZoomToDefault();
    for (int i = 0; i < 7; ++i) {
        view->ZoomOut();
    }
    EXPECT_EQ(view->TimeScale(), 18.75f);
    view->ZoomOut();
    EXPECT_EQ(view->TimeScale(), 18.75f);
    view->ZoomToDefault();
    EXPECT_EQ(view->TimeScale(), 2400.0f);
    // The scale reaches the tracks too, not just the view.
    EXPECT_EQ(view->track(1)->TimeScale(), 2400.0f);
}

// Fitting scales the widest visible track to the container: 4 s at 2400 is 9600 twips, twice the
// 4800-twip container, so the scale halves to 1200.
TEST_F(LumetScrollableTracksTest, ZoomToFit) {
    Build(4800, 3000, 12, {1, 2});
    view->ZoomToFit();
    EXPECT_EQ(view->TimeScale(), 2400.0f);
    Fill(1, 4, 1.0);
    Fill(3, 20, 1.0);  // hidden tracks do not count
    EXPECT_EQ(view->ContentWidthTwips(), 9600);
    view->ZoomToFit();
    EXPECT_EQ(view->TimeScale(), 1200.0f);
    EXPECT_EQ(view->ContentWidthTwips(), 4800);
    // Content narrower than the view zooms in, to a whole number.
    view->track(1)->RemoveTrack(1);
    view->ZoomToFit();
    // Track 1 now holds 3 s: 4800 / 3 = 1600 twips per second.
    EXPECT_EQ(view->TimeScale(), 1600.0f);
    view->track(2)->AddTrack(0.07);
    view->track(1)->RemoveTrack(1);
    view->track(1)->RemoveTrack(1);
    view->ZoomToFit();
    // Track 1 is down to one second, 1600 twips at 1600, and is still wider than track 2's 0.07 s,
    // so the fit is floor(4800 x 1600 / 1600) = 4800.
    EXPECT_EQ(view->TimeScale(), std::floor(4800.0f * 1600 / 1600));
    EXPECT_LE(view->ContentWidthTwips(), view->ContainerWidth());
}

TEST_F(LumetScrollableTracksTest, ZoomToFitEndsUnderThePixelCap) {
    // 6000 segments of 2.5 s are wider than 16383 pixels even at the smallest scale.
    Build(12000, 3000, 12, {1});
    LumetTrack* t = view->track(1);
    Fill(1, 6000, 2.5);
    // At 18.75 the 15000 s would be 281250 twips, so the fit goes below the zoom minimum to keep
    // the track within kMaxContentPixels.
    view->ZoomToFit();
    EXPECT_LE(Twips::ToPixels(t->ContentWidth()), LumetScrollableTracks::kMaxContentPixels);
    EXPECT_LT(view->TimeScale(), 18.75f);
    EXPECT_GT(view->TimeScale(), 0.0f);
    // The range is the overflow past the 12000-twip container in scroll units, rounded up.
    EXPECT_EQ(view->ScrollBar()->maximum(),
              static_cast<int>(std::ceil((t->ContentWidth() - 12000) / view->ScrollUnit())));
}

TEST_F(LumetScrollableTracksTest, TheWidestTrackStaysUnder16383Pixels) {
    Build(4800, 3000, 12, {1, 2});
    Fill(1, 40, 2.5);  // 100 s: 16000 px at 2400 twips per second
    // Doubling to 4800 would make 100 s 32000 pixels, so the scale stops where 100 s fill the cap,
    // cap twips / 100, about 2457.45; the lower bound allows up to 40 pixels under the cap.
    view->ZoomIn();
    const int cap = LumetScrollableTracks::kMaxContentPixels * Twips::kPerPixel;
    EXPECT_LE(view->ContentWidthTwips(), cap);
    EXPECT_GE(view->ContentWidthTwips(), cap - 40 * Twips::kPerPixel);
    EXPECT_NEAR(view->TimeScale(), 2457.45f, 0.5f);
    // The other visible track takes the same capped scale.
    EXPECT_EQ(view->track(2)->TimeScale(), view->TimeScale());
}

// Only the visible tracks hold the scale to the pixel cap: a hidden track of 3000 segments of 2.5 s
// is 2.3e9 twips long at the largest scale, past 32 bits. Its lengths stay whole and within what a
// widget takes (the sanitizer build reports any overflow on the way), also once it is shown.
TEST_F(LumetScrollableTracksTest, ZoomOverALongHiddenTrack) {
    Build(4800, 3000, 12, {1, 2});
    Fill(1, 1, 0.01);
    Fill(3, 3000, 2.5);
    // Seven doublings from 2400 reach the 307200 maximum; track 1's 0.01 s is only 3072 twips
    // there, so nothing visible holds the scale back.
    for (int i = 0; i < 7; ++i) {
        view->ZoomIn();
    }
    ASSERT_EQ(view->TimeScale(), LumetScrollableTracks::kMaxTimeScale);
    LumetTrack* hidden = view->track(3);
    EXPECT_EQ(hidden->ContentWidth(), kMaxTwips);
    // Segment 2 starts after one 2.5 s segment: 2.5 x 307200 = 768000 twips.
    EXPECT_EQ(hidden->GetTrackLeft(2), 768000);
    int previous = 0;
    // Every left edge must rise monotonically and stay within kMaxTwips, so the clamp holds along
    // the whole track and not only at its end.
    for (int32_t i = 1; i <= hidden->GetTrackCount(); ++i) {
        const int left = hidden->GetTrackLeft(i);
        ASSERT_GE(left, previous) << i;
        ASSERT_LE(left, kMaxTwips) << i;
        previous = left;
    }

    // Once shown, its clamped width becomes the content width, and the widget stays within
    // QWIDGETSIZE_MAX.
    view->SetTrackVisible(3, true);
    EXPECT_EQ(view->ContentWidthTwips(), kMaxTwips);
    EXPECT_LE(hidden->width(), QWIDGETSIZE_MAX);
    view->ScrollBar()->setValue(view->ScrollBar()->maximum());
    // At the bar's maximum the offset is the content minus the 4800-twip container.
    EXPECT_EQ(view->ScrollOffset(), kMaxTwips - 4800);
}

// 8 x 2.5 s = 20 s fill 48000 twips at the default scale.
TEST_F(LumetScrollableTracksTest, ScrollArithmetic) {
    Build(4800, 3000, 12, {1, 2});
    ShowWindow();
    Fill(2, 8, 2.5);  // 48000 twips
    EXPECT_EQ(view->ContentWidthTwips(), 48000);
    EXPECT_FLOAT_EQ(view->ScrollUnit(), 2.4f);
    QScrollBar* bar = view->ScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    // (48000 - 4800) / 2.4 = 18000 scroll units.
    EXPECT_EQ(bar->maximum(), 18000);
    EXPECT_EQ(bar->singleStep(), 200);
    EXPECT_EQ(bar->pageStep(), 1000);
    EXPECT_EQ(view->track(1)->TwipsWidth(), 48000);
    bar->setValue(1000);
    // Value times unit: 1000 x 2.4 = 2400 twips, by which every track moves left, hidden ones
    // included; track 2's x is the same offset in pixels.
    EXPECT_EQ(view->ScrollOffset(), 2400);
    EXPECT_EQ(view->track(1)->TwipsLeft(), -2400);
    EXPECT_EQ(view->track(2)->x(), -160);
    EXPECT_EQ(view->track(12)->TwipsLeft(), -2400);

    // Track 1 now holds 24 x 2.5 = 60 s, the widest, and the unit doubles: (144000 - 4800) / 4.8 =
    // 29000.
    Fill(1, 24, 2.5);  // 60 s: 144000 twips
    EXPECT_FLOAT_EQ(view->ScrollUnit(), 4.8f);
    EXPECT_EQ(bar->maximum(), 29000);

    // Content narrower than the container: nothing to scroll, every track as wide as the view.
    view->SetTrackVisible(1, false);
    view->SetTrackVisible(2, false);
    view->SetTrackVisible(3, true);
    // Track 3's single second is 2400 twips, half the container.
    Fill(3, 1, 1.0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(view->ScrollOffset(), 0);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(view->track(i)->TwipsWidth(), 4800) << i;
        EXPECT_EQ(view->track(i)->TwipsLeft(), 0) << i;
    }

    // A view of no width still steps.
    view->resize(0, view->height());
    EXPECT_EQ(view->ContainerWidth(), 0);
    EXPECT_GE(bar->singleStep(), 1);
    EXPECT_GE(bar->pageStep(), 1);
}

// Six visible tracks share the 3000-twip container as 500-twip rows; each track is one pixel
// shorter than its row, 485 twips, and hidden tracks have the same height.
TEST_F(LumetScrollableTracksTest, RowsWithOnePixelGaps) {
    Build(4800, 3000, 12, {1, 3, 5, 7, 9, 11});
    int top = 0;
    for (int i = 1; i <= 12; ++i) {
        LumetTrack* t = view->track(i);
        EXPECT_EQ(!t->isHidden(), i % 2 == 1) << i;
        EXPECT_EQ(t->TwipsHeight(), 485) << i;
        if (i % 2 == 1) {
            EXPECT_EQ(t->TwipsTop(), top) << i;
            // QRect::bottom is the last pixel row, so one more is the gap and two more the next
            // row's top.
            EXPECT_EQ(t->geometry().bottom() + 2, Twips::ToPixels(top + 500)) << i;
            top += 500;
        }
    }
}

// With no visible track the selection is 0; showing one selects it, showing more keeps the
// selection, and hiding the selected track moves it to the next visible one, wrapping past the
// last.
TEST_F(LumetScrollableTracksTest, HidingTheCurrentTrackMovesTheSelectionOn) {
    Build(4800, 3000, 12, {});
    EXPECT_EQ(view->SelectedIndex(), 0);
    view->SetTrackVisible(3, true);
    EXPECT_EQ(view->SelectedIndex(), 3);
    EXPECT_TRUE(view->track(3)->Selected());
    view->SetTrackVisible(1, true);
    view->SetTrackVisible(2, true);
    EXPECT_EQ(view->SelectedIndex(), 3);
    view->SetTrackVisible(3, false);
    EXPECT_EQ(view->SelectedIndex(), 1);
    EXPECT_FALSE(view->track(3)->Selected());
    EXPECT_TRUE(view->track(1)->Selected());
    view->SetTrackVisible(12, true);
    view->SetSelectedIndex(12);
    view->SetTrackVisible(12, false);
    EXPECT_EQ(view->SelectedIndex(), 1);  // cyclically after 12
    view->SetTrackVisible(2, false);
    view->SetTrackVisible(1, false);
    EXPECT_EQ(view->SelectedIndex(), 0);
    // With no visible track left the selection is 0, and the hidden track is disabled too.
    EXPECT_FALSE(view->track(3)->isEnabled());
}

// FocusOn scrolls only as far as needed: segment 10 ends at 24000 twips, so its right edge meets
// the view's at 24000 - 4800 = 19200.
TEST_F(LumetScrollableTracksTest, FocusOnScrollsTheSegmentIntoView) {
    Build(4800, 3000, 12, {1});
    Fill(1, 20, 1.0);  // segment i spans (i - 1) x 2400 .. i x 2400
    ShowWindow();
    QScrollBar* bar = view->ScrollBar();
    log.clear();
    view->FocusOn(1, 10);
    // Its right edge at the view's right edge.
    EXPECT_EQ(view->ScrollOffset(), 24000 - 4800);
    EXPECT_TRUE(view->track(1)->GetTrack(10)->hasFocus());
    EXPECT_EQ(view->SelectedIndex(), 1);
    // FocusOn freezes the history twice, opening with a freeze and closing with an unfreeze.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Freezing"), 2);
    EXPECT_EQ(log.front(), "Freezing");
    EXPECT_EQ(log.back(), "Unfreezing");
    view->FocusOn(1, 3);
    // Its left edge at the view's left edge.
    EXPECT_EQ(view->ScrollOffset(), 4800);
    // Segment 3 starts at 4800, left of the view, so it is aligned to the left edge; 4800 / 2.4 =
    // 2000 on the bar.
    EXPECT_EQ(bar->value(), 2000);
    const int offset = view->ScrollOffset();
    view->FocusOn(1, 4);  // already in view
    EXPECT_EQ(view->ScrollOffset(), offset);
    // Index 0 for the track or the segment is out of range and leaves the focus on segment 4.
    view->FocusOn(0, 4);
    view->FocusOn(1, 0);
    EXPECT_TRUE(view->track(1)->GetTrack(4)->hasFocus());
    // A segment wider than the view shows its left edge.
    view->track(1)->GetTrack(20)->SetTime(2.5);
    view->resize(2000 / Twips::kPerPixel, view->height());
    view->FocusOn(1, 20);
    // Segment 20 now spans 45600..51600, wider than the 2000-twip view, so its left edge 19 x 2400
    // decides the offset.
    EXPECT_EQ(view->ScrollOffset(), 19 * 2400);
    EXPECT_EQ(view->BlockCount(), 20 + 11);
}

// Out-of-range indexes are reported through the debugger and change nothing; with no debugger set,
// a failed assertion throws instead.
TEST_F(LumetScrollableTracksTest, OutOfRangeTracksChangeNothing) {
    Build(4800, 3000, 12, {1});
    debugLines.clear();
    EXPECT_EQ(view->track(0), nullptr);
    EXPECT_EQ(view->track(13), nullptr);
    EXPECT_FALSE(view->TrackVisible(13));
    view->SetTrackVisible(13, true);
    view->SetTrackVisible(-1, true);
    view->FocusOn(13, 1);
    view->FocusOn(1, 5);
    EXPECT_EQ(view->SelectedIndex(), 1);
    EXPECT_EQ(debugLines.size(), 4u);
    view->SetTrackCount(3);
    EXPECT_EQ(view->TrackCount(), 3);
    // A count of 0 clears the selection and all blocks.
    view->SetTrackCount(0);
    EXPECT_EQ(view->SelectedIndex(), 0);
    EXPECT_EQ(view->BlockCount(), 0);
    QVDebug::SetDebugger(nullptr);
    EXPECT_THROW(view->Initialize(nullptr), QVDebug::AssertionFailure);
}

// Twelve tracks with segments in a window: the user selects, types, drags, zooms and scrolls, and
// each event reaches the editor's side in order, with the track number.
TEST_F(LumetScrollableTracksTest, TwelveTracksEndToEnd) {
    // Sized in pixels, not through Build, so the row height below comes from whatever container
    // height results.
    window->resize(900, 400);
    view->setGeometry(0, 0, 900, 360);
    view->SetTrackCount(12);
    for (int i = 1; i <= 12; ++i) {
        view->SetTrackVisible(i, i <= 4);
        view->track(i)->SetLightColor(0x00FF00);
        // Track i gets i + 2 one-second segments, 3 to 14, which the final block count sums.
        Fill(i, i + 2, 1.0);
        view->track(i)->GetTrack(1)->SetBrightness(70);
        // The on/off tracks of channels 5 and 6.
        view->track(i)->SetBinary(i >= 9);
    }
    // SetBinary after SetBrightness reclamps, so track 9's 70 became 100 while track 8 keeps 70.
    EXPECT_EQ(view->track(8)->GetTrack(1)->brightness(), 70);
    EXPECT_EQ(view->track(9)->GetTrack(1)->brightness(), 100);
    // As the editor does: the notes become property changes.
    QObject::connect(
        view, &LumetScrollableTracks::TrackBrightnessChanged,
        [this](int32_t t, int32_t e, int32_t b) { view->track(t)->GetTrack(e)->SetBrightness(b); });
    QObject::connect(
        view, &LumetScrollableTracks::TrackTimeChanged,
        [this](int32_t t, int32_t e, double time) { view->track(t)->GetTrack(e)->SetTime(time); });
    ShowWindow();
    EXPECT_EQ(view->SelectedIndex(), 1);
    // Four visible rows share the container; each track is a pixel shorter than its row.
    const int rowHeight = static_cast<int>(std::nearbyint(view->ContainerHeight() / 4.0));
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(view->track(i)->isVisible(), i <= 4);
        EXPECT_EQ(view->track(i)->TwipsHeight(), rowHeight - Twips::kPerPixel);
        if (i <= 4) {
            EXPECT_EQ(view->track(i)->TwipsTop(), (i - 1) * rowHeight);
        }
    }

    // Select a segment in track 2.
    LumetTrackElement* s = view->track(2)->GetTrack(3);
    log.clear();
    QTest::mouseClick(s, Qt::LeftButton, {}, Body(s));
    EXPECT_EQ(view->SelectedIndex(), 2);
    EXPECT_EQ(view->track(2)->SelectedIndex(), 3);
    EXPECT_TRUE(s->SelectionOutline()->isVisible());
    EXPECT_EQ(Collapsed(), Log{"SelectionChanged"});

    // Type a brightness and leave the box.
    log.clear();
    s->BrightnessBox()->setFocus(Qt::MouseFocusReason);
    s->BrightnessBox()->selectAll();
    QTest::keyClicks(s->BrightnessBox(), QStringLiteral("75"));
    QTest::keyClick(s->BrightnessBox(), Qt::Key_Tab);
    EXPECT_EQ(Collapsed(), Log{"TrackBrightnessChanged 2 3 75"});
    EXPECT_EQ(s->brightness(), 75);
    // 75% of full green: trunc(75 x 2.55 + 0.0001) = 191, and 255 x 191 / 255 = 191.
    EXPECT_EQ(QColor(s->grab().toImage().pixel(2, 2)), QColor(0, 191, 0));

    // Drag its edge half a second longer.
    log.clear();
    QWidget* grip = s->Grip();
    const QPoint start = grip->mapToGlobal(QPoint(4, 20));
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start));
    // 80 pixels at 160 per second is half a second, moved in ten steps of 8.
    for (int dx = 8; dx <= 80; dx += 8) {
        QTest::mouseMove(grip, grip->mapFromGlobal(start + QPoint(dx, 0)));
    }
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start + QPoint(80, 0)));
    EXPECT_EQ(Collapsed(), (Log{"SelectionChanged", "TrackTimeChanged 2 3 1.5"}));
    EXPECT_EQ(s->time(), 1.5);
    // The next segment moves right to stay flush with the widened one.
    EXPECT_EQ(view->track(2)->GetTrack(4)->TwipsLeft(),
              view->track(2)->GetTrack(3)->TwipsLeft() + s->TwipsWidth());

    // The segment's menu and the empty area's menu.
    log.clear();
    pasteState = true;
    QTest::mouseClick(s, Qt::RightButton, {}, Body(s));
    s->PopupMenu()->hide();
    // Items 3, 4, 5, 7, 8 and 9 are Add, Insert, Delete, Cut, Copy and Paste; 6 is a separator.
    for (int item : {3, 4, 5, 7, 8, 9}) {
        s->PopupMenu()->actions()[item]->trigger();
    }
    LumetTrack* fourth = view->track(4);
    QTest::mouseClick(fourth, Qt::RightButton, {}, QPoint(880, 10));
    fourth->PopupMenu()->hide();
    // The track's own Add names no segment, and its Paste asks for index 7, one past track 4's six
    // segments.
    fourth->PopupAdd()->trigger();
    fourth->PopupPaste()->trigger();
    EXPECT_EQ(Collapsed(),
              (Log{"SelectionChanged", "PasteStateRequested", "SegmentAddRequested 2",
                   "SegmentInsertRequested 2 3", "SegmentDeleteRequested 2 3", "SegmentCutRequested 2 3",
                   "SegmentCopyRequested 2 3", "SegmentPasteRequested 2 3", "SelectionChanged",
                   "PasteStateRequested", "SegmentAddRequested 4", "SegmentPasteRequested 4 7"}));
    // Right-clicking track 4 selected it.
    EXPECT_EQ(view->SelectedIndex(), 4);

    // A right click on the segment with the focus keeps a selection of several.
    s->setFocus(Qt::MouseFocusReason);
    // Index 0 clears the track's selection before three segments are selected directly.
    view->track(2)->SetSelectedIndex(0);
    for (int i : {1, 3, 4}) {
        view->track(2)->GetTrack(i)->SetSelected(true);
    }
    QTest::mouseClick(s, Qt::RightButton, {}, Body(s));
    s->PopupMenu()->hide();
    EXPECT_EQ(SelectedOf(view->track(2)), (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(s->hasFocus());

    // Zoom and scroll.
    view->ZoomIn();
    view->ZoomIn();
    // Two doublings from 2400.
    EXPECT_EQ(view->TimeScale(), 9600.0f);
    EXPECT_GT(view->ScrollBar()->maximum(), 0);
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Each track's left follows the scroll offset.
    EXPECT_EQ(view->track(1)->TwipsLeft(), -view->ScrollOffset());
    EXPECT_GT(view->ScrollOffset(), 0);
    view->ZoomToFit();
    EXPECT_LE(view->ContentWidthTwips(), view->ContainerWidth());
    EXPECT_EQ(view->ScrollBar()->maximum(), 0);
    // 3 + 4 + ... + 14 segments across all twelve tracks, hidden ones included.
    EXPECT_EQ(view->BlockCount(), 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14);
}

}  // namespace
}  // namespace trackstest
