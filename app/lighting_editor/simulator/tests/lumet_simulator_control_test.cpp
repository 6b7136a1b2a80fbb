// The simulator view on the offscreen platform over the real libQVLib.so, hosted by a small editor
// stand-in: pixels are read back from the lights, changes go through the stand-in's history.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/core/persistent_picture.h"
#include "app/lighting_editor/simulator/tests/simulator_test_host.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "platform/clock/ms_clock.h"
#include "tools/testsupport/app_services.h"
#include "tools/testsupport/test_support.h"

namespace {

using simtest::TestHost;

// The five names that Changes and SetChanges answer to. AllSettings reads every one of them for
// every channel.
const QStringList kSettingNames = {"Sim Background Color", "Sim Background Image", "Sim Light Image",
                                   "Sim Light Position", "Sim Light Position [All]"};

// qRgb gives alpha 255, so its results compare equal with LightPixel's, which always carry alpha
// 255.
QRgb Rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

// Reads the light's own picture at (x, y). OR-ing 0xFF000000 sets the alpha byte, so the
// comparison ignores whatever alpha the stored pixel holds.
QRgb LightPixel(const TestHost& host, int32_t channel, int x, int y) {
    return host.view->LightPicture(channel)->Picture().pixel(x, y) | 0xFF000000u;
}

// sendEvent delivers the event at once, through any event filters on the widget. The global
// position is mapped from pos at the widget's current place, so after a light has moved, the same
// local point gives a new global point.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Every setting of every channel, to show that a text changed nothing.
QStringList AllSettings(TestHost& host) {
    // Channels 0 to 7 cover the background's channel 0, the six lights and one channel past the
    // last light.
    QStringList all;
    for (int32_t channel = 0; channel <= 7; ++channel) {
        for (const QString& name : kSettingNames) {
            all.append(host.data(channel, name));
        }
    }
    // The canvas colour and each light's geometry are kept as well, so a text that moved, resized
    // or recoloured anything without changing a setting's text is still caught.
    all.append(QString::number(host.view->BackColor()));
    for (int32_t k = 1; k <= 6; ++k) {
        const QRect g = host.view->LightPicture(k)->geometry();
        all.append(QString("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    }
    return all;
}

class SimulatorViewTest : public ::testing::Test {
  protected:
    // A fixed style, so the button palette colour that BackColor starts from and the layout
    // metrics do not depend on the platform's default style.
    static void SetUpTestSuite() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void SetUp() override {
        // Showing the host and processing events lets the pending show and resize events run, so
        // the canvas has its laid-out size before a test reads any position.
        host = std::make_unique<TestHost>();
        host->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The host goes first, and its view with it, while the services in app_ still exist.
        host.reset();
        // Menus left open close with their view.
        QApplication::processEvents();
    }

    LumetSimulator& Model() { return *host->view->data(); }
    PersistentPicture* Light(int32_t k) { return host->view->LightPicture(k); }
    QSize CanvasSize() { return host->view->Canvas()->size(); }

    // Channel k plays one segment at this brightness in its top track (every setting is 0, so the
    // top track plays), in this colour.
    void Play(int32_t k, int32_t brightness, int32_t colour) {
        Model().SetLightColor(k, colour);
        host->tracks->track(2 * k - 1)->AddTrack(1.0, brightness);
        Model().SetTime(k, 0);
    }

  private:
    // The manual clock and the scripted prompts the view uses. Declared before clock and prompts,
    // so it is built first and the references below bind to members that already exist; host comes
    // later still, so it is destroyed before these services.
    qvtest::AppServices app_{1000};

  protected:
    qvclock::ManualClock& clock = app_.clock;
    ScriptedPromptService& prompts = app_.prompts;
    std::unique_ptr<TestHost> host;
};

// The defaults lie about 150 pixels from the centre at 60-degree steps: 150 times cos 60 is 75,
// and 150 times sin 60 is about 129.9, kept as 130. A light's left edge is its offset plus (canvas
// width - 25) / 2, 25 being the default square's size. For a 400-wide canvas, light 1's left edge
// is 75 + 187 = 262.
TEST_F(SimulatorViewTest, DefaultsPutSixSquaresOnTheCircleAroundTheCanvasCentre) {
    EXPECT_EQ(host->view->Changes(0, "Sim Light Position [All]"),
              "75,130;-75,130;-150,0;-75,-130;75,-130;150,0");
    EXPECT_EQ(host->view->Changes(0, "Sim Background Image"), "");
    EXPECT_EQ(host->view->Changes(3, "Sim Light Image"), "");
    // The packing is red + 256 x green + 65536 x blue, the same one the colour texts are read
    // into.
    EXPECT_EQ(host->view->BackColor(), host->view->palette().color(QPalette::Button).red() +
                                           256 * host->view->palette().color(QPalette::Button).green() +
                                           65536 * host->view->palette().color(QPalette::Button).blue());

    const QSize canvas = CanvasSize();
    // At least 285 pixels of height would let the -130 and +130 offsets and the 25-pixel square
    // fit, so no light here is moved by the canvas bounds.
    ASSERT_GT(canvas.height(), 300);
    const int expected[6][2] = {{75, 130}, {-75, 130}, {-150, 0}, {-75, -130}, {75, -130}, {150, 0}};
    for (int32_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        PersistentPicture* light = Light(k);
        EXPECT_TRUE(light->isVisible());
        EXPECT_EQ(light->size(), QSize(25, 25));
        EXPECT_EQ(light->pos(), QPoint(expected[k - 1][0] + (canvas.width() - 25) / 2,
                                       expected[k - 1][1] + (canvas.height() - 25) / 2));
        EXPECT_EQ(light->toolTip(), QString("Channel %1").arg(k));
        // Dark at brightness 0.
        EXPECT_EQ(LightPixel(*host, k, 12, 12), Rgb(0, 0, 0));
    }
    // Element 0 is the hidden template, not a light.
    EXPECT_FALSE(Light(0)->isVisible());
}

// Each case is checked on its own channel. At 50, white gives 127 in the square (255 x 0.5 =
// 127.5, cut to 127) and 126 for a white picture pixel. 0x0000FF is pure red in the r + 256g +
// 65536b packing, so 40 gives red 102 (255 x 0.4).
TEST_F(SimulatorViewTest, ALightIsTintedByItsColourAndBrightness) {
    struct Case {
        int32_t brightness;
        int32_t colour;
        QRgb square;  // a light without a picture
        QRgb white;   // a white pixel of a light picture
    };
    const Case cases[] = {
        {50, 0xFFFFFF, Rgb(127, 127, 127), Rgb(126, 126, 126)},
        {100, 0xFFFFFF, Rgb(255, 255, 255), Rgb(255, 255, 255)},
        {40, 0x0000FF, Rgb(102, 0, 0), Rgb(101, 0, 0)},
        {0, 0xFFFFFF, Rgb(0, 0, 0), Rgb(0, 0, 0)},
    };
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString whiteText = LumetSimulatorControl::PictureText(white);
    int32_t k = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        Play(k, c.brightness, c.colour);
        // The square's opposite corners, (0, 0) and (24, 24) of its 25 x 25 pixels.
        EXPECT_EQ(LightPixel(*host, k, 0, 0), c.square);
        EXPECT_EQ(LightPixel(*host, k, 24, 24), c.square);
        // RecordText goes through the history, which applies the text through SetChanges. The
        // light then takes the picture's 10 x 10 size.
        host->RecordText(k, "Sim Light Image", whiteText);
        EXPECT_EQ(Light(k)->size(), QSize(10, 10));
        EXPECT_EQ(LightPixel(*host, k, 5, 5), c.white);
        ++k;
    }
}

// Background pixel (x, y) has the colour (x, y, 77), so each pixel read back from a light shows
// exactly which background pixel lay beneath it.
TEST_F(SimulatorViewTest, BlackPixelsOfALightPictureShowTheBackgroundBeneathOrTheCanvasColour) {
    QImage background(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < background.height(); ++y) {
        for (int x = 0; x < background.width(); ++x) {
            background.setPixel(x, y, qRgb(x, y, 77));
        }
    }
    host->RecordText(0, "Sim Background Image", LumetSimulatorControl::PictureText(background));
    host->RecordText(0, "Sim Background Color", "10,20,30");
    PersistentPicture* plane = host->view->PlanePicture();
    EXPECT_EQ(plane->size(), QSize(200, 100));
    // The plane is centred: its left edge is (canvas width - 200) / 2, and its top edge is (canvas
    // height - 100) / 2.
    EXPECT_EQ(plane->pos(), QPoint((CanvasSize().width() - 200) / 2, (CanvasSize().height() - 100) / 2));

    // Left half black, right half white.
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 10; ++x) {
            picture.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    Play(1, 100, 0xFFFFFF);
    Play(2, 100, 0xFFFFFF);
    host->RecordText(1, "Sim Light Image", LumetSimulatorControl::PictureText(picture));
    host->RecordText(2, "Sim Light Image", LumetSimulatorControl::PictureText(picture));
    // Light 1 over the background, light 2 at the top left corner of the canvas, outside it.
    host->RecordText(1, "Sim Light Position", "30,-20");
    host->RecordText(2, "Sim Light Position", "-5000,-5000");
    ASSERT_EQ(Light(2)->pos(), QPoint(0, 0));

    // Light 1's position relative to the plane. A black pixel at p then shows the background pixel
    // at offset + p, while light 2's black pixels show the canvas colour, as nothing lies beneath
    // them.
    const QPoint offset = Light(1)->pos() - plane->pos();
    for (const QPoint p : {QPoint(0, 0), QPoint(9, 19), QPoint(4, 7)}) {
        EXPECT_EQ(LightPixel(*host, 1, p.x(), p.y()), background.pixel(offset + p));
        EXPECT_EQ(LightPixel(*host, 2, p.x(), p.y()), Rgb(10, 20, 30));
    }
    // Column 15 is in the white half, at full white brightness.
    EXPECT_EQ(LightPixel(*host, 1, 15, 5), Rgb(255, 255, 255));

    // A new canvas colour shows from the light's next drawing on.
    host->RecordText(0, "Sim Background Color", "40,50,60");
    EXPECT_EQ(LightPixel(*host, 2, 0, 0), Rgb(10, 20, 30));
    host->RecordText(2, "Sim Light Position", "-5001,-5000");
    EXPECT_EQ(LightPixel(*host, 2, 0, 0), Rgb(40, 50, 60));
}

// The press is at local (5, 6). The first move to (15, 6) moves the light 10 right. The second
// move is at local (25, 26) on the moved light, which is global (35, 26) from the light's old
// place, 30 right and 20 down from the press.
TEST_F(SimulatorViewTest, DraggingALightRecordsOnePositionChangeThatUndoPutsBack) {
    PersistentPicture* light = Light(1);
    const QPoint start = light->pos();
    SendMouse(light, QEvent::MouseButtonPress, QPoint(5, 6), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(host->view->DragIndex(), 1);
    SendMouse(light, QEvent::MouseMove, QPoint(15, 6), Qt::NoButton, Qt::LeftButton);
    SendMouse(light, QEvent::MouseMove, QPoint(25, 26), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(light->pos(), start + QPoint(30, 20));
    // Nothing is recorded while the button is held.
    EXPECT_EQ(host->history.Length(), 0);
    SendMouse(light, QEvent::MouseButtonRelease, QPoint(5, 6), Qt::LeftButton, Qt::NoButton);

    EXPECT_EQ(host->view->DragIndex(), 0);
    ASSERT_EQ(host->history.Length(), 1);
    EXPECT_EQ(host->records.back()->PropertyName(), "Sim Light Position");
    EXPECT_EQ(host->records.back()->Channel(), 1);
    // The old text 75,130 plus the drag's (30, 20) gives 105,150.
    EXPECT_EQ(host->records.back()->OldValue(), "75,130");
    EXPECT_EQ(host->records.back()->NewValue(), "105,150");
    EXPECT_EQ(host->view->Changes(1, "Sim Light Position"), "105,150");
    EXPECT_EQ(light->pos(), start + QPoint(30, 20));

    // Undo brings back the old text through SetChanges, and SetLightPosition places and draws the
    // light there.
    host->history.Undo();
    EXPECT_EQ(host->view->Changes(1, "Sim Light Position"), "75,130");
    EXPECT_EQ(light->pos(), start);
    host->history.Redo();
    EXPECT_EQ(light->pos(), start + QPoint(30, 20));

    // A press and release without moving records nothing.
    SendMouse(light, QEvent::MouseButtonPress, QPoint(5, 6), Qt::LeftButton, Qt::LeftButton);
    SendMouse(light, QEvent::MouseButtonRelease, QPoint(5, 6), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(host->history.Length(), 1);
}

// Light 3 starts at -150,0. The far move is held at left 0 and top canvas height - 25. The
// recorded offset turns those edges back: x is 0 - (w - 25) / 2, and y is (h - 25) - (h - 25) / 2.
// For h = 400, y is 375 - 187 = 188.
TEST_F(SimulatorViewTest, ALightDraggedPastTheEdgeStopsThere) {
    PersistentPicture* light = Light(3);
    const QSize canvas = CanvasSize();
    SendMouse(light, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    SendMouse(light, QEvent::MouseMove, QPoint(-5000, 9000), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(light->pos(), QPoint(0, canvas.height() - 25));
    SendMouse(light, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(host->history.Length(), 1);
    EXPECT_EQ(host->records.back()->NewValue(), QString("%1,%2")
                                                    .arg(-(canvas.width() - 25) / 2)
                                                    .arg(canvas.height() - 25 - (canvas.height() - 25) / 2));
}

// For a picture 40 pixels wider than the canvas, the upper bound canvas width - picture width is
// -40, and it wins over the lower bound 0.
TEST_F(SimulatorViewTest, ALightLargerThanTheCanvasSitsAtTheNegativeBound) {
    QImage wide(CanvasSize().width() + 40, 10, QImage::Format_RGB32);
    wide.fill(Qt::white);
    host->RecordText(4, "Sim Light Image", LumetSimulatorControl::PictureText(wide));
    EXPECT_EQ(Light(4)->x(), -40);
}

// ReadWhole rounds through ToWhole, so 12.5 becomes 12 and -3.5 becomes -4. The [All] text with
// two parts moves lights 1 and 2 only and leaves lights 3 to 6 where they were.
TEST_F(SimulatorViewTest, PositionTextsRoundHalvesToEven) {
    host->RecordText(2, "Sim Light Position", "12.5,-3.5");
    EXPECT_EQ(host->view->LightX(2), 12);
    EXPECT_EQ(host->view->LightY(2), -4);
    host->RecordText(0, "Sim Light Position [All]", "1,2;3,4");
    EXPECT_EQ(host->view->Changes(0, "Sim Light Position [All]"), "1,2;3,4;-150,0;-75,-130;75,-130;150,0");
    // The widest offsets a document can hold are kept, and the light stays on the canvas.
    host->RecordText(5, "Sim Light Position", "2147483647,-2147483648");
    EXPECT_EQ(host->view->Changes(5, "Sim Light Position"), "2147483647,-2147483648");
    EXPECT_EQ(Light(5)->pos(), QPoint(CanvasSize().width() - 25, 0));
}

// Button k and a right press on light 7 - k open the menu for different channels, so MenuChannel
// changes at every step. A right press starts no drag.
TEST_F(SimulatorViewTest, LightButtonsAndRightPressesOpenTheirMenus) {
    for (int32_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        host->view->LightChannelButton(k)->click();
        EXPECT_EQ(host->view->MenuChannel(), k);
        EXPECT_TRUE(host->view->LightMenu()->isVisible());
        host->view->LightMenu()->hide();
        SendMouse(Light(7 - k), QEvent::MouseButtonPress, QPoint(2, 2), Qt::RightButton, Qt::RightButton);
        EXPECT_EQ(host->view->MenuChannel(), 7 - k);
        EXPECT_TRUE(host->view->LightMenu()->isVisible());
        EXPECT_EQ(host->view->DragIndex(), 0);
        host->view->LightMenu()->hide();
    }
    host->view->BackgroundOptionsButton()->click();
    EXPECT_EQ(host->view->MenuChannel(), 0);
    EXPECT_TRUE(host->view->CanvasMenu()->isVisible());
    host->view->CanvasMenu()->hide();
    // Opening light 2's menu first makes MenuChannel nonzero, so the canvas press must set it back
    // to 0.
    host->view->LightChannelButton(2)->click();
    host->view->LightMenu()->hide();
    SendMouse(host->view->Canvas(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(host->view->MenuChannel(), 0);
    EXPECT_TRUE(host->view->CanvasMenu()->isVisible());
    host->view->CanvasMenu()->hide();
}

// The check boxes set the model directly: slow motion gives a multiplier of 0.25, and turning it
// off gives 1.0. None of them makes a record.
TEST_F(SimulatorViewTest, CheckBoxesSwitchTheModelWithoutRecords) {
    host->view->SimulateHysteresisCheck()->click();
    host->view->SimulateLossOfSignalCheck()->click();
    host->view->SlowMotionCheck()->click();
    EXPECT_TRUE(Model().SimulateHysteresis());
    EXPECT_TRUE(Model().SimulateLossOfSignal());
    EXPECT_EQ(Model().MotionMultiplier(), 0.25);
    host->view->SlowMotionCheck()->click();
    host->view->SimulateLossOfSignalCheck()->click();
    EXPECT_FALSE(Model().SimulateLossOfSignal());
    EXPECT_EQ(Model().MotionMultiplier(), 1.0);
    EXPECT_EQ(host->history.Length(), 0);
}

// Track 1 plays 0.5 s at 20 and then 0.5 s at 80, and time 0.75 is in the second segment. The
// first tick after starting puts the time at 0 whatever the clock says, so the light shows 20
// percent white (255 x 0.2 = 51). Two 250 ms ticks then bring it to 0.5, the start of the second
// segment, at 80 percent (204).
TEST_F(SimulatorViewTest, TheTimerDrivesTheLightsAndRestartsTheTimesOnItsFirstTick) {
    Model().SetLightColor(1, 0xFFFFFF);
    LumetTrack* track = host->tracks->track(1);
    track->AddTrack(0.5, 20);
    track->AddTrack(0.5, 80);
    Model().SetTime(1, 0.75);
    ASSERT_EQ(Model().brightness(1), 80);

    host->view->SetAutoUpdate(true);
    EXPECT_TRUE(host->view->UpdateTimer()->isActive());
    EXPECT_EQ(host->view->UpdateTimer()->interval(), 25);
    clock.Advance(100);
    host->view->UpdateTimer_Timer();
    EXPECT_EQ(Model().time(1), 0.0);
    EXPECT_EQ(LightPixel(*host, 1, 3, 3), Rgb(51, 51, 51));
    for (int i = 0; i < 2; ++i) {
        clock.Advance(250);
        host->view->UpdateTimer_Timer();
    }
    EXPECT_EQ(Model().time(1), 0.5);
    EXPECT_EQ(LightPixel(*host, 1, 3, 3), Rgb(204, 204, 204));

    // Switching it on again while on changes nothing.
    host->view->SetAutoUpdate(true);
    clock.Advance(25);
    host->view->UpdateTimer_Timer();
    EXPECT_NEAR(Model().time(1), 0.525, 1e-9);
    host->view->SetAutoUpdate(false);
    EXPECT_FALSE(host->view->UpdateTimer()->isActive());
}

// Four tracks give two channels, two tracks per channel as in Play. The second Initialize builds
// the lights again, and the two lights take their own default places.
TEST_F(SimulatorViewTest, ASecondInitializeRebuildsTheLights) {
    host->tracks->SetTrackCount(4);
    Model().Initialize(host->tracks);
    EXPECT_EQ(Model().ChannelCount(), 2);
    EXPECT_NE(Light(2), nullptr);
    EXPECT_EQ(Light(3), nullptr);
    EXPECT_EQ(host->view->Changes(0, "Sim Light Position [All]"), "-150,0;150,0");
    // Settings of lights that no longer exist change nothing.
    host->RecordText(5, "Sim Light Position", "1,1");
    host->RecordText(5, "Sim Light Image",
                     LumetSimulatorControl::PictureText(QImage(3, 3, QImage::Format_RGB32)));
    EXPECT_EQ(host->view->Changes(5, "Sim Light Position"), "");

    // Twelve tracks give six channels again, with the six default places and the lights placed
    // from them.
    host->tracks->SetTrackCount(12);
    Model().Initialize(host->tracks);
    EXPECT_EQ(host->view->Changes(0, "Sim Light Position [All]"),
              "75,130;-75,130;-150,0;-75,-130;75,-130;150,0");
    EXPECT_EQ(Light(6)->pos(),
              QPoint(150 + (CanvasSize().width() - 25) / 2, (CanvasSize().height() - 25) / 2));
}

// ResetToDefaults makes no record. It empties the 40 x 40 picture, so the light is the 25 x 25
// square again, and it returns the light from 0,0 to its place on the circle.
TEST_F(SimulatorViewTest, ResetToDefaultsPutsMovedLightsBackOnTheirCircle) {
    host->RecordText(1, "Sim Light Position", "0,0");
    QImage big(40, 40, QImage::Format_RGB32);
    big.fill(Qt::white);
    host->RecordText(1, "Sim Light Image", LumetSimulatorControl::PictureText(big));
    host->view->ResetToDefaults();
    EXPECT_EQ(Light(1)->size(), QSize(25, 25));
    EXPECT_EQ(Light(1)->pos(),
              QPoint(75 + (CanvasSize().width() - 25) / 2, 130 + (CanvasSize().height() - 25) / 2));
    EXPECT_EQ(host->view->Changes(1, "Sim Light Image"), "");
}

// Pictures chosen through the file dialog.
class SimulatorPictureTest : public SimulatorViewTest {
  protected:
    QString Write(const QString& name, const QImage& image, const char* format) {
        const QString path = QString::fromStdString((dir.path() / name.toStdString()).string());
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QString WriteBytes(const QString& name, const QByteArray& bytes) {
        const QString path = QString::fromStdString((dir.path() / name.toStdString()).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The scripted answer is queued before the command runs, and nullopt stands for a cancelled
    // dialog. Clicking channel k's button opens the light menu and sets MenuChannel. The menu is
    // then hidden, and triggering the action changes the picture of that channel.
    void ChooseLightPicture(int32_t k, const std::optional<QString>& path) {
        prompts.AnswerFile(path ? std::optional<FileAnswer>(FileAnswer{*path, 1}) : std::nullopt);
        host->view->LightChannelButton(k)->click();
        host->view->LightMenu()->hide();
        host->view->LightChangePictureItem()->trigger();
    }

    qvtest::TempDir dir;
};

TEST_F(SimulatorPictureTest, AChosenPictureIsRecordedAsItsText) {
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    const QString path = Write("light.png", picture, "PNG");
    ChooseLightPicture(2, path);

    ASSERT_EQ(prompts.Shown().size(), 1u);
    const ShownPrompt& dialog = prompts.Shown()[0];
    EXPECT_EQ(dialog.kind, ShownPrompt::Kind::OpenFile);
    EXPECT_EQ(dialog.file.title, "Change Picture");
    EXPECT_EQ(dialog.file.filter,
              "All Picture Files|*.bmp;*.gif;*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|GIF Images (*.gif)|*.gif"
              "|JPEG Images (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*");
    // PNG keeps every pixel, so the recorded text equals PictureText of the picture in memory.
    ASSERT_EQ(host->history.Length(), 1);
    EXPECT_EQ(host->records.back()->Channel(), 2);
    EXPECT_EQ(host->records.back()->PropertyName(), "Sim Light Image");
    EXPECT_EQ(host->records.back()->NewValue(), LumetSimulatorControl::PictureText(picture));
    EXPECT_EQ(host->view->Changes(2, "Sim Light Image"), LumetSimulatorControl::PictureText(picture));
    EXPECT_EQ(Light(2)->size(), QSize(7, 5));

    // The same picture again records nothing; cancelling records nothing and asks nothing else.
    ChooseLightPicture(2, path);
    ChooseLightPicture(2, std::nullopt);
    EXPECT_EQ(host->history.Length(), 1);
    EXPECT_TRUE(prompts.MessageTexts().empty());

    // Undo brings the empty picture back.
    host->history.Undo();
    EXPECT_EQ(host->view->Changes(2, "Sim Light Image"), "");
    EXPECT_EQ(Light(2)->size(), QSize(25, 25));
}

TEST_F(SimulatorPictureTest, BitmapsGifsAndJpegsAreRead) {
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    // A 1 x 1 GIF of one red pixel (Qt writes no GIFs).
    const QByteArray gif = QByteArray::fromHex(
        "474946383961"          // GIF89a
        "01000100800000"        // 1 x 1, a global table of two colours
        "ff0000000000"          // red, black
        "2c000000000100010000"  // the image: 1 x 1 at 0, 0
        "02024401003b");        // LZW: clear, 0, end; trailer
    // JPEG does not keep every pixel, so only the sizes are compared for it.
    const QString paths[] = {Write("a.bmp", picture, "BMP"), WriteBytes("b.gif", gif),
                             Write("c.jpg", picture, "JPEG")};
    const QSize sizes[] = {QSize(4, 3), QSize(1, 1), QSize(4, 3)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        ChooseLightPicture(i + 1, paths[i]);
        ASSERT_EQ(host->history.Length(), i + 1);
        EXPECT_EQ(Light(i + 1)->size(), sizes[i]);
    }
    // records[1] is the GIF's record: its text is the one a single red pixel gives.
    EXPECT_EQ(host->records[1]->NewValue(), LumetSimulatorControl::PictureText([] {
                  QImage red(1, 1, QImage::Format_RGB32);
                  red.fill(qRgb(255, 0, 0));
                  return red;
              }()));
    EXPECT_TRUE(prompts.MessageTexts().empty());
}

TEST_F(SimulatorPictureTest, FilesThatAreNoUsablePictureAreRefusedWithoutARecord) {
    // A picture is set first, so the check that each refusal leaves the setting alone compares
    // with a nonempty text.
    host->RecordText(1, "Sim Light Image",
                     LumetSimulatorControl::PictureText(QImage(2, 2, QImage::Format_RGB32)));
    const QString before = host->view->Changes(1, "Sim Light Image");
    const int32_t length = host->history.Length();
    struct Case {
        QString path;
        QString message;
    };
    // 4096 is not below kPictureSizeLimit, so the size in the file's header refuses both PNGs
    // before any pixel is decoded. The missing file fails when the path is checked, and the text
    // file fails when it is read.
    const Case cases[] = {
        {WriteBytes("text.bmp", "This is no picture."), "Could not read the picture file."},
        {Write("wide.png", QImage(4096, 1, QImage::Format_RGB32), "PNG"),
         "The picture is 4096 x 1 pixels. The simulator takes pictures of 1 to 4095 pixels in each "
         "direction."},
        {Write("tall.png", QImage(1, 4096, QImage::Format_RGB32), "PNG"),
         "The picture is 1 x 4096 pixels. The simulator takes pictures of 1 to 4095 pixels in each "
         "direction."},
        {QString::fromStdString((dir.path() / "missing.png").string()), "Could not read the picture file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        prompts.Clear();
        ChooseLightPicture(1, c.path);
        ASSERT_EQ(prompts.MessageTexts(), std::vector<QString>{c.message});
        EXPECT_EQ(prompts.Shown().back().message.title, "Error");
        EXPECT_EQ(prompts.Shown().back().message.icon, PromptIcon::Critical);
        EXPECT_EQ(host->history.Length(), length);
        EXPECT_EQ(host->view->Changes(1, "Sim Light Image"), before);
    }
}

// stat follows links, so the link is judged by the pipe it points to. The pipe, the link,
// /dev/zero and the folder are all refused because none is a regular file, and the test expects
// the pipe never to be opened.
TEST_F(SimulatorPictureTest, APipeADeviceOrAFolderIsRefusedAtOnceWithoutBeingOpened) {
    namespace fs = std::filesystem;
    const fs::path pipe = dir.path() / "pipe.bmp";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path toPipe = dir.path() / "to-pipe.jpg";
    fs::create_symlink(pipe, toPipe);
    const fs::path folder = dir.path() / "folder.gif";
    fs::create_directory(folder);
    // A writer that does not wait finds the pipe open only while the program opens it to read; it then
    // lets that reader go with an end of file, so that a program that does open it does not wait for
    // ever, and counts it.
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread writer([&] {
        while (!done) {
            // Under POSIX, opening a FIFO to write without blocking fails while no reader has it
            // open, so opened counts only the times some reader had the pipe open.
            const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ++opened;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    struct Case {
        const char* name;
        fs::path path;
        bool background;
    };
    const Case cases[] = {
        {"a pipe as a light", pipe, false},  {"a pipe as the background", pipe, true},
        {"a link to a pipe", toPipe, false}, {"a character device", "/dev/zero", true},
        {"a folder", folder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        const QString path = QString::fromStdString(c.path.string());
        if (c.background) {
            prompts.AnswerFile(FileAnswer{path, 1});
            host->view->CanvasChangeBackgroundItem()->trigger();
        } else {
            ChooseLightPicture(1, path);
        }
        EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{"Could not read the picture file."});
        EXPECT_EQ(host->history.Length(), 0);
    }
    done = true;
    writer.join();
    EXPECT_EQ(opened, 0) << "the pipe was opened";
}

// The background's records use channel 0. ResetPicture records only when the present text is
// nonempty: the second background reset and the reset of light 4, which has no picture, add
// nothing.
TEST_F(SimulatorPictureTest, ResettingAPictureRecordsTheEmptyTextOnlyWhenThereIsOne) {
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    prompts.AnswerFile(FileAnswer{Write("bg.png", picture, "PNG"), 1});
    host->view->CanvasChangeBackgroundItem()->trigger();
    ASSERT_EQ(host->history.Length(), 1);
    EXPECT_EQ(host->records.back()->Channel(), 0);
    EXPECT_EQ(host->view->PlanePicture()->size(), QSize(3, 3));

    host->view->CanvasResetBackgroundItem()->trigger();
    ASSERT_EQ(host->history.Length(), 2);
    EXPECT_EQ(host->records.back()->NewValue(), "");
    EXPECT_EQ(host->view->Changes(0, "Sim Background Image"), "");
    host->view->CanvasResetBackgroundItem()->trigger();
    host->view->LightChannelButton(4)->click();
    host->view->LightMenu()->hide();
    host->view->LightResetPictureItem()->trigger();
    EXPECT_EQ(host->history.Length(), 2);
}

TEST_F(SimulatorPictureTest, TheCanvasColourIsRecordedWhenItChanges) {
    prompts.AnswerColor(QColor(255, 128, 0));
    host->view->CanvasSetBackgroundColorItem()->trigger();
    ASSERT_EQ(host->history.Length(), 1);
    EXPECT_EQ(prompts.Shown().back().color.title, "Set Background Color");
    EXPECT_EQ(host->records.back()->NewValue(), "255,128,0");
    // QColor(255, 128, 0) packs as 255 + 128 x 256 = 0x0080FF.
    EXPECT_EQ(host->view->BackColor(), 0x0080FF);
    EXPECT_EQ(host->view->Changes(0, "Sim Background Color"), "255,128,0");

    // Choosing the same colour again, and cancelling the dialog, both record nothing.
    prompts.AnswerColor(QColor(255, 128, 0));
    host->view->CanvasSetBackgroundColorItem()->trigger();
    prompts.AnswerColor(std::nullopt);
    host->view->CanvasSetBackgroundColorItem()->trigger();
    EXPECT_EQ(host->history.Length(), 1);
    host->history.Undo();
    EXPECT_NE(host->view->BackColor(), 0x0080FF);
}

TEST_F(SimulatorViewTest, MalformedSettingsTextsFromADocumentChangeNothing) {
    struct Case {
        int32_t channel;
        QString name;
        QString text;
    };
    // Each text is wrong in some way. The colour texts have too few or too many parts, a part out
    // of 0 to 255, or an empty text. The position texts have no light on the channel (0, 7, -1,
    // INT_MIN), the wrong number of parts, a number past 32 bits, or an empty text. The [All]
    // texts have more parts than six channels or a part that does not read. The image texts go to
    // channels without a light. The last two names differ from the known ones, and QString's ==
    // compares case.
    const Case cases[] = {
        {0, "Sim Background Color", "1,2"},
        {0, "Sim Background Color", "1,2,3,4"},
        {0, "Sim Background Color", "256,0,0"},
        {0, "Sim Background Color", "0,-1,0"},
        {0, "Sim Background Color", "0,0,1e400"},
        {0, "Sim Background Color", ""},
        {0, "Sim Light Position", "1,2"},
        {1, "Sim Light Position", "5"},
        {1, "Sim Light Position", "1,2,3"},
        {1, "Sim Light Position", "3000000000,0"},
        {1, "Sim Light Position", "0,-2147483649"},
        {1, "Sim Light Position", "1e999,0"},
        {1, "Sim Light Position", ""},
        {7, "Sim Light Position", "1,2"},
        {-1, "Sim Light Position", "1,2"},
        {INT_MIN, "Sim Light Position", "1,2"},
        {0, "Sim Light Position [All]", "1,1;2,2;3,3;4,4;5,5;6,6;7,7"},
        {0, "Sim Light Position [All]", "1,1;2"},
        {0, "Sim Light Position [All]", ";"},
        {0, "Sim Light Image", "AQABAAEA"},
        {7, "Sim Light Image", "AQABAAEB_wAA"},
        {INT_MAX, "Sim Light Image", ""},
        {0, "Sim Light Colour", "1,2,3"},
        {0, "Sim background color", "1,2,3"},
    };
    const QStringList before = AllSettings(*host);
    int32_t length = host->history.Length();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + " " + QString::number(c.channel) + " " + c.text).toStdString());
        host->RecordText(c.channel, c.name, c.text);
        // Every text still becomes a record; only its effect is nothing.
        EXPECT_EQ(host->history.Length(), ++length);
        EXPECT_EQ(AllSettings(*host), before);
    }
    // Undoing and redoing them changes nothing either.
    while (host->history.CanUndo()) {
        host->history.Undo(true);
    }
    EXPECT_EQ(AllSettings(*host), before);
}

TEST_F(SimulatorViewTest, ImageTextsThatDoNotReadGiveNoPicture) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString text = LumetSimulatorControl::PictureText(picture);
    // The damaged texts are the good text with its last three characters cut, characters foreign
    // to the text form, and a single character. Each round sets the good picture first, so the
    // damaged text replaces a real picture.
    for (const QString& damaged : {text.left(text.size() - 3), QString("!!!!!!!!!!!!"), QString("A")}) {
        host->RecordText(3, "Sim Light Image", text);
        host->RecordText(3, "Sim Light Image", damaged);
        EXPECT_EQ(host->view->Changes(3, "Sim Light Image"), "");
        EXPECT_EQ(Light(3)->size(), QSize(25, 25));
        host->RecordText(0, "Sim Background Image", damaged);
        EXPECT_EQ(host->view->PlanePicture()->size(), QSize(0, 0));
    }
}

TEST_F(SimulatorViewTest, CanvasHeightIsInTwips) {
    // 15 twips per pixel here.
    EXPECT_EQ(host->view->CanvasHeight(), CanvasSize().height() * 15);
    host->view->resize(500, 300);
    QApplication::processEvents();
    // The canvas fills the view's width and stops 8 pixels above the options frame. The frame ends
    // at the view's last pixel, (499, 299).
    EXPECT_EQ(CanvasSize(), QSize(500, host->view->OptionsFrame()->y() - 8));
    EXPECT_EQ(host->view->OptionsFrame()->geometry().bottomRight(), QPoint(499, 299));
    // The lights follow the canvas centre.
    EXPECT_EQ(Light(3)->pos(), QPoint(-150 + (500 - 25) / 2, (CanvasSize().height() - 25) / 2));
}

}  // namespace

namespace {

// Only the tracks are given to the view, and Initialize(history, host) is never called. The
// release's RecordChange then fails its assertion, which is shown through the prompt service. The
// drag has already ended, and the position setting is expected to stay as it was.
TEST(SimulatorViewWithoutHostTest, AChangeWithoutAHistoryFailsItsAssertionAndTheViewGoesOn) {
    ScriptedPromptService prompts;
    ScopedPromptService scopedPrompts(prompts);
    History history;
    LumetScrollableTracks tracks;
    tracks.Initialize(&history);
    tracks.SetTrackCount(2);
    LumetSimulatorControl view;
    view.setUpdatesEnabled(false);
    view.data()->Initialize(&tracks);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();

    PersistentPicture* light = view.LightPicture(1);
    SendMouse(light, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    SendMouse(light, QEvent::MouseMove, QPoint(11, 1), Qt::NoButton, Qt::LeftButton);
    SendMouse(light, QEvent::MouseButtonRelease, QPoint(11, 1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{"Assertion failed."});
    EXPECT_EQ(view.DragIndex(), 0);
    EXPECT_EQ(view.Changes(1, "Sim Light Position"), "150,0");
}

}  // namespace
