#include "app/pwm_editor/wyndle_control.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "app/core/branding.h"
#include "app/core/event_entry.h"
#include "app/core/fit_caption.h"
#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_utilities.h"
#include "app/core/twips.h"
#include "app/history/history.h"
#include "app/history/menu_list.h"
#include "app/history/messenger.h"
#include "app/link/device_command.h"
#include "app/link/qv_comm_link.h"
#include "app/link/qv_interface.h"
#include "app/pwm_editor/wyndle_controller_configuration.h"
#include "app/pwm_editor/wyndle_undoable_pwm_change.h"
#include "app/qvlib/qvlib.h"

const QString WyndleControl::kClassName = QStringLiteral("Tavrel.WyndleControl");

// The form's lengths are twips.
using Twips::ToPixels;

namespace {

const QString kConfigureItem = QStringLiteral("Configure &Controller...");
const QString kFilter = QStringLiteral("Wyndle Programs (*.Wyndle)|*.Wyndle");
constexpr int32_t kVersionCode = 1;
constexpr int32_t kSamplesPerSecond = 50;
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
constexpr int32_t kReplyOffset = 128;
constexpr int32_t kLengthReply = 50;
constexpr int32_t kBlockReply = 51;
constexpr int32_t kSettingsReply = 55;
constexpr int32_t kLastReply = 56;

uint8_t Low(int32_t v) {
    return static_cast<uint8_t>(v % 256);
}

uint8_t High(int32_t v) {
    return static_cast<uint8_t>((v / 256) % 256);
}

}  // namespace

WyndleControl::WyndleControl(QWidget* parent) : EditorControl(parent) {
    setObjectName(QStringLiteral("WyndleControl"));
    resize(ToPixels(4470), ToPixels(4215));

    MyMessenger = new Messenger(this);
    optionsMenu = new MenuList(this);
    optionsMenu->Initialize(MyMessenger);
    optionsMenu->Add(kConfigureItem);
    connect(MyMessenger, &Messenger::MessageReceived, this,
            [this](const QString& messageType, QObject* sender, QVariant& e) {
                MyMessenger_MessageReceived(messageType, sender, e);
            });

    for (int i = 0; i < 2; ++i) {
        const QString number = QString::number(i);
        auto* frame = new QGroupBox(QStringLiteral("Program %1").arg(i + 1), this);
        frame->setObjectName(QStringLiteral("ProgramFrame_") + number);
        frame->setGeometry(ToPixels(120), ToPixels(i == 0 ? 120 : 2160), ToPixels(4215), ToPixels(1935));
        programFrame[i] = frame;

        auto* info = new QLabel(QStringLiteral("-"), frame);
        info->setObjectName(QStringLiteral("ProgramInfo_") + number);
        info->setGeometry(ToPixels(120), ToPixels(360), ToPixels(3135), ToPixels(255));
        programInfo[i] = info;

        auto* progress = new QLabel(frame);
        progress->setObjectName(QStringLiteral("ProgramProgress_") + number);
        progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        progress->setGeometry(ToPixels(3360), ToPixels(360), ToPixels(735), ToPixels(255));
        programProgress[i] = progress;

        auto makeButton = [&](const QString& caption, const QString& name, int left, int top) {
            auto* button = new QPushButton(caption, frame);
            button->setObjectName(name + QStringLiteral("_") + number);
            button->setGeometry(ToPixels(left), ToPixels(top), ToPixels(1935), ToPixels(495));
            return button;
        };
        openButton[i] = makeButton(QStringLiteral("Load from Disk"), QStringLiteral("OpenButton"), 120, 720);
        saveButton[i] = makeButton(QStringLiteral("Save to Disk"), QStringLiteral("SaveButton"), 120, 1320);
        downloadButton[i] =
            makeButton(QStringLiteral("Download from Wyndle"), QStringLiteral("DownloadButton"), 2160, 720);
        uploadButton[i] =
            makeButton(QStringLiteral("Upload to Wyndle"), QStringLiteral("UploadButton"), 2160, 1320);

        connect(openButton[i], &QPushButton::clicked, this, [this, i] { OpenButton_Click(i); });
        connect(saveButton[i], &QPushButton::clicked, this, [this, i] { SaveButton_Click(i); });
        connect(downloadButton[i], &QPushButton::clicked, this, [this, i] { DownloadButton_Click(i); });
        connect(uploadButton[i], &QPushButton::clicked, this, [this, i] { UploadButton_Click(i); });

        // The history is placed on the editor, which is what its records reach it by.
        auto* history = new History(this);
        history->setObjectName(QStringLiteral("ProgramHistory_") + number);
        programHistory[i] = history;
        connect(history, &History::SaveStateChanged, this, [this, i] { UpdateProgramInfo(i); });
    }

    FitCaptions(this, {openButton[0], saveButton[0], downloadButton[0], uploadButton[0], openButton[1],
                       saveButton[1], downloadButton[1], uploadButton[1]});

    // The link holds the device only while a command runs.
    QVComm::CommLink().SetMaintainConnection(false);

    for (int i = 0; i < 2; ++i) {
        History* history = programHistory[i];
        history->SetFilter(kFilter);
        history->SetTypeCode(Branding::ProductName);
        history->SetVersionCode(kVersionCode);
        history->SetHistoryLoader(std::make_shared<WyndleHistoryLoader>());
        UpdateProgramInfo(i);
    }
}

