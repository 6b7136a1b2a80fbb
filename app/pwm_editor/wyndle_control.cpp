/*
 * Builds an editor with two identical program panels, each backed by its own History whose undo
 * records are that program's samples. The four button handlers and the Options menu item run
 * through RunFromEventLoop, then hand off to WyndleDeviceCommands or to the program's History.
 * currentProgram is the shared state: each button handler sets it first, and AddBlock,
 * RemoveBlock, AppendSample and SetProgress act on the program it names. Device signals flow back
 * into AppendSample, SetProgress, OpenConfiguration and EndCommand. Label changes are batched in
 * the repaint throttle and flushed when a command ends, and configuration dialogs are tracked with
 * QPointers.
 */
#include "app/pwm_editor/wyndle_control.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "app/core/branding.h"
#include "app/core/event_entry.h"
#include "app/core/fit_caption.h"
#include "app/core/qv_debug.h"
#include "app/core/twips.h"
#include "app/history/history.h"
#include "app/history/menu_list.h"
#include "app/history/messenger.h"
#include "app/link/qv_comm_link.h"
#include "app/link/qv_interface.h"
#include "app/pwm_editor/wyndle_controller_configuration.h"
#include "app/pwm_editor/wyndle_device_commands.h"
#include "app/pwm_editor/wyndle_undoable_pwm_change.h"

// The form's lengths are twips.
using Twips::ToPixels;

namespace {

// The same constant is added to the menu and compared against the selected item's text, so the two
// cannot drift apart.
const QString kConfigureItem = QStringLiteral("Configure &Controller...");
const QString kFilter = QStringLiteral("Wyndle Programs (*.Wyndle)|*.Wyndle");
constexpr int32_t kVersionCode = 1;
// Must divide 100 evenly: UpdateProgramInfo multiplies by 100 / kSamplesPerSecond in integer
// arithmetic to get hundredths of a second.
constexpr int32_t kSamplesPerSecond = 50;

}  // namespace

WyndleControl::WyndleControl(QWidget* parent) : EditorControl(parent) {
    setObjectName(QStringLiteral("WyndleControl"));
    resize(ToPixels(4470), ToPixels(4215));

    commands = new WyndleDeviceCommands(this);
    connect(commands, &WyndleDeviceCommands::SampleReceived, this, &WyndleControl::AppendSample);
    connect(commands, &WyndleDeviceCommands::ProgressChanged, this, &WyndleControl::SetProgress);
    connect(commands, &WyndleDeviceCommands::SettingsRead, this, &WyndleControl::OpenConfiguration);
    connect(commands, &WyndleDeviceCommands::CommandEnded, this, &WyndleControl::EndCommand);
    MyMessenger = new Messenger(this);
    optionsMenu = new MenuList(this);
    optionsMenu->Initialize(MyMessenger);
    optionsMenu->Add(kConfigureItem);
    connect(MyMessenger, &Messenger::MessageReceived, this,
            [this](const QString& messageType, QObject* sender, QVariant& e) {
                MyMessenger_MessageReceived(messageType, sender, e);
            });

    // Builds panel i. Program 1's frame sits at 120 twips and program 2's at 2160. Each click
    // lambda captures i by value, so every handler knows its own program.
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

        // Captures frame and number by reference, so it is only used within this iteration of the
        // loop.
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
        // A change in the history's save state refreshes both the frame caption (GetCaption) and
        // the length label.
        connect(history, &History::SaveStateChanged, this, [this, i] { UpdateProgramInfo(i); });
    }

    FitCaptions(this, {openButton[0], saveButton[0], downloadButton[0], uploadButton[0], openButton[1],
                       saveButton[1], downloadButton[1], uploadButton[1]});

    // The link holds the device only while a command runs.
    QVComm::CommLink().SetMaintainConnection(false);

    // The filter, type and version codes and the loader let OpenHistory and SaveHistoryAs read and
    // write program files. The loader rebuilds WyndleUndoablePWMChange records from them.
    // UpdateProgramInfo shows the initial 0.00 seconds.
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

// The assert guards the narrowing cast; outside 0..255, the uint8_t conversion would wrap, so 256
// would store 0.
void WyndleControl::AddBlock(int32_t value) {
    QVDebug::Assert(value >= 0 && value <= 255, QString());
    programs.at(currentProgram).Append(static_cast<uint8_t>(value));
}

