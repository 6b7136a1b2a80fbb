// The lighting editor makes only documents it can save and open again: an Add, Insert or Paste that
// would take the tracks past the segment limit, or a picture that would take the document past what a
// file holds, is refused with a message and changes nothing; every document saved on the way opens
// again as it was shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <functional>
#include <memory>

#include "app/core/persistent_picture.h"
#include "app/history/qv_io.h"
#include "app/lighting_editor/editor/lumet_records.h"
#include "app/lighting_editor/editor/tests/lumet_fixture.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"

namespace {

using lumettest::Segments;
using lumettest::SegmentsOf;

const QString kSegmentLimit =
    QStringLiteral("A lighting program can hold at most 10,000 segments in all. Nothing was added.");
const QString kTooLarge = QStringLiteral(
    "The document would become too large to save (a document holds at most 256 MB, its undo steps "
    "included). Nothing was changed.");

constexpr int kAllChannelsTab = 6;
constexpr int kSimulatorTab = 7;

class LumetLimitsTest : public lumettest::EditorTest {
  protected:
    // What the editor shows and what its history holds.
    struct State {
        std::vector<Segments> tracks;
        int32_t selectedTrack = 0;
        int32_t selectedSegment = 0;
        int32_t length = 0;
        bool canUndo = false;
        bool canRedo = false;
        bool operator==(const State&) const = default;
    };

    static State StateOf(LumetControl* control) {
        State state;
        LumetScrollableTracks* tracks = control->Tracks();
        for (int32_t t = 1; t <= tracks->TrackCount(); ++t) {
            state.tracks.push_back(SegmentsOf(tracks->track(t)));
        }
        state.selectedTrack = tracks->SelectedIndex();
        state.selectedSegment =
            state.selectedTrack == 0 ? 0 : tracks->track(state.selectedTrack)->SelectedIndex();
        state.length = control->historyObject()->Length();
        state.canUndo = control->historyObject()->CanUndo();
        state.canRedo = control->historyObject()->CanRedo();
        return state;
    }

    int64_t Total() {
        int64_t total = 0;
        for (int32_t t = 1; t <= editor->Tracks()->TrackCount(); ++t) {
            total += Track(t)->GetTrackCount();
        }
        return total;
    }

    // Appends count segments to channel 1's top track in one record, as one paste would; their
    // brightness tells them apart.
    void Fill(int32_t count) {
        std::vector<int32_t> positions;
        std::vector<int32_t> brightness;
        std::vector<double> times;
        const int32_t start = Track(1)->GetTrackCount() + 1;
        for (int32_t i = 0; i < count; ++i) {
            positions.push_back(start + i);
            brightness.push_back(i % 101);
            times.push_back(1.0);
        }
        auto record = std::make_shared<LumetUndoableTrackChange>();
        record->InitializeGroup(editor, true, 1, false, positions, brightness, times);
        history().Record(record);
    }

