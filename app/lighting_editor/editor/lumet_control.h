#pragma once

// The lighting editor: six channels of the lighting controller, each with a top and a bottom track
// of brightness/time segments and six settings, edited on the tabs "Channel 1" to "Channel 6", shown
// together on "All Channels" and played on "Simulator".
//
// Every change is an undo record handed to the editor's History, which applies it by calling back
// into the editor (data Let, or the tracks): the editor never changes a setting or a segment in
// answer to the user directly. The document is that history; opening one resets the settings to
// their defaults and replays the records.
//
// Lengths of the layout are twips; Geometry gives each arranged control's box as the layout computed
// it, and the widget sits on the nearest pixels.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/core/top_level.h"
#include "app/lighting_editor/programmer/lumet_programmer.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/link/editor_control.h"

class History;
class LumetDeviceCommands;
class LumetScrollableTracks;
class LumetTrack;
class LumetTrackElement;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class UndoableChange;

class LumetControl : public EditorControl, public LumetSimulatorHost {
    Q_OBJECT
  public:
    static constexpr int32_t kChannelCount = 6;
    // The controller's capacity in blocks; the label turns red beyond it.
    static constexpr int32_t kBlockCapacity = LumetProgrammer::kMaxBlocks;

    using ChannelValues = std::array<int32_t, kChannelCount>;  // element c - 1 for channel c

    explicit LumetControl(QWidget* parent = nullptr);
    ~LumetControl() override;

    // The editor contract.
    void UpdateReadyState(bool ready) override { (void)ready; }
    void ProcessPacket(QVPacket& packet) override;
    bool SetInterfaceChanger(QVInterfaceChanger* changer) override;
    History* historyObject() override { return history_; }
    Messenger* Clipboard_Messenger() override;
    bool SetDebugger(QVDebugger* debugger) override;
    bool HasClipboard() const override { return true; }
    bool Clipboard_CanCut() override { return canCopy; }
    bool Clipboard_CanCopy() override { return canCopy; }
    bool Clipboard_CanPaste() override;
    bool Clipboard_CanDelete() override { return canCopy; }
    void Clipboard_Cut() override;
    void Clipboard_Copy() override;
    void Clipboard_Paste() override { Clipboard_Paste(-1, -1); }
    void Clipboard_Delete() override;
    // Pastes before segment element of track; -1 takes the selected track or segment.
    void Clipboard_Paste(int32_t track, int32_t element);

    // The data model.
    int32_t ChannelCount() const { return kChannelCount; }
    // 1 to 6 on a channel tab, 0 on "All Channels" and "Simulator": of the tab the editor shows,
    // which during a change of tab is still the tab being left.
    int32_t ActiveChannel() const;
    int32_t SelectedChannel() const;
    bool SelectedOnState() const;
    // The channel's top track (isOn false) or bottom track.
    LumetTrack* Channel(int32_t channelID, bool isOn) const;
    // The settings as text: "Max Current", "Turn Off Point", "Trip Point", "Hysteresis" (decimal),
    // "Light Color" (hexadecimal), "No Signal" ("Top" or "Bottom"); names beginning with "Sim " are the
    // simulator's. A setting of a channel outside 1 to 6 reads empty and changes nothing.
    QString data(int32_t channel, const QString& name) const;
    void setData(int32_t channel, const QString& name, const QString& value);
    void FocusOn(int32_t channelID, bool isOn, int32_t elementID);
    // The record of a setting change, the editor's own and those the simulator view records.
    std::shared_ptr<UndoableChange> MakeTextChange(int32_t channel, const QString& name,
                                                   const QString& text) override;

    // The refresh routines.
    void Update();
    void UpdateFrames();
    void UpdateLightColor();
    void UpdateMaxCurrent();
    void UpdateNoSignal();
    void UpdateHysteresis();
    void UpdateTurnOffPoint();
    void UpdateTripPoint();
    void UpdateTrackVisibility();
    void UpdateBlockCount();

    // The segment commands ("Add" is AddSegment(true), "Insert" AddSegment(false)). These, the
    // clipboard commands and Program first record the edit in progress (History::CommitEdits).
    void AddSegment(bool after);
    void DeleteSelectedSegments();

    // The settings arrays, as the programmer takes them.
    ChannelValues& tripPoints() { return tripPoints_; }
    ChannelValues& hysteresisValues() { return hysteresisValues_; }
    ChannelValues& maxCurrents() { return maxCurrents_; }
    ChannelValues& noSignalTracks() { return noSignalTracks_; }
    ChannelValues& turnOffPoints() { return turnOffPoints_; }
    const ChannelValues& lightColors() const { return lightColors_; }
    int32_t stickPosition() const { return stickPosition_; }
    bool advancedShown() const { return advancedShown_; }
    bool simulatorShown() const { return simulatorShown_; }

