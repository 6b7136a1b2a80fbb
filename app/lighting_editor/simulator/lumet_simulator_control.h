#pragma once

// The lighting editor's simulator view: a canvas with a background picture and one light per
// channel, each light tinted with its channel's colour and brightness and blended into the background
// by the shared library's image functions; a 25 ms timer drives the model; the user drags lights,
// changes pictures, colours and the background, and switches slow motion, loss of signal and
// hysteresis.
//
// How a host (the lighting editor) connects:
//   1. Create the view; data() is its LumetSimulator. Call data()->Initialize(tracks) with the
//      editor's LumetScrollableTracks (the model's Ready builds the lights and resets to defaults),
//      then Initialize(history, host) with the editor's History and its LumetSimulatorHost.
//   2. Push each channel's hysteresis, no-signal track, light colour, turn-off and trip points and the
//      stick position into data(); switch SetAutoUpdate(true) while the view is shown.
//   3. Route every setting whose name begins with "Sim " to Changes (the editor's data Get) and
//      SetChanges (its data Let). The view never changes a setting itself: for every user change it
//      asks host->MakeTextChange(channel, name, text) for a record and records it into the history,
//      which applies it through the host's data Let and so SetChanges.
//   4. Call ResetToDefaults when the editor's settings go back to their defaults (no records).
//   5. Call Commit when the history asks for the edits in progress (History::CommittingEdits).
// The view raises no signals of its own; everything it changes goes through those records.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/core/top_level.h"
#include "app/history/history.h"
#include "app/lighting_editor/tracks/qv_rgb_value.h"

class LumetSimulator;
class PersistentPicture;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class UndoableChange;

// What the view needs of the editor that hosts it.
class LumetSimulatorHost {
  public:
    virtual ~LumetSimulatorHost() = default;
    // A new record that sets the setting `name` of `channel` to `text` through the host's data
    // property, taking the setting's present text as its old text. The view records it.
    virtual std::shared_ptr<UndoableChange> MakeTextChange(int32_t channel, const QString& name,
                                                           const QString& text) = 0;
};

class LumetSimulatorControl : public QWidget {
    Q_OBJECT
  public:
    // The model's timer period.
    static constexpr int kUpdateIntervalMs = 25;
    // Pictures must be smaller than this in both directions (the image text form's limit).
    static constexpr int kPictureSizeLimit = 4096;
    // A picture's text form as the shared library saves it (what the picture settings hold).
    static QString PictureText(QImage picture);

    explicit LumetSimulatorControl(QWidget* parent = nullptr);
    ~LumetSimulatorControl() override;

    bool AutoUpdate() const;
    // Starting the timer makes its first tick restart the model's times.
    void SetAutoUpdate(bool value);
    int32_t BackColor() const { return backColor_; }
    // The canvas colour; nothing is redrawn.
    void SetBackColor(int32_t colour);
    // In twips.
    int32_t CanvasHeight() const;

    // The simulator's document settings as text ("Sim Background Color", "Sim Background Image",
    // "Sim Light Image", "Sim Light Position", "Sim Light Position [All]"). Texts that do not parse,
    // and channels without a light, change nothing.
    QString Changes(int32_t channel, const QString& propertyName);
    void SetChanges(int32_t channel, const QString& propertyName, const QString& value);

    LumetSimulator* data() const { return mySimulator_; }
    History* historyObject() const { return historyObject_; }
    // Both must be given.
    void Initialize(History* h, LumetSimulatorHost* host);
    // Empty pictures, the button-face canvas colour and the lights on their circle, unrecorded.
    void ResetToDefaults();
    // Ends a light drag in progress as its release would, recording where the light is: before a
    // menu opens, and whenever the document is read, kept or replaced (see 5. above). The button
    // still held then moves the light no more, and its release records nothing.
    void Commit();

    // One tick of the update timer. A tick that fails (a failed assertion, no library) stops the timer.
    void UpdateTimer_Timer();