    // Saves the document and opens the file in an editor of its own: it shows the same tracks and
    // holds the same undo and redo steps.
    void ExpectReopensEqual(const char* name) {
        const QString path = Path(name);
        ASSERT_TRUE(SaveAs(path));
        State saved = StateOf(editor);
        QWidget other;
        other.resize(host->size());
        auto* reopened = new LumetControl(&other);
        ASSERT_TRUE(reopened->historyObject()->OpenHistory(path)) << name;
        State shown = StateOf(reopened);
        // The selection is not part of the document.
        saved.selectedTrack = shown.selectedTrack = 0;
        saved.selectedSegment = shown.selectedSegment = 0;
        EXPECT_TRUE(shown == saved) << name;
    }
};

enum class Edit { kAdd, kInsert, kPaste };

void Perform(LumetControl* editor, Edit edit) {
    switch (edit) {
        case Edit::kAdd:
            editor->AddButton()->click();
            break;
        case Edit::kInsert:
            editor->InsertButton()->click();
            break;
        case Edit::kPaste:
            editor->Clipboard_Paste();
            break;
    }
}

// Add, Insert and Paste one below and at the limit. A done edit is undone and redone (redo never goes
// past what was there) and undone again, and the document is saved with it applied and with it in
// the redo tail; a refused one shows its message once and changes neither the screen nor the history.
TEST_F(LumetLimitsTest, EditsPastTheSegmentLimitAreRefusedAndEveryDocumentReopens) {
    struct Case {
        const char* what;
        int64_t total;
        Edit edit;
        int32_t copied;  // segments on the clipboard for a paste
        bool done;
    };
    const Case cases[] = {
        {"Add at 9,999", 9999, Edit::kAdd, 0, true},
        {"Insert at 9,999", 9999, Edit::kInsert, 0, true},
        {"Paste of one at 9,999", 9999, Edit::kPaste, 1, true},
        {"Paste of two at 9,999", 9999, Edit::kPaste, 2, false},
        {"Add at 10,000", 10000, Edit::kAdd, 0, false},
        {"Insert at 10,000", 10000, Edit::kInsert, 0, false},
        {"Paste of one at 10,000", 10000, Edit::kPaste, 1, false},
    };
    // The segments are spread over two tracks: the limit is on all tracks together. "All Channels"
    // shows both, so undo and redo ask nothing.
    ShowTab(kAllChannelsTab);
    Fill(9998);
    Select(3, {});
    editor->AddButton()->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (Total() < c.total) {
            Select(3, {});
            editor->AddButton()->click();
        }
        ASSERT_EQ(Total(), c.total);
        if (c.copied > 0) {
            Select(1, {1, 2});
            if (c.copied == 1) {
                Select(1, {1});
            }
            editor->Clipboard_Copy();
        }
        Select(1, {2});
        prompts.Clear();
        const State before = StateOf(editor);
        QSignalSpy changed(&history(), &History::Changed);
        QSignalSpy freezing(&history(), &History::Freezing);
        Perform(editor, c.edit);
        if (!c.done) {
            EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{kSegmentLimit});
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown()[0].message.title, QStringLiteral("Error"));
            EXPECT_EQ(prompts.Shown()[0].message.icon, PromptIcon::Critical);
            EXPECT_TRUE(StateOf(editor) == before);
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(freezing.count(), 0);
            continue;
        }
        EXPECT_TRUE(prompts.MessageTexts().empty());
        EXPECT_EQ(Total(), 10000);
        EXPECT_TRUE(history().CanUndo());
        EXPECT_FALSE(history().CanRedo());
        ExpectReopensEqual("applied.lumet");
        history().Undo();
        EXPECT_EQ(Total(), c.total);
        history().Redo();
        EXPECT_EQ(Total(), 10000);
        history().Undo();
        ExpectReopensEqual("in-the-tail.lumet");
    }
}

// Undone pastes stay in the document as its redo tail until the next edit drops them: pasting again
// after undoing two pastes that reached the limit is an edit like any other.
TEST_F(LumetLimitsTest, APasteAfterUndoingPastesDropsTheirTail) {
    ShowTab(kAllChannelsTab);
    Fill(9990);
    Select(1, {1, 2, 3, 4, 5});
    editor->Clipboard_Copy();
    editor->Clipboard_Paste();
    editor->Clipboard_Paste();
    ASSERT_EQ(Total(), 10000);
    editor->Clipboard_Paste();
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{kSegmentLimit});
    history().Undo();
    history().Undo();
    ASSERT_EQ(Total(), 9990);
    ExpectReopensEqual("two-undone.lumet");

    // Ten pasted in one record: the two undone pastes are gone, and the document still opens.
    prompts.Clear();
    editor->Clipboard_Paste();
    editor->Clipboard_Paste();
    EXPECT_EQ(Total(), 10000);
    EXPECT_FALSE(history().CanRedo());
    EXPECT_EQ(history().Length(), 3);
    EXPECT_TRUE(prompts.MessageTexts().empty());
    ExpectReopensEqual("pasted-again.lumet");
}

