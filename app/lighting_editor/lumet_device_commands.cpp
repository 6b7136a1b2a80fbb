/*
 * Drives a Lumet controller over the shared comm link, either programming it or dumping its
 * EEPROM, and both are blocking loops. Programming owns a LumetProgrammer and alternates link and
 * programmer updates until one of its outcome signals clears programmer_. A dump sends one request
 * and pumps the link until the last dump reply arrives, the replies go quiet longer than the reply
 * window, or the link stops maintaining its connection. ProcessPacket is where incoming packets
 * land: it forwards each one to a running programmer and writes dump replies to the debugger. The
 * dumping_ and lastDumpActivity_ fields are shared between DumpEeprom's loop and ProcessPacket, so
 * the dump ends on its last reply only if ProcessPacket runs while that loop pumps the link.
 */
#include "app/lighting_editor/lumet_device_commands.h"

#include <array>

#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_comm_link.h"
#include "platform/clock/ms_clock.h"

namespace {

// The line prefixes of the dump's replies, channels 25 to 31.
const std::array<QString, 7> kDumpPrefixes{QStringLiteral("programT: "),     QStringLiteral("programH: "),
                                           QStringLiteral("programL: "),     QStringLiteral("program: "),
                                           QStringLiteral("hysteresis: "),   QStringLiteral("defaults: "),
                                           QStringLiteral("turnoffpoints: ")};

}  // namespace

LumetDeviceCommands::LumetDeviceCommands(QObject* parent) : QObject(parent) {}

LumetDeviceCommands::~LumetDeviceCommands() = default;

void LumetDeviceCommands::ProgramController(QWidget* form, const LumetProgramTracks& tracks,
                                            const LumetChannelValues& tripPoints,
                                            const LumetChannelValues& hysteresis,
                                            const LumetChannelValues& maxCurrents,
                                            const LumetChannelValues& noSignalTracks,
                                            const LumetChannelValues& turnOffPoints) {
    // A non-null programmer_ marks a run in progress, so a second call during a run, even one
    // reached from inside the loop below, returns at once.
    if (programmer_) {
        return;
    }
    PromptService::Current().SetHourglass(true);
    DefaultPointerAtEnd pointer;
    // The programmer goes once the loop is left, however it is left; the dialog keeps a guarded
    // pointer to it.
    struct EndOfRun {
        LumetDeviceCommands& commands;
        ~EndOfRun() {
            commands.programmer_ = nullptr;
            commands.run_.reset();
        }
    } endOfRun{*this};

    // run_ owns the programmer and keeps it alive after the outcome handler clears programmer_
    // while the programmer is still emitting; it is destroyed only by EndOfRun once the loop has
    // been left.
    run_ = std::make_unique<LumetProgrammer>();
    programmer_ = run_.get();
    // All four outcome signals end the run the same way: the hourglass goes and the loop's
    // condition turns false.
    auto ended = [this] {
        PromptService::Current().SetHourglass(false);
        programmer_ = nullptr;
    };
    connect(programmer_, &LumetProgrammer::ConnectionFailed, this, ended);
    connect(programmer_, &LumetProgrammer::ProgrammingComplete, this, ended);
    connect(programmer_, &LumetProgrammer::ProgrammingFailed, this, ended);
    connect(programmer_, &LumetProgrammer::ProgrammingFailedDueToCodeSpace, this, ended);

    programmer_->BeginProgramming(form, tracks, tripPoints, hysteresis, maxCurrents, noSignalTracks,
                                  turnOffPoints);
    QVCommLink& link = QVComm::CommLink();
    // A busy loop with no pause; an outcome delivered during link.Update can clear programmer_
    // before the second step.
    while (programmer_) {
        link.Update();
        if (programmer_) {
            programmer_->Update();
        }
    }
}

void LumetDeviceCommands::ProcessPacket(QVPacket& packet) {
    // The local pointer stays usable even if the packet ends the run and clears programmer_.
    if (LumetProgrammer* programmer = programmer_) {
        programmer->ProcessPacket(packet);
    }
    const int32_t channel = packet.Channel();
    if (channel < kFirstDumpChannel || channel > kLastDumpChannel) {
        return;
    }
    // The channel's offset from kFirstDumpChannel picks the prefix in kDumpPrefixes order, so the
    // fourth dump channel is written as "program: ".
    WriteDebug(kDumpPrefixes[static_cast<size_t>(channel - kFirstDumpChannel)] + packet.buffer().ToString());
    // Each reply restarts the silence window that DumpEeprom's loop measures.
    lastDumpActivity_ = qvclock::Now();
    if (channel == kLastDumpChannel) {
        dumping_ = false;
        QVComm::CommLink().SetMaintainConnection(false);
    }
}

void LumetDeviceCommands::DumpEeprom() {
    PromptService::Current().SetHourglass(true);
    DefaultPointerAtEnd pointer;
    QVCommLink& link = QVComm::CommLink();
    if (!link.Connect(LumetProgrammer::kClassName)) {
        WriteDebug(QStringLiteral("Couldn't connect."));
        // A link that reached another product still maintains its connection.
        link.SetMaintainConnection(false);
        return;
    }
    WriteDebug(QStringLiteral("Connected. Requesting EEPROM."));
    QVPacket request;
    request.SetChannel(kDumpRequestChannel);
    request.Send();
    // The replies arrive through the link's steps; a dump whose last reply never comes must not keep
    // the device greeted.
    dumping_ = true;
    lastDumpActivity_ = qvclock::Now();
    while (dumping_ && link.MaintainConnection() &&
           qvclock::Elapsed(lastDumpActivity_, qvclock::Now()) <= LumetProgrammer::kReplyWindowMs) {
        link.Update();
    }
    // The dump ended by silence or by a dropped connection rather than by its last reply. The flag
    // and the kept connection are cleared here because ProcessPacket never did it.
    if (dumping_) {
        dumping_ = false;
        link.SetMaintainConnection(false);
    }
}

void LumetDeviceCommands::Disconnect() {
    QVComm::CommLink().SetMaintainConnection(false);
}

void LumetDeviceCommands::WriteDebug(const QString& line) {
    if (debugger_) {
        debugger_->WriteLine(line);
    }
}
