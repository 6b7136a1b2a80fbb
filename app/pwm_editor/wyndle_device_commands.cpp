/*
 * Implements the editor's exchanges with the controller, each one over a DeviceCommand whose
 * callback emits CommandEnded. Every command connects through Connect and then sends requests
 * through Request, which waits in replies_ for a reply on the request channel minus 128.
 * ProcessPacket passes incoming packets on channels 50..56 to replies_.Offer, where the Take
 * predicates check them against the download state in program_, transferOffset_ and
 * transferLength_. TakeBlock emits samples and counts them in blockReceived_, which Download
 * compares with the count it asked for. The buffers' data() index counts from 1: byte 1 is the
 * program, bytes 2–3 an offset or length, and samples start at byte 4.
 */
#include "app/pwm_editor/wyndle_device_commands.h"

#include "app/core/branding.h"
#include "app/core/editor_class_names.h"
#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_utilities.h"
#include "app/link/device_command.h"
#include "app/link/qv_buffer.h"
#include "app/link/qv_comm_link.h"

namespace {

// A read block's count is sent in one byte, and 128 fits; a block of 300 samples would not.
constexpr int32_t kBlockRead = 128;
constexpr int32_t kBlockWrite = 32;

// Request channels; each is answered on its channel minus 128.
constexpr int32_t kLengthRequest = 178;
constexpr int32_t kReadRequest = 179;
constexpr int32_t kBeginWriteRequest = 180;
constexpr int32_t kWriteRequest = 181;
constexpr int32_t kEndWriteRequest = 182;
constexpr int32_t kReadSettingsRequest = 183;
constexpr int32_t kWriteSettingsRequest = 184;
// Request 178 is answered on 50 (kLengthReply), 179 on 51 (kBlockReply), and 184 on 56
// (kLastReply).
constexpr int32_t kReplyOffset = 128;
constexpr int32_t kLengthReply = 50;
constexpr int32_t kBlockReply = 51;
constexpr int32_t kLastReply = 56;

// Low and High split a 16-bit value into little-endian bytes: for 300, Low gives 44 and High gives
// 1.
uint8_t Low(int32_t v) {
    return static_cast<uint8_t>(v % 256);
}

uint8_t High(int32_t v) {
    return static_cast<uint8_t>((v / 256) % 256);
}

}  // namespace

WyndleDeviceCommands::WyndleDeviceCommands(QObject* parent) : QObject(parent) {}

WyndleDeviceCommands::~WyndleDeviceCommands() = default;

bool WyndleDeviceCommands::Connect(DeviceCommand& command) {
    // The final return false covers a value that matches none of the three cases.
    switch (command.Connect(EditorClass::kWyndle)) {
        case DeviceCommand::Connection::Connected:
            return true;
        case DeviceCommand::Connection::NoDevice:
            Prompts::ShowError(QStringLiteral("No ") + Branding::ProductName +
                               QStringLiteral(" is connected."));
            return false;
        case DeviceCommand::Connection::Refused:
            Prompts::ShowError(QStringLiteral("Unable to connect to the Wyndle."));
            return false;
    }
    return false;
}

bool WyndleDeviceCommands::Request(int32_t channel, const std::vector<uint8_t>& payload,
                                   ReplyWait::Accept accept) {
    QVPacket packet;
    packet.SetChannel(channel);
    for (uint8_t b : payload) {
        packet.buffer().Append(b);
    }
    return replies_.Send(QVComm::CommLink(), packet, channel - kReplyOffset, kReplyTimeoutMs,
                         std::move(accept)) == ReplyWait::Result::Replied;
}

