#include "app/lighting_editor/programmer/lumet_device_commands.h"

#include <array>

#include "app/core/editor_class_names.h"
#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/link/device_command.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_comm_link.h"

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
    if (programmer_) {
        return;
    }
    // A device command: the hourglass until the end, and the link counts the run as running.
    DeviceCommand command(QVComm::CommLink());
    // The programmer goes once the loop is left, however it is left; the dialog keeps a guarded
    // pointer to it.
    struct EndOfRun {
        LumetDeviceCommands& commands;
        ~EndOfRun() {
            commands.programmer_ = nullptr;
            commands.run_.reset();
        }
    } endOfRun{*this};

    run_ = std::make_unique<LumetProgrammer>(&LumetProgramming::Open);
    programmer_ = run_.get();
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
    while (programmer_) {
        link.Update();
        if (programmer_) {
            programmer_->Update();
        }
    }
}

void LumetDeviceCommands::ProcessPacket(QVPacket& packet) {
    if (LumetProgrammer* programmer = programmer_) {
        programmer->ProcessPacket(packet);
    }
    const int32_t channel = packet.Channel();
    if (channel < kFirstDumpChannel || channel > kLastDumpChannel) {
        return;
    }
    WriteDebug(kDumpPrefixes[static_cast<size_t>(channel - kFirstDumpChannel)] + packet.buffer().ToString());
    if (channel == kLastDumpChannel && !dumpWait_.Offer(packet)) {
        // A dump that no command waits for any more: the connection is not kept for it either.
        QVComm::CommLink().SetMaintainConnection(false);
    }
}

void LumetDeviceCommands::DumpEeprom() {
    QVCommLink& link = QVComm::CommLink();
    // The command lets the connection go at its end, also when the last reply never comes, so the
    // device is not kept greeted.
    DeviceCommand command(link);
    if (command.Connect(EditorClass::kLumet) != DeviceCommand::Connection::Connected) {
        WriteDebug(QStringLiteral("Couldn't connect."));
        return;
    }
    WriteDebug(QStringLiteral("Connected. Requesting EEPROM."));
    QVPacket request;
    request.SetChannel(kDumpRequestChannel);
    // The replies are written as the link raises them (ProcessPacket); the wait ends with the last.
    dumpWait_.Send(link, request, kLastDumpChannel, kDumpWaitMs, [](const QVPacket&) { return true; });
}

void LumetDeviceCommands::Disconnect() {
    QVComm::CommLink().SetMaintainConnection(false);
}

void LumetDeviceCommands::WriteDebug(const QString& line) {
    if (debugger_) {
        debugger_->WriteLine(line);
    }
}
