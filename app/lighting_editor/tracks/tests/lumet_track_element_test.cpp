/*
 * Tests LumetTrackElement, one segment of a track, through its static clamping and parsing helpers
 * and as a widget in a fixture-made LumetTrack. The checks cover width from time at 2400 twips per
 * second, the tint from the track's light colour and the segment's brightness, and which inner
 * parts fit. They also cover how typing, dragging the grip or the strip, and the pop-up menu
 * become notes. Where the editor's part matters, a listener commits a note back into the property.
 */
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <cmath>
#include <limits>
#include <set>

#include "app/core/twips.h"
#include "app/lighting_editor/tracks/tests/tracks_fixture.h"

namespace trackstest {
namespace {

using LumetTrackElementTest = TracksTest;

// Time clamps to 0.01..2.5 and drops, not rounds, past hundredths (0.999 to 0.99); NaN and every
// non-positive value give the minimum.
TEST(LumetTrackElementClamps, TimeAndBrightnessTables) {
    const std::pair<double, double> times[] = {
        {0, 0.01},
        {-3, 0.01},
        {2.5, 2.5},
        {2.51, 2.5},
        {0.999, 0.99},
        {1.239, 1.23},
        {0.29, 0.29},
        {0.01, 0.01},
        {1e300, 2.5},
        {std::numeric_limits<double>::infinity(), 2.5},
        {-std::numeric_limits<double>::infinity(), 0.01},
        {std::nan(""), 0.01},
    };
    for (const auto& [in, out] : times) {
        EXPECT_EQ(LumetTrackElement::ClampTime(in), out) << in;
    }
    EXPECT_EQ(LumetTrackElement::FormatTime(2.5), QStringLiteral("2.50"));
    EXPECT_EQ(LumetTrackElement::FormatTime(0), QStringLiteral("0.01"));

    LumetTrackElement segment;
    // Text brightness rounds halves to even (55.5 to 56, 54.5 to 54) and keeps a leading number
    // before other characters (70% to 70). Finite out-of-range values clamp, while unparsable or
    // non-finite text gives 0.
    const std::pair<const char*, int> brightness[] = {
        {"55.5", 56},         {"54.5", 54}, {"-5", 0}, {"101", 100}, {"1e12", 100}, {"-1e12", 0},
        {"99999999999", 100}, {"abc", 0},   {"", 0},   {"70%", 70},  {"inf", 0},    {"1e999", 0},
    };
    for (const auto& [text, value] : brightness) {
        EXPECT_EQ(segment.BrightnessOfText(QString::fromLatin1(text)), value) << text;
    }
    // Time text differs on "inf", which clamps to the maximum 2.5 instead of the minimum.
    const std::pair<const char*, double> timeTexts[] = {
        {"1e12", 2.5}, {"-1e12", 0.01}, {"99999999999", 2.5}, {"inf", 2.5},
        {"abc", 0.01}, {"", 0.01},      {"0.29", 0.29},
    };
    for (const auto& [text, value] : timeTexts) {
        EXPECT_EQ(LumetTrackElement::TimeOfText(QString::fromLatin1(text)), value) << text;
    }
    // A binary segment maps below 50 to 0 and 50 and above to 100; 49.5 first rounds to the even
    // 50 and so gives 100.
    segment.SetBinary(true);
    const std::pair<int, int> binary[] = {{49, 0}, {50, 100}, {-5, 0}, {101, 100}};
    for (const auto& [in, out] : binary) {
        EXPECT_EQ(segment.ClampBrightness(in), out) << in;
    }
    EXPECT_EQ(segment.BrightnessOfText(QStringLiteral("49.5")), 100);
    EXPECT_EQ(segment.BrightnessOfText(QStringLiteral("1e12")), 100);
}

// One second is 2400 twips, 160 pixels, and the half-second segment follows at x 160, 80 wide;
// light 0x0000FF is red 255, and 40% gives trunc(40 x 2.55 + 0.0001) = 102.
TEST_F(LumetTrackElementTest, OneSecondIs160PixelsTintedByItsBrightness) {
    LumetTrack* t = MakeTrack({1.0, 0.5});
    t->SetLightColor(0x0000FF);
    t->GetTrack(1)->SetBrightness(40);
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(1);
    EXPECT_EQ(s->TwipsWidth(), 2400);
    EXPECT_EQ(s->width(), 160);
    EXPECT_EQ(t->GetTrack(2)->geometry(), QRect(160, 0, 80, 80));
    QImage picture = s->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(2, 2)), QColor(102, 0, 0));
    // The colour follows the typing before anything is committed.
    s->BrightnessBox()->setText(QStringLiteral("100"));
    picture = s->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(2, 2)), QColor(255, 0, 0));
    // Only the preview changed; the property keeps 40 until a commit.
    EXPECT_EQ(s->brightness(), 40);
}