    // The controls.
    QTabBar* TabStrip1() const { return tabStrip_; }
    QFrame* MainFrame() const { return mainFrame_; }
    QFrame* ControlFrame() const { return controlFrame_; }
    QPushButton* AddButton() const { return addButton_; }
    QPushButton* InsertButton() const { return insertButton_; }
    QPushButton* DeleteButton() const { return deleteButton_; }
    QPushButton* ZoomInButton() const { return zoomInButton_; }
    QPushButton* ZoomOutButton() const { return zoomOutButton_; }
    QPushButton* ZoomToFitButton() const { return zoomToFitButton_; }
    QPushButton* ProgramButton() const { return programButton_; }
    QPushButton* DebugButton() const { return debugButton_; }
    QPushButton* DebugDisconnectButton() const { return debugDisconnectButton_; }
    QLabel* BlockCountLabel() const { return blockCountLabel_; }
    LumetScrollableTracks* Tracks() const { return tracks_; }
    LumetSimulatorControl* Simulator() const { return simulator_; }
    QFrame* TripPointFrame() const { return tripPointFrame_; }
    QLabel* TripPointLabel() const { return tripPointLabel_; }
    QSlider* TripPointSlider() const { return tripPointSlider_; }
    QLineEdit* TripPointValue() const { return tripPointValue_; }
    QFrame* OptionsFrame() const { return optionsFrame_; }
    QFrame* ChannelLightColorSample() const { return lightColorSample_; }
    QPushButton* ChangeLightColorButton() const { return changeLightColorButton_; }
    QLineEdit* ChannelMaxCurrent() const { return maxCurrent_; }
    QLabel* ChannelMaxCurrentLabel1() const { return maxCurrentLabel1_; }
    QLabel* ChannelMaxCurrentLabel2() const { return maxCurrentLabel2_; }
    QFrame* AdvancedOptionsFrame() const { return advancedOptionsFrame_; }
    QRadioButton* ChannelNoSignalTopTrack() const { return noSignalTop_; }
    QRadioButton* ChannelNoSignalBottomTrack() const { return noSignalBottom_; }
    QLineEdit* ChannelHysteresis() const { return hysteresis_; }
    QLineEdit* ChannelTurnOffPoint() const { return turnOffPoint_; }
    QPushButton* AdvancedButton() const { return advancedButton_; }
    LumetDeviceCommands* DeviceCommands() const { return commands_; }
    // The box the layout gave a control, in twips inside its container.
    QRectF Geometry(const QWidget* control) const;

    // The designed size: the main frame's 11175 x 5655 twips inside the tab strip's margins. The
    // editor suggests no client size, so the window opens at this size to show it whole.
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    struct Box {
        double x = 0, y = 0, w = 0, h = 0;
    };

    void BuildControls();
    // The buttons and labels whose captions must fit: the form takes one font size for all of them.
    std::vector<QWidget*> captioned_;
    QPushButton* MakeButton(QWidget* container, const QString& name, const QString& caption, double x,
                            double y, double w, double h);
    // Moves a control to a box in twips (sizes below 0 become 0).
    void Place(QWidget* control, Box box);
    Box& BoxOf(QWidget* control);
    double WidthOf(QWidget* control) { return BoxOf(control).w; }

    void ResetChannelSettings();
    void ResetSimulator();
    void PushSettingsToSimulator();
    void RecordText(int32_t channel, const QString& name, const QString& value);

    void TabStrip1_Click();
    // Shows the channel of the tab strip's current tab.
    void ShowCurrentTab();
    void ArrangeControls();
    // Zoom to Fit for a document just opened, at once or when the editor is first shown after.
    void FitOpenedDocument();
    void AdvancedButton_Click();
    void ProgramButton_Click();
    void DebugButton_Click();
    void DebugDisconnectButton_Click();
    void History_FilteringRequested(UndoableChange* o, bool undoing, bool& cancel);
    void SelectTab(int index);

    void UpdateSelectionState();
    void NotifyClipboardChanged();
    bool HasSelectedSegment() const;
    // Records the removal of the selected segments, read into brightness and times; true when the
    // history took it.
    bool RecordDeletion(std::vector<int32_t>& brightness, std::vector<double>& times);
    void RecordBrightness(int32_t trackIndex, int32_t elementIndex, int32_t brightness);
    void RecordTime(int32_t trackIndex, int32_t elementIndex, double time);
    void RecordSegmentEdit(LumetTrackElement* segment, std::shared_ptr<UndoableChange> record);
    // Whether count more segments keep the tracks within the segment limit. When not, the user is
    // told why. (The history itself refuses a record the document file could not hold.)
    bool RoomForSegments(int64_t count);