    // The parts, for the editor's layout and for tests.
    PersistentPicture* Canvas() const { return canvas_; }
    PersistentPicture* PlanePicture() const { return planePicture_; }
    // Element 0 is the hidden template; null for a light that does not exist.
    PersistentPicture* LightPicture(int32_t index) const;
    int32_t LightX(int32_t channel) const;
    int32_t LightY(int32_t channel) const;
    int32_t DragIndex() const { return dragIndex_; }
    int32_t MenuChannel() const { return menuChannel_; }
    QCheckBox* SimulateHysteresisCheck() const { return simulateHysteresisCheck_; }
    QCheckBox* SimulateLossOfSignalCheck() const { return simulateLossOfSignalCheck_; }
    QCheckBox* SlowMotionCheck() const { return slowMotionCheck_; }
    QPushButton* LightChannelButton(int32_t channel) const;
    QPushButton* BackgroundOptionsButton() const { return backgroundOptionsButton_; }
    QFrame* ChecksFrame() const { return checksFrame_; }
    QFrame* OptionsFrame() const { return optionsFrame_; }
    QTimer* UpdateTimer() const { return updateTimer_; }
    QMenu* CanvasMenu() const { return mnuCanvas_; }
    QMenu* LightMenu() const { return mnuLight_; }
    QAction* CanvasChangeBackgroundItem() const { return mnuCanvasChangeBackground_; }
    QAction* CanvasResetBackgroundItem() const { return mnuCanvasResetBackground_; }
    QAction* CanvasSetBackgroundColorItem() const { return mnuCanvasSetBackgroundColor_; }
    QAction* LightChangePictureItem() const { return mnuLightChangePicture_; }
    QAction* LightResetPictureItem() const { return mnuLightResetPicture_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();

    // Model events.
    void MySimulator_BrightnessChanged(int32_t channel);
    void MySimulator_Ready();

    // Positions: pixel offsets from the centred place to the picture's left/top and back.
    int32_t CanvasLeft(int32_t x, int32_t width) const;
    int32_t CanvasTop(int32_t y, int32_t height) const;
    int32_t PixelX(int32_t left, int32_t width) const;
    int32_t PixelY(int32_t top, int32_t height) const;
    // A left or top edge kept inside the canvas (for a picture larger than the canvas, the negative
    // upper bound wins).
    static int32_t LimitToCanvas(int64_t edge, int32_t extent, int32_t pictureExtent);

    bool LightExists(int32_t channel) const;
    void PlaceLight(int32_t channel);
    void CenterPlane();
    void DrawBackground();
    void DrawLight(int32_t channel);
    // The first steps of DrawLight: the light's picture, untinted, becomes the current image and the
    // light takes its size (or the colour square's). Gives the light's colour now.
    QVRgbValue SizeLight(int32_t channel);
    void DrawAllLights();
    void CreateLights(int32_t count);
    void Canvas_Resize();

    // Mouse handling of the lights and the canvas.
    bool LightMouseEvent(int32_t channel, QEvent* event);
    void EndDrag(int32_t channel);
    void ShowCanvasMenu();
    void ShowLightMenu(int32_t channel);

    // Settings (Changes) and the records that change them.
    QString LightName(int32_t channel) const;
    QString ImageSetting(const QString& cacheName);
    void SetImageSetting(const QString& cacheName, const QString& text);
    bool SetLightPosition(int32_t channel, const QString& value);
    void RecordChange(int32_t channel, const QString& name, const QString& text);
    void ChangePicture(const QString& name, int32_t channel);
    void ResetPicture(const QString& name, int32_t channel);
    void SetBackgroundColor();
    // The picture file's image text; false (after telling the user) when it cannot be used.
    bool ReadPictureFile(const QString& path, QString& text);

    LumetSimulator* mySimulator_;
    QPointer<History> historyObject_;
    LumetSimulatorHost* host_ = nullptr;
    int32_t backColor_ = 0;
    std::vector<int32_t> lightX_;  // index 0 unused
    std::vector<int32_t> lightY_;
    int32_t dragIndex_ = 0;
    TopLevel::Drag lightDrag_;
    int32_t dragX_ = 0;
    int32_t dragY_ = 0;
    int32_t menuChannel_ = 0;
    bool resetPending_ = false;
    bool ticking_ = false;
    // The text of each picture setting by its cache name, kept so that reading a setting encodes no
    // picture and shares the text of the record that set it rather than making another.
    struct PictureSetting {
        QString text;
        bool saved = false;  // text is what the library writes for the cached picture
    };
    std::map<QString, PictureSetting> pictures_;

    PersistentPicture* canvas_;
    PersistentPicture* planePicture_;
    std::vector<PersistentPicture*> lightPicture_;  // element 0: the template
    QFrame* checksFrame_;
    QCheckBox* simulateHysteresisCheck_;
    QCheckBox* simulateLossOfSignalCheck_;
    QCheckBox* slowMotionCheck_;
    QFrame* optionsFrame_;
    QLabel* channelLabel_;
    std::vector<QPushButton*> lightChannelButton_;  // captions "1" to "6"
    QLabel* backgroundLabel_;
    QPushButton* backgroundOptionsButton_;
    QTimer* updateTimer_;
    QMenu* mnuCanvas_;
    QAction* mnuCanvasChangeBackground_;
    QAction* mnuCanvasResetBackground_;
    QAction* mnuCanvasSetBackgroundColor_;
    QMenu* mnuLight_;
    QAction* mnuLightChangePicture_;
    QAction* mnuLightResetPicture_;
};
