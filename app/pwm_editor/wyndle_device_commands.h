#pragma once

// The PWM editor's device commands: downloading and uploading a program and reading and writing the
// controller's receiver number, with the editor's handling of the packets the link passes it.
//
// Every command stands by itself: it brings the link up, exchanges requests and replies, waiting for
// each reply in a busy loop of at most 1000 ms that drives the link itself, and gives the link up
// again. A wait ends only on the reply it waits for: replies to earlier requests, replies for another
// program or offset, and replies too short for their layout are dropped with a debug line. Time-outs
// and failed connections are shown as error messages.
//
// How WyndleControl uses them (it owns one WyndleDeviceCommands, made with itself as parent):
//   ProcessPacket(packet)           commands->ProcessPacket(packet);
//   "Download from Wyndle" (i)      commands->Download(i, <empty program i's history>);
//   "Upload to Wyndle" (i)          commands->Upload(i, Program(i));
//   "Configure &Controller..."      commands->ReadSettings();
//   WriteOptions(n)                 return commands->WriteSettings(n);
// What they bring the editor shows through their signals, connected directly: they come while the
// command runs, which returns to no event loop.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/link/device_command.h"

class QVBuffer;
class QVPacket;

class WyndleDeviceCommands : public QObject {
    Q_OBJECT
  public:
    // The most samples a program can have on the device (its lengths and offsets are 16 bits).
    static constexpr int32_t kMaxProgramLength = 65535;
    // How long a request waits for its reply.
    static constexpr uint32_t kReplyTimeoutMs = 1000;

    // Empties the program a download fills, its history started afresh; false when the program stays as
    // it was (the user cancelled the save prompt).
    using ClearProgram = std::function<bool()>;

    explicit WyndleDeviceCommands(QObject* parent = nullptr);
    ~WyndleDeviceCommands() override;

    // Every packet the link receives for the editor.
    void ProcessPacket(QVPacket& packet);

    // Downloads program (0 or 1) in blocks of 128: clearProgram empties it first, then every sample
    // comes as SampleReceived. A program that came empty or all zeros is emptied again; a failed
    // download keeps what arrived.
    void Download(int32_t program, const ClearProgram& clearProgram);
    // Uploads samples as program (0 or 1) in blocks of 32; an empty program goes as one sample 0. One
    // longer than the device holds is refused with a message before the link is brought up.
    void Upload(int32_t program, const QVBuffer& samples);
    // Asks the controller for its settings; they come as SettingsRead.
    void ReadSettings();
    // Writes the receiver number (0-based) to the controller; true when the controller acknowledged it.
    bool WriteSettings(int32_t receiverNumber);

  signals:
    // One downloaded sample of the program being downloaded, in order.
    void SampleReceived(uint8_t sample);
    // done of total samples have been transferred.
    void ProgressChanged(int32_t done, int32_t total);
    // The controller's receiver number (0-based), while its request still waits.
    void SettingsRead(int32_t receiverNumber);
    // A command has ended and the link is given up; the hourglass still shows.
    void CommandEnded();

  private:
    // Connects the command's link for this editor; false, with the message shown, when it cannot.
    bool Connect(DeviceCommand& command);
    // Sends a request and waits for the reply on its channel minus 128 that accept takes; false when
    // the wait timed out.
    bool Request(int32_t channel, const std::vector<uint8_t>& payload, ReplyWait::Accept accept);
    // The predicates of the replies: each takes what its request asked for, or drops the reply with a
    // debug line (DropReply) instead of letting it end the wait.
    static bool Acknowledged(const QVPacket& reply);
    // Whether a reply of the download on channel holds its program and offset, for the program being
    // downloaded; mismatch starts the debug line that drops one for another program.
    bool OfThisDownload(const QVBuffer& bytes, int32_t channel, const QString& mismatch);
    bool TakeLength(const QVPacket& reply);
    bool TakeBlock(const QVPacket& reply, int32_t count);
    bool TakeSettings(const QVPacket& reply);
    static void DropReply(const QString& reason);

    ReplyWait replies_;
    // The download in progress (their last values stay after it).
    int32_t program_ = 0;
    int32_t transferOffset_ = 0;
    int32_t transferLength_ = 0;
    bool allZero_ = false;
    int32_t blockReceived_ = 0;  // samples the last accepted block reply brought
};