TEST_F(LumetTrackElementTest, PartsFollowTheWidth) {
    LumetTrack* t = MakeTrack({1.0});
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(1);
    // From 2000 - 1865, the grip takes 135 twips.
    const struct {
        double time;
        bool grip, panel, text;
    } cases[] = {
        // 2400 twips: room for the whole panel beside the grip.
        {1.0, true, true, true},
        // 2000 twips leaves 1865 beside the grip: only the strip.
        {2000.0 / 2400, true, true, false},
        // 300 twips leaves 165: no panel.
        {0.125, true, false, false},
        // 24 twips is narrower than the grip.
        {0.01, false, false, false},
    };
    for (const auto& c : cases) {
        s->SetTime(c.time);
        EXPECT_EQ(s->GripShown(), c.grip) << c.time;
        EXPECT_EQ(s->PanelShown(), c.panel) << c.time;
        // What does not show takes no room on the screen.
        EXPECT_EQ(!s->Grip()->size().isEmpty(), c.grip) << c.time;
        EXPECT_EQ(!s->OptionsPanel()->size().isEmpty(), c.panel) << c.time;
        EXPECT_EQ(s->BrightnessBox()->isEnabled(), c.text) << c.time;
        EXPECT_EQ(s->TimeBox()->isEnabled(), c.text) << c.time;
    }
    EXPECT_EQ(s->TwipsWidth(), 24);
    // A low track has no room for the panel.
    t->SetTwipsHeight(600);
    // A full second is wide enough, so the height alone hides the panel and disables the boxes.
    s->SetTime(1.0);
    EXPECT_FALSE(s->PanelShown());
    EXPECT_FALSE(s->BrightnessBox()->isEnabled());
}

// A setter emits only when the stored value changes: 0 clamps to 0.01 and emits, the following
// 0.01 does not, and 101 and -5 emit their clamped 100 and 0.
TEST_F(LumetTrackElementTest, PropertiesClampAndBinaryReclamps) {
    LumetTrack* t = MakeTrack({1.0, 1.0});
    LumetTrackElement* s = t->GetTrack(1);
    std::vector<double> raised;
    QObject::connect(s, &LumetTrackElement::TimeChanged, [&](double v) { raised.push_back(v); });
    QObject::connect(s, &LumetTrackElement::BrightnessChanged, [&](int v) { raised.push_back(v); });
    s->SetTime(0);
    EXPECT_EQ(s->time(), 0.01);
    EXPECT_EQ(s->TimeBox()->text(), QStringLiteral("0.01"));
    s->SetTime(0.01);
    s->SetBrightness(101);
    s->SetBrightness(-5);
    EXPECT_EQ(raised, (std::vector<double>{0.01, 100, 0}));

    s->SetBrightness(70);
    t->GetTrack(2)->SetBrightness(30);
    // Turning binary on reclamps stored values, 70 to 100 and 30 to 0, and the box text follows.
    t->SetBinary(true);
    EXPECT_EQ(s->brightness(), 100);
    EXPECT_EQ(s->BrightnessBox()->text(), QStringLiteral("100"));
    EXPECT_EQ(t->GetTrack(2)->brightness(), 0);
    // A binary track's segment is 0 or 100 only, whatever arrives.
    for (int v : {1, 49, 50, 99}) {
        s->SetBrightness(v);
        EXPECT_TRUE(s->brightness() == 0 || s->brightness() == 100) << v;
    }
}