WyndleControl::~WyndleControl() {
    // The dialogs belong to the host window but talk to this editor: they go first.
    for (const QPointer<WyndleControllerConfiguration>& dialog : dialogs) {
        delete dialog.data();
    }
}

bool WyndleControl::GetSuggestedClientSize(int& width, int& height) {
    width = 4455;
    height = 4215;
    return true;
}

bool WyndleControl::SetInterfaceChanger(QVInterfaceChanger* changer) {
    interfaceChanger = changer;
    return true;
}

void WyndleControl::AddBlock(int32_t value) {
    QVDebug::Assert(value >= 0 && value <= 255, QString());
    programs.at(currentProgram).Append(static_cast<uint8_t>(value));
}

void WyndleControl::RemoveBlock() {
    programs.at(currentProgram).RemoveAtEnd();
}

void WyndleControl::UpdateProgramInfo(int i) {
    programFrame[i]->setTitle(programHistory[i]->GetCaption(QStringLiteral("Program %1").arg(i + 1), true));
    // Length / 50 in hundredths is exact: two hundredths a sample.
    const int64_t hundredths = static_cast<int64_t>(programs[i].Length()) * (100 / kSamplesPerSecond);
    const QString text = QStringLiteral("%1.%2 seconds")
                             .arg(hundredths / 100)
                             .arg(static_cast<int>(hundredths % 100), 2, 10, QLatin1Char('0'));
    if (programInfo[i]->text() != text) {
        programInfo[i]->setText(text);
        // No window messages are processed during a transfer.
        repaints.Changed(programInfo[i]);
    }
}

void WyndleControl::SetProgress(int32_t done, int32_t total) {
    QString text;
    if (done != 0 && done != total && total != 0) {
        text = QString::number(std::lround(100.0 * done / total)) + QLatin1Char('%');
    }
    QLabel* label = programProgress.at(currentProgram);
    if (label->text() != text) {
        label->setText(text);
        repaints.Changed(label);
    }
}

void WyndleControl::EndCommand() {
    SetProgress(0, 0);
    repaints.Flush();
}