// A picture whose record would take the document past what a file holds is refused; the document is
// saved and opens again with the pictures it had. The file's limit is lowered to a few small pictures
// so the test does not build hundreds of megabytes.
TEST_F(LumetLimitsTest, APictureThatWouldMakeTheDocumentUnsaveableIsRefused) {
    LumetSimulatorControl* view = editor->Simulator();
    ShowTab(kSimulatorTab);
    const auto picture = [&](int variant) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(qRgb(40 * variant, 200, 90));
        const QString path = Path("picture" + std::to_string(variant) + ".png");
        EXPECT_TRUE(image.save(path, "PNG"));
        return std::make_pair(path, LumetSimulatorControl::PictureText(image));
    };
    const auto [first, firstText] = picture(1);
    const auto [second, secondText] = picture(2);
    const auto [third, thirdText] = picture(3);
    const auto choose = [&](const QString& path) {
        prompts.AnswerFile(FileAnswer{path, 1});
        view->CanvasChangeBackgroundItem()->trigger();
    };
    // Room for the first picture and a change to the second (four texts), not for a third change.
    const int64_t text = QVIOWriter::LineBytes(QString(), {firstText}) - 1;
    history().SetFileLimits(5 * text, QVIOWriter::kMaxLines);
    choose(first);
    choose(second);
    ASSERT_EQ(history().Length(), 2);
    ASSERT_TRUE(prompts.MessageTexts().empty());
    const State before = StateOf(editor);

    choose(third);
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{kTooLarge});
    EXPECT_TRUE(StateOf(editor) == before);
    EXPECT_EQ(view->Changes(0, QStringLiteral("Sim Background Image")), secondText);

    // Undone, the change to the second picture leaves room: the third replaces it.
    history().Undo();
    prompts.Clear();
    choose(third);
    EXPECT_TRUE(prompts.MessageTexts().empty());
    EXPECT_EQ(history().Length(), 2);
    EXPECT_EQ(view->Changes(0, QStringLiteral("Sim Background Image")), thirdText);

    const QString path = Path("pictures.lumet");
    ASSERT_TRUE(SaveAs(path));
    QWidget other;
    auto* reopened = new LumetControl(&other);
    ASSERT_TRUE(reopened->historyObject()->OpenHistory(path));
    EXPECT_EQ(reopened->Simulator()->Changes(0, QStringLiteral("Sim Background Image")), thirdText);
    reopened->historyObject()->Undo(true);
    EXPECT_EQ(reopened->Simulator()->Changes(0, QStringLiteral("Sim Background Image")), firstText);
}

// Every kind of edit the editor records passes the history's one check: with the document file
// full, each is refused with the message and leaves the screen showing the document (the box its
// stored value, the slider and the radio buttons where they were, the segment its brightness and
// width, the track its segments); the document saves and reopens as it was.
TEST_F(LumetLimitsTest, EveryEditIsRefusedOnceTheDocumentFileIsFull) {
    lumettest::AppendSegments(editor, 1, false, {{50, 1}, {20, 0.5}, {80, 2}});
    ShowTab(0);
    editor->AdvancedButton()->click();
    const auto type = [](QLineEdit* box, const char* text) { Type(box, QString::fromLatin1(text)); };
    LumetTrackElement* second = Track(1)->GetTrack(2);
    const int secondWidth = second->width();
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"Max Current", [&] { type(editor->ChannelMaxCurrent(), "150"); }},
        {"Trip Point box", [&] { type(editor->TripPointValue(), "70"); }},
        {"Trip Point slider",
         [&] {
             editor->TripPointSlider()->setValue(20);
             Leave(editor->TripPointSlider());
         }},
        {"Hysteresis", [&] { type(editor->ChannelHysteresis(), "7"); }},
        {"Turn Off Point", [&] { type(editor->ChannelTurnOffPoint(), "9"); }},
        {"No Signal Default",
         [&] {
             editor->ChannelNoSignalBottomTrack()->setChecked(true);
             Leave(editor->ChannelNoSignalBottomTrack());
         }},
        {"Light Color",
         [&] {
             prompts.AnswerColor(QColor(0, 0, 255));
             editor->ChangeLightColorButton()->click();
         }},
        {"brightness", [&] { type(second->BrightnessBox(), "70"); }},
        {"time", [&] { type(second->TimeBox(), "2.25"); }},
        {"Delete",
         [&] {
             Select(1, {2});
             editor->DeleteButton()->click();
         }},
        {"Cut",
         [&] {
             Select(1, {1, 3});
             editor->Clipboard_Cut();
         }},
    };
    // No line left for one more record.
    history().SetFileLimits(QVIOWriter::kMaxBytes, history().Length() + 1);
    // Whether the editor painted while each message was shown.
    std::vector<bool> painting;
    prompts.OnShown([&](const ShownPrompt& shown) {
        if (shown.kind == ShownPrompt::Kind::Message) {
            painting.push_back(editor->updatesEnabled());
        }
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(1, {1});
        State before = StateOf(editor);
        prompts.Clear();
        painting.clear();
        c.edit();
        EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{kTooLarge});
        EXPECT_EQ(painting, std::vector<bool>{true}) << "the message is shown over an editor that paints";
        EXPECT_TRUE(editor->updatesEnabled());
        State after = StateOf(editor);
        before.selectedSegment = after.selectedSegment = 0;  // the case chose its own selection
        EXPECT_TRUE(after == before);
        EXPECT_EQ(editor->ChannelMaxCurrent()->text(), QStringLiteral("100"));
        EXPECT_EQ(editor->TripPointValue()->text(), QStringLiteral("50"));
        EXPECT_EQ(editor->TripPointSlider()->value(), 50);
        EXPECT_EQ(editor->ChannelHysteresis()->text(), editor->data(1, QStringLiteral("Hysteresis")));
        EXPECT_EQ(editor->ChannelTurnOffPoint()->text(), editor->data(1, QStringLiteral("Turn Off Point")));
        EXPECT_TRUE(editor->ChannelNoSignalTopTrack()->isChecked());
        EXPECT_EQ(editor->ChannelLightColorSample()->palette().color(QPalette::Window),
                  QColor(255, 255, 255));
        EXPECT_EQ(second->BrightnessBox()->text(), QStringLiteral("20"));
        EXPECT_EQ(second->TimeBox()->text(), LumetTrackElement::FormatTime(0.5));
        EXPECT_EQ(second->width(), secondWidth);
    }
    prompts.OnShown({});
    history().SetFileLimits(QVIOWriter::kMaxBytes, QVIOWriter::kMaxLines);
    ExpectReopensEqual("full.lumet");
}