// Leaving the box sends one clamped note only when the value differs from the stored 0, so "0",
// "abc" and "-1e12", which all clamp to 0, send none.
TEST_F(LumetTrackElementTest, TypingABrightnessSendsOneClampedNoteOnLeaving) {
    LumetTrack* t = MakeTrack({1.0});
    LogNotes(t);
    ShowWindow();
    QLineEdit* box = t->GetTrack(1)->BrightnessBox();
    const std::pair<const char*, const char*> cases[] = {
        {"55.5", "56"}, {"54.5", "54"}, {"1e12", "100"}, {"0", nullptr}, {"abc", nullptr}, {"-1e12", nullptr},
    };
    for (const auto& [typed, sent] : cases) {
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(typed));
        log.clear();
        elsewhere->setFocus(Qt::MouseFocusReason);
        Log expected;
        if (sent != nullptr) {
            expected.push_back(std::string("note BrightnessChanged 1 ") + sent);
        }
        Log notes;
        // Only brightness and time notes are compared; other lines in the log are ignored.
        for (const auto& line : log) {
            if (line.rfind("note BrightnessChanged", 0) == 0 || line.rfind("note TimeChanged", 0) == 0) {
                notes.push_back(line);
            }
        }
        EXPECT_EQ(notes, expected) << typed;
        // The box is rewritten to the clamped value, or back to 0 when nothing was sent.
        EXPECT_EQ(box->text(), QString::fromLatin1(sent ? sent : "0")) << typed;
        // The stored value changes only through the property.
        EXPECT_EQ(t->GetTrack(1)->brightness(), 0);
    }
}

// While dragging, the grip widens the segment and updates the time box live, with a resize note
// per move and no time change; the release sends one TimeChanged, which the listener commits.
TEST_F(LumetTrackElementTest, DraggingTheGripShowsTheTimeAndSendsOneNoteOnRelease) {
    LumetTrack* t = MakeTrack({1.0, 1.0});
    LogNotes(t);
    // As the editor does: the note becomes the property change.
    QObject::connect(t, &LumetTrack::TimeChanged,
                     [t](int32_t e, double time) { t->GetTrack(e)->SetTime(time); });
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(1);
    QWidget* grip = s->Grip();
    const QPoint start = grip->mapToGlobal(QPoint(4, 40));
    const auto press = [&] { QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start)); };
    const auto moveTo = [&](int dx) { QTest::mouseMove(grip, grip->mapFromGlobal(start + QPoint(dx, 0))); };
    const auto release = [&](int dx) {
        QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start + QPoint(dx, 0)));
    };
    // Half a second at 2400 twips per second is 80 pixels, in steps of 10 and of 7 pixels.
    for (int step : {10, 7}) {
        s->SetTime(1.0);
        press();
        log.clear();
        std::vector<QString> shown;
        // Steps of 7 stop at 77, so the final move of 3 pixels still lands on 80.
        for (int dx = step; dx < 80; dx += step) {
            moveTo(dx);
            shown.push_back(s->TimeBox()->text());
        }
        moveTo(80);
        // The first move adds step / 160 seconds, and every move shows a different text.
        EXPECT_EQ(shown.front(), LumetTrackElement::FormatTime(1.0 + step / 160.0)) << step;
        EXPECT_EQ(std::set<QString>(shown.begin(), shown.end()).size(), shown.size()) << step;
        EXPECT_EQ(s->TimeBox()->text(), QStringLiteral("1.50"));
        EXPECT_EQ(s->width(), 240);
        EXPECT_EQ(t->GetTrack(2)->x(), 240);
        // The property stays 1.0 until release.
        EXPECT_EQ(s->time(), 1.0);
        // One TrackResized note per move, the final move to 80 included.
        EXPECT_EQ(std::count(log.begin(), log.end(), "note TrackResized 1"),
                  static_cast<long>(shown.size() + 1));
        log.clear();
        release(80);
        // The editor's property change runs inside the note.
        EXPECT_EQ(log, (Log{"TimeChanged 1 1.5", "note TrackResized 1", "note TimeChanged 1 1.5"})) << step;
        EXPECT_EQ(s->time(), 1.5);
    }

    // Out and back again sends none.
    press();
    moveTo(37);
    moveTo(-21);
    // The loop left the segment at 1.5 s, so releasing at the start keeps 1.50 and 240 pixels.
    moveTo(0);
    log.clear();
    release(0);
    EXPECT_EQ(log, Log{});
    EXPECT_EQ(s->TimeBox()->text(), QStringLiteral("1.50"));
    EXPECT_EQ(s->width(), 240);
}

