#pragma once

// The editor of the Wyndle: two programs of PWM samples (one byte a sample, 50 samples a second),
// each kept as the undo history of its own History, loaded from and saved to program files, and
// downloaded from and uploaded to the controller; plus the controller's receiver number through the
// host's Options menu. The device commands themselves are WyndleDeviceCommands'; this control shows
// what they bring.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <vector>

#include "app/core/repaint_throttle.h"
#include "app/link/editor_control.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_interface.h"
#include "app/pwm_editor/wyndle_device_commands.h"

class QGroupBox;
class QLabel;
class QPushButton;
class WyndleControllerConfiguration;

class WyndleControl : public EditorControl {
    Q_OBJECT
  public:
    explicit WyndleControl(QWidget* parent = nullptr);
    ~WyndleControl() override;

    // The EditorControl members this editor offers.
    MenuList* OptionsMenu() override { return optionsMenu; }
    bool GetSuggestedClientSize(int& width, int& height) override;
    void ProcessPacket(QVPacket& packet) override;
    // The buttons stay enabled whatever the link's state.
    void UpdateReadyState(bool ready) override { (void)ready; }
    bool SetInterfaceChanger(QVInterfaceChanger* changer) override;

    // Appends value to the current program, or removes its last sample (the undo record's Redo and
    // Undo). value must be 0..255.
    void AddBlock(int32_t value);
    void RemoveBlock();

    // Writes the receiver number (0-based) to the controller; true when the controller acknowledged
    // it. The configuration dialog calls it.
    bool WriteOptions(int32_t receiverNumber);

    // The programs and the child controls, element i for program i (shown as "Program i+1").
    const QVBuffer& Program(int i) const { return programs.at(i); }
    History* ProgramHistory(int i) const { return programHistory.at(i); }
    QGroupBox* ProgramFrame(int i) const { return programFrame.at(i); }
    QLabel* ProgramInfo(int i) const { return programInfo.at(i); }
    QLabel* ProgramProgress(int i) const { return programProgress.at(i); }
    QPushButton* OpenButton(int i) const { return openButton.at(i); }
    QPushButton* SaveButton(int i) const { return saveButton.at(i); }
    QPushButton* DownloadButton(int i) const { return downloadButton.at(i); }
    QPushButton* UploadButton(int i) const { return uploadButton.at(i); }

  private:
    void DownloadButton_Click(int index);
    void UploadButton_Click(int index);
    void OpenButton_Click(int index);
    void SaveButton_Click(int index);
    void MyMessenger_MessageReceived(const QString& messageType, QObject* sender, QVariant& e);
    void ReadControllerSettings();

    void UpdateProgramInfo(int i);
    void SetProgress(int32_t done, int32_t total);
    // The end of every device command: the progress label cleared, the labels drawn.
    void EndCommand();
    // A download begins: program's history started afresh; false when the save prompt was cancelled.
    bool EmptyProgram(int program);
    // A downloaded sample, recorded on the current program as no unsaved change.
    void AppendSample(uint8_t sample);
    void OpenConfiguration(int32_t receiverNumber);
    QWidget* HostWindow();

    std::array<QVBuffer, 2> programs;
    int32_t currentProgram = 0;
    WyndleDeviceCommands* commands = nullptr;
    Messenger* MyMessenger;
    MenuList* optionsMenu;
    QPointer<QVInterfaceChanger> interfaceChanger;
    // The open configuration dialogs; they go when the editor goes.
    std::vector<QPointer<WyndleControllerConfiguration>> dialogs;

    std::array<QGroupBox*, 2> programFrame{};
    std::array<QLabel*, 2> programInfo{};
    std::array<QLabel*, 2> programProgress{};
    std::array<QPushButton*, 2> openButton{};
    std::array<QPushButton*, 2> saveButton{};
    std::array<QPushButton*, 2> downloadButton{};
    std::array<QPushButton*, 2> uploadButton{};
    std::array<History*, 2> programHistory{};
    // The progress and play-time labels during a transfer.
    RepaintThrottle repaints;
};
