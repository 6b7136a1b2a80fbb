// The PWM editor's labels during a transfer, on a clock that moves with every sample: the drawing
// follows at most every 40 ms, and the labels end with the final texts.

#include <QLabel>
#include <QPushButton>

#include "app/pwm_editor/tests/editor_fixture.h"

namespace {

using namespace pwmtest;

// The clock readings at which a label was painted, with what it showed.
class PaintTimes : public QObject {
  public:
    PaintTimes(QLabel* label, qvclock::ManualClock& clock) : label_(label), clock_(clock) {
        label->installEventFilter(this);
    }
    std::vector<uint32_t> times;
    std::vector<QString> texts;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            times.push_back(clock_.Peek());
            texts.push_back(label_->text());
        }
        return false;
    }

  private:
    QLabel* label_;
    qvclock::ManualClock& clock_;
};

using TransferRepaints = EditorFixture;

TEST_F(TransferRepaints, LabelsAreRepaintedAtMostEvery40MsAndEndWithTheFinalTexts) {
    constexpr int kSamples = 1000;
    SeedProgram(0, MixedSamples(kSamples));
    // Every recorded sample takes 5 ms.
    QObject::connect(editor->ProgramHistory(0), &History::SaveStateChanged, [this] { clock.Advance(5); });
    PaintTimes info(editor->ProgramInfo(0), clock);
    PaintTimes progress(editor->ProgramProgress(0), clock);

    const uint32_t start = clock.Peek();
    Click(editor->DownloadButton(0));
    const uint32_t took = qvclock::Elapsed(start, clock.Peek());
    ASSERT_TRUE(Errors().empty());
    ASSERT_EQ(editor->Program(0).Length(), kSamples);
    EXPECT_EQ(editor->ProgramInfo(0)->text(), QStringLiteral("20.00 seconds"));
    EXPECT_EQ(editor->ProgramProgress(0)->text(), QString());

    // Each of the 1000 texts was shown, but drawn only every 40 ms or more; the last texts drawn are
    // the final ones.
    for (const PaintTimes* label : {&info, &progress}) {
        ASSERT_GE(label->times.size(), 2u);
        for (size_t i = 1; i + 1 < label->times.size(); ++i) {
            EXPECT_GE(qvclock::Elapsed(label->times[i - 1], label->times[i]), 40u) << "paint " << i;
        }
    }
    EXPECT_GE(took, static_cast<uint32_t>(kSamples * 5));
    EXPECT_LE(info.times.size(), took / 40 + 2);
    EXPECT_EQ(info.texts.back(), QStringLiteral("20.00 seconds"));
    EXPECT_EQ(progress.texts.back(), QString());
}

}  // namespace
