/*
 * Tests RepaintThrottle against a manual clock placed near its wrap. A label whose change is
 * reported through Changed is painted at once if the interval has passed; otherwise it waits for a
 * later change or for Flush. PaintedTexts filters paint events to record what each label showed
 * when it was painted.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "app/core/repaint_throttle.h"
#include "platform/clock/ms_clock.h"

namespace {

// Records what the label showed at each paint.
class PaintedTexts : public QObject {
  public:
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    std::vector<QString> texts;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            texts.push_back(label_->text());
        }
        return false;
    }

  private:
    QLabel* label_;
};

class RepaintThrottleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(200, 100);
        first = new QLabel(&window);
        second = new QLabel(&window);
        second->move(0, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Shows text on the label as a busy loop does, at the clock reading ms.
    void Show(QLabel* label, const QString& text, uint32_t ms) {
        clock.Set(ms);
        label->setText(text);
        throttle.Changed(label);
    }

    // Starting 16 ms before the wrap puts start + 40 past it, so the interval test must use
    // wrapping differences.
    qvclock::ManualClock clock{0xFFFFFFF0u};  // the wrap falls inside the test
    qvclock::ScopedClock useClock{clock};
    QWidget window;
    QLabel* first = nullptr;
    QLabel* second = nullptr;
    RepaintThrottle throttle;
};

TEST_F(RepaintThrottleTest, RepaintsAtMostOnceAnIntervalAndFlushesTheLastText) {
    PaintedTexts painted(first);
    const uint32_t start = 0xFFFFFFF0u;
    Show(first, "0%", start);  // the first change at once
    Show(first, "1%", start + 10);
    // At 39 ms the interval has not passed, so "1%" and "2%" wait unpainted. At 40 ms "3%" is
    // painted, and the skipped texts are never shown.
    Show(first, "2%", start + 39);
    EXPECT_EQ(painted.texts, std::vector<QString>{"0%"});
    Show(first, "3%", start + 40);  // across the clock's wrap
    EXPECT_EQ(painted.texts, (std::vector<QString>{"0%", "3%"}));
    Show(first, "4%", start + 50);
    Show(first, "", start + 60);
    throttle.Flush();
    EXPECT_EQ(painted.texts, (std::vector<QString>{"0%", "3%", ""}));
    throttle.Flush();  // nothing waits any more
    EXPECT_EQ(painted.texts.size(), 3u);
}

TEST_F(RepaintThrottleTest, AWaitingWidgetIsRepaintedWithTheNextOneAndMayGoMeanwhile) {
    PaintedTexts paintedFirst(first);
    PaintedTexts paintedSecond(second);
    Show(first, "a", 100);
    Show(second, "b", 110);
    EXPECT_TRUE(paintedSecond.texts.empty());
    // The second label, waiting since 110, is painted together with the first when the first's
    // change at 140 passes the interval.
    Show(first, "c", 140);
    EXPECT_EQ(paintedFirst.texts, (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(paintedSecond.texts, std::vector<QString>{"b"});

    Show(second, "d", 150);
    // The waiting label is deleted before Flush, and the flush then paints the first label no
    // further.
    delete second;
    throttle.Flush();
    EXPECT_EQ(paintedFirst.texts.size(), 2u);
}

}  // namespace