void WyndleDeviceCommands::Download(int32_t program, const ClearProgram& clearProgram) {
    DeviceCommand command(QVComm::CommLink(), [this] { emit CommandEnded(); });
    if (!Connect(command)) {
        return;
    }
    program_ = program;
    allZero_ = true;
    // When the user keeps the program, nothing has been sent, and the program is not emptied again
    // at the end.
    if (!clearProgram()) {
        return;
    }
    // Emptying the history puts the normal pointer back; the transfer still runs.
    PromptService::Current().SetHourglass(true);

    // The length is reset so that, if the length request times out, transferLength_ stays 0 and
    // the program is emptied again below.
    transferOffset_ = 0;
    transferLength_ = 0;
    if (!Request(kLengthRequest, {static_cast<uint8_t>(program)},
                 [this](const QVPacket& reply) { return TakeLength(reply); })) {
        Prompts::ShowError(QStringLiteral("Download timed out while getting length."));
    } else {
        // For a length of 300, the loop reads offsets 0, 128 and 256 with counts 128, 128 and 44;
        // a length of 0 runs no block.
        for (int32_t offset = 0; offset <= transferLength_ - 1; offset += kBlockRead) {
            transferOffset_ = offset;
            const int32_t count = QVMath::Min(transferLength_ - offset, kBlockRead);
            // The count is reset for each block, so only the reply accepted for this block counts.
            blockReceived_ = 0;
            const bool replied = Request(
                kReadRequest,
                {static_cast<uint8_t>(program), Low(offset), High(offset), static_cast<uint8_t>(count)},
                [this, count](const QVPacket& reply) { return TakeBlock(reply, count); });
            // A block that brought fewer samples than asked ends the download as a lost one does.
            if (!replied || blockReceived_ < count) {
                Prompts::ShowError(QStringLiteral("Download timed out."));
                break;
            }
            // Progress reports the offset where the block starts, so the last report of a
            // 300-sample download is 256 of 300.
            emit ProgressChanged(offset, transferLength_);
        }
    }
    // This also runs after a failed length request, because transferLength_ is then still 0.
    if (transferLength_ < 1 || allZero_) {
        clearProgram();
    }
}

void WyndleDeviceCommands::Upload(int32_t program, const QVBuffer& samples) {
    if (samples.Length() > kMaxProgramLength) {
        Prompts::ShowError(QStringLiteral("Program %1 has %2 samples, more than the %3 can hold (%4).")
                               .arg(program + 1)
                               .arg(samples.Length())
                               .arg(Branding::ProductName)
                               .arg(kMaxProgramLength));
        return;
    }
    DeviceCommand command(QVComm::CommLink(), [this] { emit CommandEnded(); });
    if (!Connect(command)) {
        return;
    }

    QVBuffer data = samples.Clone();
    // samples is const, so the padding sample goes into the clone.
    if (data.Length() == 0) {
        data.Append(0);
    }
    const int32_t n = data.Length();
    // The payload carries the program and the length, little-endian: for n = 300 it is program,
    // 44, 1.
    if (!Request(kBeginWriteRequest, {static_cast<uint8_t>(program), Low(n), High(n)}, Acknowledged)) {
        Prompts::ShowError(QStringLiteral("Upload timed out while starting."));
        return;
    }
    // For n = 70, the blocks go at offsets 0, 32 and 64 with counts 32, 32 and 6.
    for (int32_t offset = 0; offset <= n - 1; offset += kBlockWrite) {
        const int32_t count = QVMath::Min(n - offset, kBlockWrite);
        std::vector<uint8_t> payload{static_cast<uint8_t>(program), Low(offset), High(offset)};
        // With the buffer indexed from 1, the block at offset 32 sends data(33) through data(64).
        for (int32_t i = offset + 1; i <= offset + count; ++i) {
            payload.push_back(data.data(i));
        }
        // A lost block ends the upload without sending the end request.
        if (!Request(kWriteRequest, payload, Acknowledged)) {
            Prompts::ShowError(QStringLiteral("Upload timed out."));
            return;
        }
        emit ProgressChanged(offset, n);
    }
    if (!Request(kEndWriteRequest, {static_cast<uint8_t>(program)}, Acknowledged)) {
        Prompts::ShowError(QStringLiteral("Upload timed out during completion."));
    }
}

void WyndleDeviceCommands::ReadSettings() {
    DeviceCommand command(QVComm::CommLink(), [this] { emit CommandEnded(); });
    if (!Connect(command)) {
        return;
    }
    // The dialog opens while the request still waits, as the reply is taken.
    if (!Request(kReadSettingsRequest, {}, [this](const QVPacket& reply) { return TakeSettings(reply); })) {
        Prompts::ShowError(QStringLiteral("Couldn't read controller settings."));
    }
}

