#include "app/pwm_editor/wyndle_control.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <exception>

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
#include "app/link/qv_comm_link.h"
#include "app/link/qv_interface.h"
#include "app/pwm_editor/wyndle_controller_configuration.h"
#include "app/pwm_editor/wyndle_undoable_pwm_change.h"
#include "app/qvlib/qvlib.h"
#include "platform/clock/ms_clock.h"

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

// One device command: the hourglass while it runs; at its end the link is given up when the command
// brought it up, the progress label cleared and the normal pointer back, even when it is abandoned.
class WyndleControl::Operation {
  public:
    explicit Operation(WyndleControl& control) : control_(control) {
        PromptService::Current().SetHourglass(true);
    }
    ~Operation() {
        try {
            if (connected) {
                control_.ReleaseConnection();
            }
            control_.SetProgress(0, 0);
            control_.repaints.Flush();
        } catch (const std::exception&) {
            // Already reported where it was raised; the pointer must come back all the same.
        }
        control_.waiting = false;
        PromptService::Current().SetHourglass(false);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    bool connected = false;

  private:
    WyndleControl& control_;
};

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

void WyndleControl::SendRequest(int32_t channel, const std::vector<uint8_t>& payload, int32_t replyCount) {
    QVPacket packet;
    packet.SetChannel(channel);
    for (uint8_t b : payload) {
        packet.buffer().Append(b);
    }
    // What the library does with it is not consulted: a request that never reaches the device ends
    // in the time-out.
    packet.Send();
    expected.channel = channel - kReplyOffset;
    expected.count = replyCount;
    blockReceived = 0;
    waitStart = qvclock::Now();
    waiting = true;
}

bool WyndleControl::WaitForReply() {
    QVCommLink& link = QVComm::CommLink();
    for (;;) {
        const bool ready = link.ready();
        const uint32_t elapsed = qvclock::Elapsed(waitStart, qvclock::Now());
        if (elapsed < kReplyTimeoutMs && waiting && ready) {
            link.Update();
        } else {
            break;
        }
    }
    const bool replied = !waiting;
    waiting = false;
    expected = Expected{};
    return replied;
}

bool WyndleControl::EnsureConnected() {
    QVCommLink& link = QVComm::CommLink();
    if (!link.IsConnected()) {
        Prompts::ShowError(QStringLiteral("No ") + Branding::ProductName + QStringLiteral(" is connected."));
        return false;
    }
    if (!link.Connect(kClassName)) {
        // A link that reached another product still maintains its connection: give it up as well.
        if (link.MaintainConnection()) {
            ReleaseConnection();
        }
        Prompts::ShowError(QStringLiteral("Unable to connect to the Wyndle."));
        return false;
    }
    return true;
}

void WyndleControl::ReleaseConnection() {
    QVComm::CommLink().DisconnectAndBlock(false);
}

void WyndleControl::DownloadButton_Click(int index) {
    RunFromEventLoop([&] {
        currentProgram = index;
        Operation operation(*this);
        if (!EnsureConnected()) {
            return;
        }
        operation.connected = true;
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
        SendRequest(kLengthRequest, {static_cast<uint8_t>(index)});
        if (!WaitForReply()) {
            Prompts::ShowError(QStringLiteral("Download timed out while getting length."));
        } else {
            for (int32_t offset = 0; offset <= transferLength - 1; offset += kBlockRead) {
                transferOffset = offset;
                const int32_t count = QVMath::Min(transferLength - offset, kBlockRead);
                SendRequest(
                    kReadRequest,
                    {static_cast<uint8_t>(index), Low(offset), High(offset), static_cast<uint8_t>(count)},
                    count);
                const bool replied = WaitForReply();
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
        Operation operation(*this);
        if (!EnsureConnected()) {
            return;
        }
        operation.connected = true;

        QVBuffer data = programs[index].Clone();
        if (data.Length() == 0) {
            data.Append(0);
        }
        const int32_t n = data.Length();
        SendRequest(kBeginWriteRequest, {static_cast<uint8_t>(index), Low(n), High(n)});
        if (!WaitForReply()) {
            Prompts::ShowError(QStringLiteral("Upload timed out while starting."));
            return;
        }
        for (int32_t offset = 0; offset <= n - 1; offset += kBlockWrite) {
            const int32_t count = QVMath::Min(n - offset, kBlockWrite);
            std::vector<uint8_t> payload{static_cast<uint8_t>(index), Low(offset), High(offset)};
            for (int32_t i = offset + 1; i <= offset + count; ++i) {
                payload.push_back(data.data(i));
            }
            SendRequest(kWriteRequest, payload);
            if (!WaitForReply()) {
                Prompts::ShowError(QStringLiteral("Upload timed out."));
                return;
            }
            SetProgress(offset, n);
        }
        SendRequest(kEndWriteRequest, {static_cast<uint8_t>(index)});
        if (!WaitForReply()) {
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
    Operation operation(*this);
    if (!EnsureConnected()) {
        return;
    }
    operation.connected = true;
    // The reply handler opens the dialog while this still waits.
    SendRequest(kReadSettingsRequest, {});
    if (!WaitForReply()) {
        Prompts::ShowError(QStringLiteral("Couldn't read controller settings."));
    }
}

bool WyndleControl::WriteOptions(int32_t receiverNumber) {
    Operation operation(*this);
    if (!EnsureConnected()) {
        return false;
    }
    operation.connected = true;
    SendRequest(kWriteSettingsRequest, {static_cast<uint8_t>(receiverNumber & 0xFF)});
    if (!WaitForReply()) {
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
    const QVBuffer& bytes = packet.buffer();
    if (!waiting || channel != expected.channel) {
        DropReply(QStringLiteral("%1 arrived while no request waits for it.").arg(channel));
        return;
    }
    switch (channel) {
        case kLengthReply:
            if (bytes.Length() < 3) {
                DropReply(QStringLiteral("50 too short (%1 bytes).").arg(bytes.Length()));
            } else if (bytes.data(1) != currentProgram) {
                DropReply(QStringLiteral("50 %1 %2").arg(bytes.data(1)).arg(currentProgram));
            } else {
                transferLength = bytes.data(2) + 256 * bytes.data(3);
                EndWait();
            }
            return;
        case kBlockReply:
            TakeBlock(packet);
            return;
        case kSettingsReply:
            if (bytes.Length() < 1) {
                DropReply(QStringLiteral("55 too short (0 bytes)."));
                return;
            }
            EndWait();
            OpenConfiguration(bytes.data(1));
            return;
        default:
            // The acknowledgements carry nothing that is read.
            EndWait();
            return;
    }
}

void WyndleControl::TakeBlock(const QVPacket& packet) {
    const QVBuffer& bytes = packet.buffer();
    if (bytes.Length() < 3) {
        DropReply(QStringLiteral("51 too short (%1 bytes).").arg(bytes.Length()));
        return;
    }
    if (bytes.data(1) != currentProgram) {
        DropReply(QStringLiteral("51 DD1 %1 %2").arg(bytes.data(1)).arg(currentProgram));
        return;
    }
    const int32_t offset = bytes.data(2) + 256 * bytes.data(3);
    if (offset != transferOffset) {
        DropReply(QStringLiteral("51 DD2 %1 %2").arg(offset).arg(transferOffset));
        return;
    }
    const int32_t samples = bytes.Length() - 3;
    const int32_t take = QVMath::Min(samples, expected.count);
    if (samples > take) {
        DropReply(QStringLiteral("51 brought %1 samples, %2 were asked for; the rest is dropped.")
                      .arg(samples)
                      .arg(expected.count));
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
    EndWait();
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
    dialog->Initialize(this, receiverNumber);
    dialog->ShowOverOwner();
}