bool WyndleControl::Connect(DeviceCommand& command) {
    switch (command.Connect(kClassName)) {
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

bool WyndleControl::Request(int32_t channel, const std::vector<uint8_t>& payload, ReplyWait::Accept accept) {
    QVPacket packet;
    packet.SetChannel(channel);
    for (uint8_t b : payload) {
        packet.buffer().Append(b);
    }
    return replies.Send(QVComm::CommLink(), packet, channel - kReplyOffset, kReplyTimeoutMs,
                        std::move(accept)) == ReplyWait::Result::Replied;
}

void WyndleControl::DownloadButton_Click(int index) {
    RunFromEventLoop([&] {
        currentProgram = index;
        DeviceCommand command(QVComm::CommLink(), [this] { EndCommand(); });
        if (!Connect(command)) {
            return;
        }
        allZero = true;
        History& history = *programHistory[index];
        history.NewHistory();
        if (history.Length() != 0) {
            // The save prompt was cancelled: the program stays as it is.
            return;
        }
        // Emptying the history puts the normal pointer back; the transfer still runs.
        PromptService::Current().SetHourglass(true);

        transferOffset = 0;
        transferLength = 0;
        if (!Request(kLengthRequest, {static_cast<uint8_t>(index)},
                     [this](const QVPacket& reply) { return TakeLength(reply); })) {
            Prompts::ShowError(QStringLiteral("Download timed out while getting length."));
        } else {
            for (int32_t offset = 0; offset <= transferLength - 1; offset += kBlockRead) {
                transferOffset = offset;
                const int32_t count = QVMath::Min(transferLength - offset, kBlockRead);
                blockReceived = 0;
                const bool replied = Request(
                    kReadRequest,
                    {static_cast<uint8_t>(index), Low(offset), High(offset), static_cast<uint8_t>(count)},
                    [this, count](const QVPacket& reply) { return TakeBlock(reply, count); });
                // A block that brought fewer samples than asked ends the download as a lost one does.
                if (!replied || blockReceived < count) {
                    Prompts::ShowError(QStringLiteral("Download timed out."));
                    break;
                }
                SetProgress(offset, transferLength);
            }
        }
        if (transferLength < 1 || allZero) {
            history.NewHistory();
        }
    });
}

void WyndleControl::UploadButton_Click(int index) {
    RunFromEventLoop([&] {
        currentProgram = index;
        if (programs[index].Length() > kMaxProgramLength) {
            Prompts::ShowError(QStringLiteral("Program %1 has %2 samples, more than the %3 can hold (%4).")
                                   .arg(index + 1)
                                   .arg(programs[index].Length())
                                   .arg(Branding::ProductName)
                                   .arg(kMaxProgramLength));
            return;
        }
        DeviceCommand command(QVComm::CommLink(), [this] { EndCommand(); });
        if (!Connect(command)) {
            return;
        }

        QVBuffer data = programs[index].Clone();
        if (data.Length() == 0) {
            data.Append(0);
        }
        const int32_t n = data.Length();
        if (!Request(kBeginWriteRequest, {static_cast<uint8_t>(index), Low(n), High(n)}, Acknowledged)) {
            Prompts::ShowError(QStringLiteral("Upload timed out while starting."));
            return;
        }
        for (int32_t offset = 0; offset <= n - 1; offset += kBlockWrite) {
            const int32_t count = QVMath::Min(n - offset, kBlockWrite);
            std::vector<uint8_t> payload{static_cast<uint8_t>(index), Low(offset), High(offset)};
            for (int32_t i = offset + 1; i <= offset + count; ++i) {
                payload.push_back(data.data(i));
            }
            if (!Request(kWriteRequest, payload, Acknowledged)) {
                Prompts::ShowError(QStringLiteral("Upload timed out."));
                return;
            }
            SetProgress(offset, n);
        }
        if (!Request(kEndWriteRequest, {static_cast<uint8_t>(index)}, Acknowledged)) {
            Prompts::ShowError(QStringLiteral("Upload timed out during completion."));
        }
    });
}

void WyndleControl::OpenButton_Click(int index) {
    RunFromEventLoop([&] {
        currentProgram = index;
        if (programHistory[index]->OpenHistory()) {
            UpdateProgramInfo(index);
        }
    });
}

void WyndleControl::SaveButton_Click(int index) {
    RunFromEventLoop([&] {
        currentProgram = index;
        if (programHistory[index]->SaveHistoryAs()) {
            UpdateProgramInfo(index);
        }
    });
}

void WyndleControl::MyMessenger_MessageReceived(const QString& messageType, QObject* sender, QVariant& e) {
    (void)sender;
    if (messageType == QStringLiteral("MenuItemSelected") && e.toString() == kConfigureItem) {
        RunFromEventLoop([&] { ReadControllerSettings(); });
    }
}

void WyndleControl::ReadControllerSettings() {
    DeviceCommand command(QVComm::CommLink(), [this] { EndCommand(); });
    if (!Connect(command)) {
        return;
    }
    // The dialog opens while the request still waits, as the reply is taken.
    if (!Request(kReadSettingsRequest, {}, [this](const QVPacket& reply) { return TakeSettings(reply); })) {
        Prompts::ShowError(QStringLiteral("Couldn't read controller settings."));
    }
}

bool WyndleControl::WriteOptions(int32_t receiverNumber) {
    DeviceCommand command(QVComm::CommLink(), [this] { EndCommand(); });
    if (!Connect(command)) {
        return false;
    }
    if (!Request(kWriteSettingsRequest, {static_cast<uint8_t>(receiverNumber & 0xFF)}, Acknowledged)) {
        Prompts::ShowError(QStringLiteral("Couldn't write controller settings."));
        return false;
    }
    return true;
}

void WyndleControl::DropReply(const QString& reason) {
    QVDebug::DebugWriteLine(QStringLiteral("Dropped reply: ") + reason);
}

void WyndleControl::ProcessPacket(QVPacket& packet) {
    const int32_t channel = packet.Channel();
    if (channel < kLengthReply || channel > kLastReply) {
        return;
    }
    if (!replies.Offer(packet)) {
        DropReply(QStringLiteral("%1 arrived while no request waits for it.").arg(channel));
    }
}

bool WyndleControl::Acknowledged(const QVPacket& reply) {
    // The acknowledgements carry nothing that is read.
    (void)reply;
    return true;
}

bool WyndleControl::TakeLength(const QVPacket& reply) {
    const QVBuffer& bytes = reply.buffer();
    if (bytes.Length() < 3) {
        DropReply(QStringLiteral("50 too short (%1 bytes).").arg(bytes.Length()));
        return false;
    }
    if (bytes.data(1) != currentProgram) {
        DropReply(QStringLiteral("50 %1 %2").arg(bytes.data(1)).arg(currentProgram));
        return false;
    }
    transferLength = bytes.data(2) + 256 * bytes.data(3);
    return true;
}

bool WyndleControl::TakeSettings(const QVPacket& reply) {
    const QVBuffer& bytes = reply.buffer();
    if (bytes.Length() < 1) {
        DropReply(QStringLiteral("55 too short (0 bytes)."));
        return false;
    }
    OpenConfiguration(bytes.data(1));
    return true;
}

bool WyndleControl::TakeBlock(const QVPacket& reply, int32_t count) {
    const QVBuffer& bytes = reply.buffer();
    if (bytes.Length() < 3) {
        DropReply(QStringLiteral("51 too short (%1 bytes).").arg(bytes.Length()));
        return false;
    }
    if (bytes.data(1) != currentProgram) {
        DropReply(QStringLiteral("51 DD1 %1 %2").arg(bytes.data(1)).arg(currentProgram));
        return false;
    }
    const int32_t offset = bytes.data(2) + 256 * bytes.data(3);
    if (offset != transferOffset) {
        DropReply(QStringLiteral("51 DD2 %1 %2").arg(offset).arg(transferOffset));
        return false;
    }
    const int32_t samples = bytes.Length() - 3;
    const int32_t take = QVMath::Min(samples, count);
    if (samples > take) {
        DropReply(QStringLiteral("51 brought %1 samples, %2 were asked for; the rest is dropped.")
                      .arg(samples)
                      .arg(count));
    }
    History* history = programHistory[currentProgram];
    for (int32_t i = 4; i < 4 + take; ++i) {
        const uint8_t sample = bytes.data(i);
        auto change = std::make_shared<WyndleUndoablePWMChange>();
        change->Initialize(this, sample);
        if (sample != 0) {
            allZero = false;
        }
        history->Record(change, true);
        ++blockReceived;
    }
    return true;
}

QWidget* WyndleControl::HostWindow() {
    if (interfaceChanger) {
        if (QWidget* form = interfaceChanger->Form()) {
            return form;
        }
    }
    // Hosted without a changer (or nobody answered it): the window the editor sits in.
    return window();
}

void WyndleControl::OpenConfiguration(int32_t receiverNumber) {
    auto* dialog = new WyndleControllerConfiguration(HostWindow());
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(), [](const auto& d) { return d.isNull(); }),
                  dialogs.end());
    dialogs.emplace_back(dialog);
    // The editor deletes its dialogs before it goes, so the writer never outlives it.
    dialog->Initialize([this](int32_t number) { return WriteOptions(number); }, receiverNumber);
    dialog->ShowOverOwner();
}