// 0.01 s is 24 twips, 2 pixels, too narrow for a grip, so the body itself starts the drag.
TEST_F(LumetTrackElementTest, ANarrowSegmentDragsFromAnywhereOnIt) {
    LumetTrack* t = MakeTrack({0.01, 1.0});
    LogNotes(t);
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(1);
    ASSERT_FALSE(s->GripShown());
    ASSERT_EQ(s->width(), 2);
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(1, 40));
    // The segment keeps the pointer while it grows under it.
    QTest::mouseMove(s, QPoint(41, 40));
    // 40 pixels is 40 / 160 = 0.25 s added to 0.01.
    EXPECT_EQ(s->TimeBox()->text(), QStringLiteral("0.26"));
    log.clear();
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(41, 40));
    EXPECT_EQ(log, (Log{"TimeChanged 1 0.26", "note TimeChanged 1 0.26"}));
}

// The strip maps its 50-pixel height to brightness from 100 at the top to 0 at the bottom,
// updating the box while dragging and committing once on release.
TEST_F(LumetTrackElementTest, TheStripSetsTheBrightnessOnRelease) {
    LumetTrack* t = MakeTrack({1.0});
    LogNotes(t);
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(1);
    QLabel* strip = s->Strip();
    ASSERT_EQ(strip->height(), 50);
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(3, 0));
    EXPECT_EQ(s->BrightnessBox()->text(), QStringLiteral("100"));
    QTest::mouseMove(strip, QPoint(3, 49));
    EXPECT_EQ(s->BrightnessBox()->text(), QStringLiteral("0"));
    // 108 - (25 px = 375 twips) x 116 / 750 = 108 - 58 = 50.
    QTest::mouseMove(strip, QPoint(3, 25));
    log.clear();
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(3, 25));
    EXPECT_EQ(log, (Log{"BrightnessChanged 1 50", "note BrightnessChanged 1 50"}));
}

// Paste is enabled because pasteState answers true when the menu opens.
TEST_F(LumetTrackElementTest, PopupMenuSendsItsNotes) {
    LumetTrack* t = MakeTrack({1.0, 1.0});
    LogNotes(t);
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(2);
    pasteState = true;
    QTest::mouseClick(s, Qt::RightButton, {}, Body(s));
    QMenu* menu = s->PopupMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(s->PasteItem()->isEnabled());
    QStringList texts;
    // Separators are listed as "-".
    for (QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(texts, (QStringList{"Change &Brightness...", "Change Ti&me...", "-", "&Add", "&Insert",
                                  "&Delete", "-", "Cu&t", "&Copy", "&Paste"}));
    menu->hide();
    // Once the menu closes, the right-clicked segment has the focus and is the only one selected.
    EXPECT_TRUE(s->hasFocus());
    EXPECT_EQ(SelectedOf(t), std::vector<int>{2});
    log.clear();
    // Every item but the two Change items is triggered, in menu order.
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && !a->text().startsWith(QLatin1String("Change"))) {
            a->trigger();
        }
    }
    // The track handles each note before any later listener sees it.
    EXPECT_EQ(log, (Log{"SegmentAddRequested", "note AddSegment 2", "SegmentInsertRequested 2",
                        "note InsertSegment 2", "SegmentDeleteRequested 2", "note DeleteSegment 2",
                        "SegmentCutRequested 2", "note CutSegment 2", "SegmentCopyRequested 2",
                        "note CopySegment 2", "SegmentPasteRequested 2", "note PasteSegment 2"}));

    // The input boxes: a cancelled box changes nothing, an answer is committed.
    prompts.AnswerInput(std::nullopt);
    prompts.AnswerInput(QStringLiteral("1e12"));
    prompts.AnswerInput(QStringLiteral("2.519"));
    log.clear();
    menu->actions()[0]->trigger();
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    // The cancel sends nothing; 1e12 clamps to 100 and 2.519 to 2.5.
    EXPECT_EQ(log, (Log{"BrightnessChanged 2 100", "note BrightnessChanged 2 100", "TimeChanged 2 2.5",
                        "note TimeChanged 2 2.5"}));
    ASSERT_EQ(prompts.Shown().size(), 3u);
    EXPECT_EQ(prompts.Shown()[0].input.title, QStringLiteral("Change Brightness"));
    EXPECT_EQ(prompts.Shown()[0].input.prompt,
              QStringLiteral("What percent brightness should this segment be? "));
    // Each default shows the current value, brightness 0 and time 1.00.
    EXPECT_EQ(prompts.Shown()[0].input.defaultText, QStringLiteral("0"));
    EXPECT_EQ(prompts.Shown()[2].input.title, QStringLiteral("Change Time"));
    EXPECT_EQ(prompts.Shown()[2].input.prompt,
              QStringLiteral("How many seconds should this segment take? (minimum 0.01, maximum 2.50)"));
    EXPECT_EQ(prompts.Shown()[2].input.defaultText, QStringLiteral("1.00"));
}