// A refused Cut leaves the clipboard as it was: a later Paste pastes what was copied before.
TEST_F(LumetLimitsTest, ARefusedCutLeavesTheClipboard) {
    lumettest::AppendSegments(editor, 1, false, {{50, 1}, {20, 0.5}, {80, 2}});
    ShowTab(0);
    Select(1, {1});
    editor->Clipboard_Copy();
    history().SetFileLimits(QVIOWriter::kMaxBytes, history().Length() + 1);
    Select(1, {2, 3});
    editor->Clipboard_Cut();
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{kTooLarge});
    EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{50, 1}, {20, 0.5}, {80, 2}}));

    history().SetFileLimits(QVIOWriter::kMaxBytes, QVIOWriter::kMaxLines);
    Select(1, {3});
    editor->Clipboard_Paste();
    EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{50, 1}, {20, 0.5}, {50, 1}, {80, 2}}));
    // With room, Cut takes the segments it removes.
    Select(1, {1, 2});
    editor->Clipboard_Cut();
    Select(1, {1});
    editor->Clipboard_Paste();
    EXPECT_EQ(SegmentsOf(Track(1)), (Segments{{50, 1}, {20, 0.5}, {50, 1}, {80, 2}}));
}

// A light dragged to a new place in a full document goes back to where the document keeps it, on
// the screen and in the document saved and opened again.
TEST_F(LumetLimitsTest, ARefusedLightDragPutsTheLightBack) {
    LumetSimulatorControl* view = editor->Simulator();
    ShowTab(kSimulatorTab);
    PersistentPicture* light = view->LightPicture(1);
    ASSERT_NE(light, nullptr);
    const QPoint place = light->pos();
    const QString kept = view->Changes(1, QStringLiteral("Sim Light Position"));
    history().SetFileLimits(QVIOWriter::kMaxBytes, history().Length() + 1);
    const auto drag = [light] {
        const auto send = [light](QEvent::Type type, QPoint at, Qt::MouseButton button,
                                  Qt::MouseButtons held) {
            QMouseEvent event(type, at, light->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(light, &event);
        };
        send(QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, {35, 26}, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton);
    };
    drag();
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{kTooLarge});
    EXPECT_EQ(light->pos(), place);
    EXPECT_EQ(view->Changes(1, QStringLiteral("Sim Light Position")), kept);
    EXPECT_EQ(history().Length(), 0);

    // With room again the same drag is kept.
    history().SetFileLimits(QVIOWriter::kMaxBytes, QVIOWriter::kMaxLines);
    prompts.Clear();
    drag();
    EXPECT_TRUE(prompts.MessageTexts().empty());
    EXPECT_NE(light->pos(), place);
    ExpectReopensEqual("dragged.lumet");
}

}  // namespace
