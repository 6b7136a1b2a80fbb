#pragma once

// The lighting editor's two device commands: programming the Lumet and, in debug mode, dumping its
// EEPROM to the debug window, with the editor's handling of the packets the link passes it.
//
// How LumetControl uses them (it owns one LumetDeviceCommands, made with itself as parent):
//   SetDebugger(d)                  commands->SetDebugger(d);
//   ProcessPacket(packet)           commands->ProcessPacket(packet);
//   "Program" button                commands->ProgramController(interfaceChanger->Form(), *tracks,
//                                       tripPoints, hysteresisValues, maxCurrents, noSignalTracks,
//                                       turnOffPoints);
//   "Dump EEROM" button             commands->DumpEeprom();
//   "Disconnect" button             commands->Disconnect();
// The channel settings are LumetChannelValues (channel c at index c - 1). The buttons' handlers run
// these through RunFromEventLoop like every entry from the event loop. ProgramController returns
// once the run has ended; the "Program Lumet" window stays open until the user presses OK.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "app/core/qv_debug.h"
#include "app/lighting_editor/programmer/lumet_programmer.h"
#include "app/link/device_command.h"

class QVPacket;
class QWidget;

class LumetDeviceCommands : public QObject {
    Q_OBJECT
  public:
    // The dump's replies, the first and the last.
    static constexpr int32_t kDumpRequestChannel = 149;
    static constexpr int32_t kFirstDumpChannel = 25;
    static constexpr int32_t kLastDumpChannel = 31;
    // The seven replies take a fifth of a second on the line.
    static constexpr uint32_t kDumpWaitMs = 2000;

    explicit LumetDeviceCommands(QObject* parent = nullptr);
    ~LumetDeviceCommands() override;

    // The debug window the dump writes to (null: none).
    void SetDebugger(QVDebugger* debugger) { debugger_ = debugger; }

    // One programming run, with the hourglass: the programmer's dialog, then the busy loop that steps
    // the link and the programmer until the run ends.
    void ProgramController(QWidget* form, const LumetScrollableTracks& tracks,
                           const LumetChannelValues& tripPoints, const LumetChannelValues& hysteresis,
                           const LumetChannelValues& maxCurrents, const LumetChannelValues& noSignalTracks,
                           const LumetChannelValues& turnOffPoints);
    // The same with the segments already read from the tracks.
    void ProgramController(QWidget* form, const LumetProgramTracks& tracks,
                           const LumetChannelValues& tripPoints, const LumetChannelValues& hysteresis,
                           const LumetChannelValues& maxCurrents, const LumetChannelValues& noSignalTracks,
                           const LumetChannelValues& turnOffPoints);
    // Every packet the link receives for the editor.
    void ProcessPacket(QVPacket& packet);
    // Connects and asks the controller for its memory; the replies are written to the debug window
    // as they arrive. Waits for the last one, at most kDumpWaitMs, and then lets the connection go.
    void DumpEeprom();
    // Stops maintaining the connection.
    void Disconnect();

    // The programmer of the run in progress; null between runs.
    LumetProgrammer* QVProgrammer() const { return programmer_; }

  private:
    void WriteDebug(const QString& line);

    QPointer<QVDebugger> debugger_;
    // The run in progress: set while the loop runs, cleared by the run's ending event. The object
    // itself is deleted only after the loop, never inside one of its own calls.
    LumetProgrammer* programmer_ = nullptr;
    std::unique_ptr<LumetProgrammer> run_;
    ReplyWait dumpWait_;
};