TEST_F(LumetTrackElementTest, TheMenuEnablesPasteAsAskedEachTime) {
    LumetTrack* t = MakeTrack({1.0});
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(1);
    // The first pop-up builds the menu: it must ask already then.
    for (bool state : {false, true, false}) {
        pasteState = state;
        QTest::mouseClick(s, Qt::RightButton, {}, Body(s));
        ASSERT_TRUE(s->PopupMenu()->isVisible()) << state;
        EXPECT_EQ(s->PasteItem()->isEnabled(), state);
        // Paste remains the menu's last action on every pop-up.
        EXPECT_EQ(s->PopupMenu()->actions().last(), s->PasteItem());
        s->PopupMenu()->hide();
    }
}

// 0.05 s is 120 twips, 8 pixels; dragging 160 pixels adds a second, giving 1.05 s, 2520 twips, 168
// pixels, room for the panel.
TEST_F(LumetTrackElementTest, ANarrowSegmentShowsItsBoxesOnceWidened) {
    LumetTrack* t = MakeTrack({0.05, 1.0});
    LogNotes(t);
    ShowWindow();
    LumetTrackElement* s = t->GetTrack(1);
    // Dragged out from anywhere on it, as the user widens a narrow segment.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(1, 40));
    QTest::mouseMove(s, QPoint(161, 40));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(161, 40));
    ASSERT_EQ(s->width(), 168);
    // Lets pending layout and show events run before the boxes are checked.
    QCoreApplication::processEvents();
    // What the screen shows at the boxes' places, without asking the segment for them.
    const QList<QLineEdit*> boxes = s->findChildren<QLineEdit*>();
    ASSERT_EQ(boxes.size(), 2);
    for (QLineEdit* box : boxes) {
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->isEnabled());
        // childAt at each box's centre must find the box, so nothing covers it.
        EXPECT_EQ(s->childAt(box->mapTo(s, box->rect().center())), box);
    }
    // The segment has exactly these two boxes, brightness before time.
    EXPECT_EQ(boxes, (QList<QLineEdit*>{s->BrightnessBox(), s->TimeBox()}));
    EXPECT_EQ(s->TimeBox()->text(), QStringLiteral("1.05"));
    EXPECT_EQ(s->BrightnessBox()->text(), QStringLiteral("0"));

    // The boxes take what was typed like any other.
    QTest::mouseClick(s->BrightnessBox(), Qt::LeftButton);
    s->BrightnessBox()->selectAll();
    QTest::keyClicks(s->BrightnessBox(), QStringLiteral("40"));
    log.clear();
    elsewhere->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(log, (Log{"BrightnessChanged 1 40", "note BrightnessChanged 1 40"}));
}

// Each panel appears at a different time as its segment widens, yet Tab still runs through the
// boxes by segment position.
TEST_F(LumetTrackElementTest, TabGoesThroughTheBoxesInTheSegmentsOrder) {
    LumetTrack* t = MakeTrack({0.05, 0.05, 0.05});
    ShowWindow();
    // The panels come as the segments widen: the second, the third, then the first.
    for (int i : {2, 3, 1}) {
        t->GetTrack(i)->SetTime(1.0);
        QCoreApplication::processEvents();
    }
    // Found by object name, not through the accessor.
    QLineEdit* first = t->GetTrack(1)->findChild<QLineEdit*>(QStringLiteral("txtBrightness"));
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::MouseFocusReason);
    std::vector<QWidget*> visited;
    // Five Tabs from the first brightness box end on the third segment's time box.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{t->GetTrack(1)->TimeBox(), t->GetTrack(2)->BrightnessBox(),
                                              t->GetTrack(2)->TimeBox(), t->GetTrack(3)->BrightnessBox(),
                                              t->GetTrack(3)->TimeBox()}));
    // Tabbing in selects the segment alone.
    EXPECT_EQ(SelectedOf(t), std::vector<int>{3});
}

