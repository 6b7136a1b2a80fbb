#pragma once

// The editor of the Wyndle: two programs of PWM samples (one byte a sample, 50 samples a second),
// each kept as the undo history of its own History, loaded from and saved to program files, and
// downloaded from and uploaded to the controller; plus the controller's receiver number through the
// host's Options menu.
//
// Every device command stands by itself: it brings the link up, exchanges requests and replies,
// waiting for each reply in a busy loop of at most 1000 ms that drives the link itself, and gives the
// link up again. A wait ends only on the reply it waits for: replies to earlier requests, replies for
// another program or offset, and replies too short for their layout are dropped with a debug line.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <vector>

#include "app/core/repaint_throttle.h"
#include "app/link/device_command.h"
#include "app/link/editor_control.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_interface.h"

class QGroupBox;
class QLabel;
class QPushButton;
class WyndleControllerConfiguration;

class WyndleControl : public EditorControl {
    Q_OBJECT
  public:
    // The class name the host creates this editor by.
    static const QString kClassName;
    // The most samples a program can have on the device (its lengths and offsets are 16 bits).
    static constexpr int32_t kMaxProgramLength = 65535;
    // How long a request waits for its reply.
    static constexpr uint32_t kReplyTimeoutMs = 1000;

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
    // Connects the command's link for this editor; false, with the message shown, when it cannot.
    bool Connect(DeviceCommand& command);
    // Sends a request and waits for the reply on its channel minus 128 that accept takes; false when
    // the wait timed out.
    bool Request(int32_t channel, const std::vector<uint8_t>& payload, ReplyWait::Accept accept);
    // The predicates of the replies: each takes what its request asked for, or drops the reply with a
    // debug line (DropReply) instead of letting it end the wait.
    static bool Acknowledged(const QVPacket& reply);
    bool TakeLength(const QVPacket& reply);
    bool TakeBlock(const QVPacket& reply, int32_t count);
    bool TakeSettings(const QVPacket& reply);
    void DropReply(const QString& reason);
    void OpenConfiguration(int32_t receiverNumber);
    QWidget* HostWindow();

    std::array<QVBuffer, 2> programs;
    int32_t currentProgram = 0;
    int32_t transferOffset = 0;
    int32_t transferLength = 0;
    bool allZero = false;
    int32_t blockReceived = 0;  // samples the last accepted block reply brought
    ReplyWait replies;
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