    // The on-screen setting editors. A control is validated when the focus leaves it, and the one
    // holding the focus when the history asks for the edits in progress; a light drag in the
    // simulator ends then too. Validation records only what the user changed, for the channel it was
    // changed on (see editedOn_).
    void ValidateSetting(const QObject* control);
    void CommitPendingEdit();
    // Ends the slider's drag, if one is in progress, as its release does.
    void EndSliderDrag();
    void ValidateNumberBox(int32_t channel, QLineEdit* box, const QString& name, double low, double high,
                           const ChannelValues& stored);
    void TripPointValue_Change();
    void TripPointValue_Validate(int32_t channel);
    void TripPointSlider_Scroll();
    void TripPointSlider_Validate(int32_t channel);
    void NoSignal_Validate(int32_t channel);
    void ChangeLightColorButton_Click();
    // The program's refills of the setting controls: what they show is no edit of the user's.
    void SetSliderValue(int value);
    void SetText(QLineEdit* box, const QString& text);
    // A setting control changed, by the user unless the editor is refilling it.
    void MarkEdited(const QObject* control);
    // The channel the user changed the control on, 0 when the control holds no edit of the user's;
    // the edit is taken, so the control records it once.
    int32_t TakeEdit(const QObject* control);
    // The control an edit is kept under: either No Signal button is the top one.
    const QObject* EditKey(const QObject* control) const;

    ChannelValues noSignalTracks_{};
    ChannelValues hysteresisValues_{};
    ChannelValues lightColors_{};
    ChannelValues maxCurrents_{};
    ChannelValues turnOffPoints_{};
    ChannelValues tripPoints_{};
    int32_t stickPosition_ = 50;
    bool advancedShown_ = false;
    bool simulatorShown_ = false;
    // The tab whose channel the setting boxes show. It follows the tab strip once the edit in
    // progress has been recorded for the channel being left.
    int shownTab_ = 0;

    bool canCopy = false;
    bool clipboardFull = false;
    std::vector<int32_t> clipboardBrightness;
    std::vector<double> clipboardTimes;
    Messenger* clipboardMessenger = nullptr;

    QPointer<QVInterfaceChanger> interfaceChanger;
    // Programming, the EEPROM dump and the packets the link passes on.
    LumetDeviceCommands* commands_ = nullptr;

    // The editor is putting a value into a setting control (SetText, SetSliderValue, UpdateNoSignal).
    bool refilling_ = false;
    // The setting controls whose value the user changed, each with the channel shown then; the
    // No Signal buttons are one control, under the top one. A control the program hid, disabled or
    // refilled without the user changing it holds none, so its focus leaving records nothing.
    std::map<const QObject*, int32_t> editedOn_;
    std::map<const QWidget*, Box> boxes_;
    bool fitWhenShown_ = false;

    History* history_ = nullptr;
    QTabBar* tabStrip_ = nullptr;
    QFrame* mainFrame_ = nullptr;
    QFrame* controlFrame_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* insertButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* zoomInButton_ = nullptr;
    QPushButton* zoomOutButton_ = nullptr;
    QPushButton* zoomToFitButton_ = nullptr;
    QPushButton* programButton_ = nullptr;
    QPushButton* debugButton_ = nullptr;
    QPushButton* debugDisconnectButton_ = nullptr;
    QLabel* blockCountLabel_ = nullptr;
    LumetScrollableTracks* tracks_ = nullptr;
    LumetSimulatorControl* simulator_ = nullptr;
    QFrame* tripPointFrame_ = nullptr;
    QLabel* tripPointLabel_ = nullptr;
    QSlider* tripPointSlider_ = nullptr;
    // The slider's handle held by the mouse.
    TopLevel::Drag sliderDrag_;
    QLineEdit* tripPointValue_ = nullptr;
    QLabel* tripPointPercentLabel_ = nullptr;
    QFrame* optionsFrame_ = nullptr;
    QFrame* lightColorSample_ = nullptr;
    QPushButton* changeLightColorButton_ = nullptr;
    QLabel* maxCurrentLabel1_ = nullptr;
    QLineEdit* maxCurrent_ = nullptr;
    QLabel* maxCurrentLabel2_ = nullptr;
    QFrame* advancedOptionsFrame_ = nullptr;
    QRadioButton* noSignalTop_ = nullptr;
    QRadioButton* noSignalBottom_ = nullptr;
    QLineEdit* hysteresis_ = nullptr;
    QLineEdit* turnOffPoint_ = nullptr;
    QPushButton* advancedButton_ = nullptr;
};