// A binary strip is white in its upper half and black in its lower; a ramp track keeps the strip
// it built and shows a grey gradient after binary is set and cleared.
TEST_F(LumetTrackElementTest, BinarySegmentsShowTheOnOffStrip) {
    LumetTrack* ramp = MakeTrack({1.0});
    LumetTrack* onOff = MakeTrack({1.0, 1.0});
    onOff->SetTwipsTop(1500);
    // Set before any strip is built, and on one segment after its strip was.
    onOff->SetBinary(true);
    ShowWindow();
    QLabel* built = ramp->GetTrack(1)->Strip();
    ramp->SetBinary(true);
    ramp->SetBinary(false);
    const auto grey = [](QLabel* strip, int y) {
        return qGray(strip->grab().toImage().pixel(strip->width() / 2, y));
    };
    for (int i : {1, 2}) {
        QLabel* strip = onOff->GetTrack(i)->Strip();
        ASSERT_EQ(strip->height(), 50);
        // Sampled at 12 and 37, a quarter and three quarters down the 50-pixel strip.
        EXPECT_GE(grey(strip, 12), 250) << i;
        EXPECT_LE(grey(strip, 37), 5) << i;
    }
    // The grey ramp, 248 at the top to 1 at the bottom.
    EXPECT_EQ(ramp->GetTrack(1)->Strip(), built);
    EXPECT_GT(grey(built, 12), 150);
    EXPECT_LT(grey(built, 12), 220);
    EXPECT_GT(grey(built, 37), 30);
    EXPECT_LT(grey(built, 37), 100);
    EXPECT_GT(grey(built, 0), grey(built, 25));
    EXPECT_GT(grey(built, 25), grey(built, 49));
}

// What the window shows on the screen, as last painted.
QColor OnScreen(QWidget* window, QPoint at) {
    // Reads the window's area from the screen, so a change not yet painted does not show.
    return QColor(window->screen()->grabWindow(window->winId()).toImage().pixel(at));
}

TEST_F(LumetTrackElementTest, TheScreenShowsEachSegmentsColourWhereverItLies) {
    // Four segments of 400, 400, 400 and 160 pixels in a track as wide as they are, as the view
    // makes it, in a window 900 pixels wide: the third lies partly and the fourth wholly beyond
    // the window's right edge. The points are clear of the panels.
    LumetTrack* t = MakeTrack({2.5, 2.5, 2.5, 1.0});
    // The width is the content's 3 x 6000 + 2400 = 20400 twips, 1360 pixels.
    t->SetTwipsWidth(t->ContentWidth());
    t->SetLightColor(0x00FF00);
    ShowWindow();
    const auto shows = [this](QPoint at, QColor colour) {
        // Painting lags, so each check polls the screen for the colour, for up to a minute.
        return QTest::qWaitFor([&] { return OnScreen(window.get(), at) == colour; }, 60000);
    };
    ASSERT_TRUE(shows(QPoint(50, 40), QColor(0, 0, 0)));
    for (int i = 1; i <= 4; ++i) {
        t->GetTrack(i)->SetBrightness(20 * i);
    }
    // Brightness 20 x i on full green: 20% gives 51, 40% 102, 60% 153 and 80% 204; the points at
    // 50, 450 and 850 lie in the first three segments.
    EXPECT_TRUE(shows(QPoint(50, 40), QColor(0, 51, 0)));
    EXPECT_TRUE(shows(QPoint(450, 40), QColor(0, 102, 0)));
    EXPECT_TRUE(shows(QPoint(850, 40), QColor(0, 153, 0)));

    // Moved into view, as the scroll bar moves the tracks: the fourth now starts at 333 pixels.
    t->SetTwipsLeft(-13000);
    // The fourth starts at 18000 twips, so after -13000 it sits at 5000 twips, about 333 pixels;
    // 340 is inside it and 300 still in the third.
    EXPECT_TRUE(shows(QPoint(340, 40), QColor(0, 204, 0)));
    EXPECT_TRUE(shows(QPoint(300, 40), QColor(0, 153, 0)));

    // Shown again after changes made while hidden (and the screen showed it hidden): each
    // segment must ask for its own repaint.
    t->hide();
    // While hidden, the track's area shows the window background.
    ASSERT_TRUE(shows(QPoint(300, 40), window->palette().color(QPalette::Window)));
    t->GetTrack(3)->SetBrightness(100);
    t->GetTrack(4)->SetBrightness(0);
    t->show();
    // The third at 100% is full green and the fourth at 0 is black.
    EXPECT_TRUE(shows(QPoint(300, 40), QColor(0, 255, 0)));
    EXPECT_TRUE(shows(QPoint(340, 40), QColor(0, 0, 0)));
}

}  // namespace
}  // namespace trackstest