void WyndleControl::RemoveBlock() {
    programs.at(currentProgram).RemoveAtEnd();
}

// Worked example: 75 samples give 75 × 2 = 150 hundredths, so the label reads "1.50 seconds". The
// remainder is padded to two digits, so 51 samples read "1.02".
void WyndleControl::UpdateProgramInfo(int i) {
    programFrame[i]->setTitle(programHistory[i]->GetCaption(QStringLiteral("Program %1").arg(i + 1), true));
    // Length / 50 in hundredths is exact: two hundredths a sample.
    const int64_t hundredths = static_cast<int64_t>(programs[i].Length()) * (100 / kSamplesPerSecond);
    const QString text = QStringLiteral("%1.%2 seconds")
                             .arg(hundredths / 100)
                             .arg(static_cast<int>(hundredths % 100), 2, 10, QLatin1Char('0'));
    // The label is only reset and marked when its text actually changes, so an unchanged label is
    // never queued for a repaint.
    if (programInfo[i]->text() != text) {
        programInfo[i]->setText(text);
        // No window messages are processed during a transfer.
        repaints.Changed(programInfo[i]);
    }
}

// The text stays empty at the start (done 0), at completion (done equals total) and with no total,
// which also avoids dividing by zero. Done 2 of total 3 gives 66.7, which rounds to "67%".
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
    // A zero total clears the progress label, and Flush then draws every label marked during the
    // command.
    SetProgress(0, 0);
    repaints.Flush();
}

void WyndleControl::DownloadButton_Click(int index) {
    RunFromEventLoop([&] {
        // currentProgram is set before Download, so the samples it delivers through AppendSample
        // are recorded on this program. The EmptyProgram callback lets the download stop when the
        // save prompt is cancelled.
        currentProgram = index;
        commands->Download(index, [this, index] { return EmptyProgram(index); });
    });
}

void WyndleControl::UploadButton_Click(int index) {
    RunFromEventLoop([&] {
        currentProgram = index;
        commands->Upload(index, programs[index]);
    });
}

void WyndleControl::OpenButton_Click(int index) {
    RunFromEventLoop([&] {
        currentProgram = index;
        // The length label is only refreshed when OpenHistory reports success.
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
    // Only a MenuItemSelected message whose payload text equals the configure item starts
    // anything; the sender is ignored.
    if (messageType == QStringLiteral("MenuItemSelected") && e.toString() == kConfigureItem) {
        RunFromEventLoop([&] { ReadControllerSettings(); });
    }
}

// The constructor connects SettingsRead to OpenConfiguration, which is where the settings read
// here end up in a dialog.
void WyndleControl::ReadControllerSettings() {
    commands->ReadSettings();
}

bool WyndleControl::WriteOptions(int32_t receiverNumber) {
    return commands->WriteSettings(receiverNumber);
}

void WyndleControl::ProcessPacket(QVPacket& packet) {
    commands->ProcessPacket(packet);
}

// NewHistory may prompt to save the current program. If the history still has records afterwards,
// the prompt was cancelled.
bool WyndleControl::EmptyProgram(int program) {
    History& history = *programHistory.at(program);
    history.NewHistory();
    // Not empty: the save prompt was cancelled.
    return history.Length() == 0;
}

// Recording applies the change, whose Redo is AddBlock, so the sample goes to the program named by
// currentProgram.
void WyndleControl::AppendSample(uint8_t sample) {
    auto change = std::make_shared<WyndleUndoablePWMChange>();
    change->Initialize(this, sample);
    programHistory[currentProgram]->Record(change, true);
}

QWidget* WyndleControl::HostWindow() {
    // interfaceChanger is a QPointer, so a changer that was destroyed reads as null and the
    // editor's own window is used instead.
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
    // Closed dialogs leave null QPointers, which are pruned before each new dialog is added, so
    // the list only holds dialogs still alive.
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(), [](const auto& d) { return d.isNull(); }),
                  dialogs.end());
    dialogs.emplace_back(dialog);
    // The editor deletes its dialogs before it goes, so the writer never outlives it.
    dialog->Initialize([this](int32_t number) { return WriteOptions(number); }, receiverNumber);
    dialog->ShowOverOwner();
}
