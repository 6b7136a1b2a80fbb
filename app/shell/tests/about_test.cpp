/*
 * Tests the about box and the hyperlink control on real widgets, moving the system pointer for
 * real. The about box test checks texts taken from the branding constants, and a layout that it
 * recomputes in twips from the logo's size, dividing by 15 to get pixels. The Hyperlink fixture
 * shows a 400×100 window with a link at (20,20) and parks the pointer in the window's far corner.
 * The tests then move the pointer over the label or away and call UpdateHighlight, and check the
 * colour, cursor and timer state that result. Clicks are caught by a UrlRecorder, which lists the
 * addresses passed to it.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cmath>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/picture_box.h"
#include "app/shell/about_form.h"
#include "app/shell/hyperlink_control.h"
#include "app/shell/tests/test_editors.h"
#include "tools/testsupport/test_support.h"

namespace {

// The colour the label draws its text in; the tests compare it with the control's kNormal, kHover
// and kPressedHover constants.
QColor TextColor(const HyperlinkControl& link) {
    return link.Label()->palette().color(QPalette::WindowText);
}

TEST(AboutBox, ShowsTheEditionsLogoWordAndAddressLaidOutUnderTheLogo) {
    AboutForm about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About ") + Branding::ProductName);
    EXPECT_FALSE(about.windowIcon().isNull());
    EXPECT_EQ(about.Label1()->text(), Branding::ProductName);
    EXPECT_EQ(about.HyperlinkControl1()->Caption(), Branding::BrandURL);
    EXPECT_FALSE(about.Label2()->isVisible());
    EXPECT_FALSE(about.Label3()->isVisible());
    EXPECT_EQ(about.btnOK()->text(), QStringLiteral("OK"));

    // In twips: the word stands at the logo's height + 345, the link 480 below it, the box ends 375
    // below that; the box is the logo's width plus its margin on both sides.
    const QPixmap logo = BrandingForm::Get().LogoPicture();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(about.Logo()->size(), logo.size());
    // The logo's x offset is taken as the box's margin; it sets the box's width and the OK
    // button's right edge.
    const int margin = about.Logo()->x();
    // Worked example: a 100-pixel-high logo puts the word at (1500+345)/15 = 123, the link at
    // 2325/15 = 155 and the box's bottom at 2700/15 = 180, each rounded to the nearest pixel.
    const double word = std::nearbyint((logo.height() * 15 + 345) / 15.0);
    EXPECT_EQ(about.Label1()->y(), static_cast<int>(word));
    EXPECT_EQ(about.HyperlinkControl1()->y(),
              static_cast<int>(std::nearbyint((logo.height() * 15 + 345 + 480) / 15.0)));
    EXPECT_EQ(about.size(),
              QSize(logo.width() + 2 * margin,
                    static_cast<int>(std::nearbyint((logo.height() * 15 + 345 + 480 + 375) / 15.0))));
    const QRect ok = about.btnOK()->geometry();
    // QRect::right() is inclusive, so a button at x 300 that is 75 wide has right() 374; the +1
    // gives its true edge.
    EXPECT_EQ(ok.right() + 1, about.width() - margin);
    EXPECT_EQ(ok.bottom(), about.HyperlinkControl1()->geometry().bottom());
    // The address and the button do not overlap.
    EXPECT_LT(about.HyperlinkControl1()->geometry().right(), ok.left());

    QTest::mouseClick(about.btnOK(), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

class Hyperlink : public ::testing::Test {
  protected:
    // The pointer is real and shared across tests, so each test starts with it moved away from the
    // label.
    Hyperlink() {
        window.resize(400, 100);
        link = new HyperlinkControl(&window);
        link->move(20, 20);
        window.show();
        Outside();
    }
    // (2,2) lies inside the label; setPos takes screen coordinates, hence the mapToGlobal.
    void Over() { QCursor::setPos(link->Label()->mapToGlobal(QPoint(2, 2))); }
    void Outside() { QCursor::setPos(window.mapToGlobal(QPoint(390, 90))); }

    QWidget window;
    HyperlinkControl* link;
};

TEST_F(Hyperlink, HoverPressAndLeaveChangeColourAndPointer) {
    EXPECT_EQ(link->Caption(), Branding::BrandURL);
    EXPECT_EQ(link->HighlightTimerHack()->interval(), 50);
    // Calls UpdateHighlight directly, so the result does not depend on when the 50 ms timer fires;
    // the timer stays idle while the pointer is away.
    link->UpdateHighlight();
    EXPECT_EQ(TextColor(*link), HyperlinkControl::kNormal);
    EXPECT_FALSE(link->HighlightTimerHack()->isActive());

    Over();
    QTest::mouseMove(link->Label(), QPoint(2, 2));
    link->UpdateHighlight();
    EXPECT_EQ(TextColor(*link), HyperlinkControl::kHover);
    EXPECT_EQ(link->Label()->cursor().shape(), Qt::PointingHandCursor);
    // The timer runs only while the link is highlighted, so it can notice the pointer leaving.
    EXPECT_TRUE(link->HighlightTimerHack()->isActive());

    QTest::mousePress(link->Label(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(link->Pressed());
    EXPECT_EQ(TextColor(*link), HyperlinkControl::kPressedHover);
    // Released elsewhere: no click, the link goes back to normal once the pointer has left.
    Outside();
    // The release lands at (-50,-50) in label coordinates, off the control, so Pressed clears
    // without a click.
    QTest::mouseRelease(link->Label(), Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_FALSE(link->Pressed());

    Over();
    link->UpdateHighlight();
    Outside();
    // The timer notices that the pointer left, without any mouse move over the control.
    EXPECT_TRUE(QTest::qWaitFor([&] { return TextColor(*link) == HyperlinkControl::kNormal; }, 60000));
    EXPECT_EQ(link->Label()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(link->HighlightTimerHack()->isActive());
}

TEST_F(Hyperlink, WithoutAHandPointerTheArrowIsShownOverTheLink) {
    // The environment value lasts for this test only; under it the control shows the arrow instead
    // of the hand.
    qvtest::ScopedEnv oldSystem("QV_OS_VERSION", "9x-4.0");
    Over();
    link->UpdateHighlight();
    EXPECT_EQ(TextColor(*link), HyperlinkControl::kHover);
    EXPECT_EQ(link->Label()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Hyperlink, ClickOpensOnlyWebAddresses) {
    frametest::UrlRecorder desktop(
        {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("mailto")});
    const char* captions[] = {"https://example.org/a", "http://example.org/b", "file:///etc/passwd",
                              "mailto:someone@example.org", "not an address"};
    for (const char* caption : captions) {
        link->SetCaption(QString::fromUtf8(caption));
        QTest::mouseClick(link->Label(), Qt::LeftButton, {}, QPoint(2, 2));
    }
    EXPECT_EQ(desktop.opened, (std::vector<QString>{QStringLiteral("https://example.org/a"),
                                                    QStringLiteral("http://example.org/b")}));
}

TEST(AboutBox, LogoOpensTheBrandsAddress) {
    frametest::UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("https")});
    AboutForm about;
    about.show();
    QTest::mouseClick(about.Logo(), Qt::LeftButton);
    EXPECT_EQ(desktop.opened, std::vector<QString>{Branding::BrandURL});
}

TEST_F(Hyperlink, PropertiesHoldColourValueAndCaption) {
    // BackColor packs red + 256·green + 65536·blue: a face of (240,240,240) gives 240 + 61440 +
    // 15728640 = 15790320, and 0x123456 unpacks to red 0x56, green 0x34, blue 0x12.
    EXPECT_EQ(link->BackColor(), [&] {
        const QColor face = QWidget().palette().color(QPalette::Button);
        return face.red() + 256 * face.green() + 65536 * face.blue();
    }());
    link->SetBackColor(0x123456);
    EXPECT_EQ(link->BackColor(), 0x123456);
    EXPECT_EQ(link->palette().color(QPalette::Window), QColor(0x56, 0x34, 0x12));
    link->SetCaption(QStringLiteral("https://example.org/a/much/longer/address"));
    EXPECT_EQ(link->Label()->text(), QStringLiteral("https://example.org/a/much/longer/address"));
    // After a caption change the control's size equals its label's size.
    EXPECT_EQ(link->size(), link->Label()->size());
}

}  // namespace