bool WyndleDeviceCommands::WriteSettings(int32_t receiverNumber) {
    DeviceCommand command(QVComm::CommLink(), [this] { emit CommandEnded(); });
    if (!Connect(command)) {
        return false;
    }
    // Only the low byte is sent: 257 goes as 1.
    if (!Request(kWriteSettingsRequest, {static_cast<uint8_t>(receiverNumber & 0xFF)}, Acknowledged)) {
        Prompts::ShowError(QStringLiteral("Couldn't write controller settings."));
        return false;
    }
    return true;
}

void WyndleDeviceCommands::DropReply(const QString& reason) {
    QVDebug::DebugWriteLine(QStringLiteral("Dropped reply: ") + reason);
}

void WyndleDeviceCommands::ProcessPacket(QVPacket& packet) {
    const int32_t channel = packet.Channel();
    // Packets on other channels are not replies to these requests and are ignored without a debug
    // line.
    if (channel < kLengthReply || channel > kLastReply) {
        return;
    }
    if (!replies_.Offer(packet)) {
        DropReply(QStringLiteral("%1 arrived while no request waits for it.").arg(channel));
    }
}

bool WyndleDeviceCommands::Acknowledged(const QVPacket& reply) {
    // The acknowledgements carry nothing that is read.
    (void)reply;
    return true;
}

bool WyndleDeviceCommands::OfThisDownload(const QVBuffer& bytes, int32_t channel, const QString& mismatch) {
    // Three bytes cover the program at byte 1 and a 16-bit value at bytes 2 and 3.
    if (bytes.Length() < 3) {
        DropReply(QStringLiteral("%1 too short (%2 bytes).").arg(channel).arg(bytes.Length()));
        return false;
    }
    // A reply for another program is dropped and the wait goes on.
    if (bytes.data(1) != program_) {
        DropReply(QStringLiteral("%1 %2 %3").arg(mismatch).arg(bytes.data(1)).arg(program_));
        return false;
    }
    return true;
}

bool WyndleDeviceCommands::TakeLength(const QVPacket& reply) {
    const QVBuffer& bytes = reply.buffer();
    if (!OfThisDownload(bytes, kLengthReply, QStringLiteral("50"))) {
        return false;
    }
    // The length bytes are little-endian: 44 and 1 give 300.
    transferLength_ = bytes.data(2) + 256 * bytes.data(3);
    return true;
}

bool WyndleDeviceCommands::TakeSettings(const QVPacket& reply) {
    const QVBuffer& bytes = reply.buffer();
    if (bytes.Length() < 1) {
        DropReply(QStringLiteral("55 too short (0 bytes)."));
        return false;
    }
    // The signal is emitted from inside the predicate, while ReadSettings is still waiting in
    // Request.
    emit SettingsRead(bytes.data(1));
    return true;
}

bool WyndleDeviceCommands::TakeBlock(const QVPacket& reply, int32_t count) {
    const QVBuffer& bytes = reply.buffer();
    if (!OfThisDownload(bytes, kBlockReply, QStringLiteral("51 DD1"))) {
        return false;
    }
    const int32_t offset = bytes.data(2) + 256 * bytes.data(3);
    // A reply for another offset, such as a late reply to an earlier block, is dropped and the
    // wait goes on.
    if (offset != transferOffset_) {
        DropReply(QStringLiteral("51 DD2 %1 %2").arg(offset).arg(transferOffset_));
        return false;
    }
    // The samples follow the three header bytes: a 131-byte reply holds 128 samples at bytes 4
    // through 131.
    const int32_t samples = bytes.Length() - 3;
    const int32_t take = QVMath::Min(samples, count);
    // The surplus is only logged; the reply is still accepted with the first count samples.
    if (samples > take) {
        DropReply(QStringLiteral("51 brought %1 samples, %2 were asked for; the rest is dropped.")
                      .arg(samples)
                      .arg(count));
    }
    for (int32_t i = 4; i < 4 + take; ++i) {
        const uint8_t sample = bytes.data(i);
        if (sample != 0) {
            // One non-zero sample is enough to keep the download from being emptied again
            // afterwards.
            allZero_ = false;
        }
        emit SampleReceived(sample);
        ++blockReceived_;
    }
    return true;
}
