/*
 * Runs one driver installer step from a small borderless notice window and closes once that step
 * has ended. Load shows the window and starts the step. StartProgram launches it as a child
 * process and starts a 500 ms timer, and TimerTick polls the child, counts the finished step and
 * then ends the window, because RunNextStep acts only while no step has finished. A start that
 * fails, or a QVLib::BindingError caught by Guarded, shows an error box and ends at once. End and
 * closeEvent both reach MarkEnded, which emits ended only the first time.
 */
#include "driver_installer/main_form.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <system_error>

#include "app/core/branding.h"
#include "app/qvlib/qvlib.h"
#include "driver_installer/child_process.h"

namespace drvsetup {
namespace {

// The window's layout in pixels (twips / 15).
constexpr int kFormWidth = 370;    // 5550
constexpr int kFormHeight = 81;    // 1215
constexpr int kNoticeTop = 32;     // 480
constexpr int kNoticeWidth = 366;  // 5490
constexpr int kNoticeHeight = 17;  // 255
constexpr int kPollIntervalMs = 500;

// query fills the owned string through its address; the units are narrowed and decoded with the
// file-name encoding, the same one StartProgram uses to encode paths back into bytes.
QString ReadFolder(void (*query)(BSTR*)) {
    qvstr::OwnedBstr folder;
    query(folder.address());
    return QFile::decodeName(QByteArray::fromStdString(qvstr::NarrowString(folder.units())));
}

void ShowErrorBox(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

// mainContainer_ must be built before driverNotify_, because the label is parented to it and
// members start in declaration order; Qt's parenting deletes both with this widget.
MainForm::MainForm(QString programFolder, ErrorBox errorBox)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      programFolder_(std::move(programFolder)),
      errorBox_(std::move(errorBox)),
      mainContainer_(new QWidget(this)),
      driverNotify_(new QLabel(mainContainer_)) {
    if (!errorBox_) {
        // Without a supplied box, a modal QMessageBox parented to this form is shown, and it
        // blocks until OK is pressed.
        errorBox_ = [this](const QString& title, const QString& text) { ShowErrorBox(this, title, text); };
    }
    setObjectName("MainForm");
    setWindowTitle("Install Tavrel Drivers");
    setFixedSize(kFormWidth, kFormHeight);
    mainContainer_->setObjectName("MainContainer");
    mainContainer_->setGeometry(0, 0, kFormWidth, kFormHeight);
    driverNotify_->setObjectName("DriverNotify");
    driverNotify_->setAlignment(Qt::AlignCenter);
    driverNotify_->setGeometry(0, kNoticeTop, kNoticeWidth, kNoticeHeight);
    driverNotify_->setText("Installing the {Product} drivers, please wait...");
    timer_.setInterval(kPollIntervalMs);
    // Each tick runs through Guarded, so a binding failure while polling also ends the program
    // with a message.
    connect(&timer_, &QTimer::timeout, this, [this] { Guarded([this] { TimerTick(); }); });
}

MainForm::~MainForm() {
    CloseProcessHandle();
}

void MainForm::Load() {
    QString caption = driverNotify_->text();
    // The placeholder is replaced only here, so until Load runs the label still reads {Product}.
    caption.replace("{Product}", Branding::ProductName, Qt::CaseSensitive);
    driverNotify_->setText(caption);

    // Moves the window's own centre onto the centre of the available screen area; with no primary
    // screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    // The window is shown first so the notice is visible while the installer runs; RunNextStep's
    // result is ignored here.
    Guarded([this] { RunNextStep(); });
}

void MainForm::closeEvent(QCloseEvent* event) {
    // Window termination: stop watching the installer; closing the window ends the program.
    timer_.stop();
    CloseProcessHandle();
    event->accept();
    MarkEnded();
}

void MainForm::End() {
    timer_.stop();
    CloseProcessHandle();
    // close() normally reaches closeEvent, which calls MarkEnded as well; the ended_ flag keeps
    // the signal to one emission.
    close();
    MarkEnded();
}

void MainForm::MarkEnded() {
    if (!ended_) {
        ended_ = true;
        emit ended();
    }
}

QString MainForm::GetDriversPath() const {
    QString path = programFolder_;
    // Adds a separator only when one is missing: "/opt/app" and "/opt/app/" both give
    // "/opt/app/Drivers", "/" gives "/Drivers", and an empty folder gives the relative "Drivers".
    if (!path.isEmpty() && !path.endsWith('/')) {
        path += '/';
    }
    return path + "Drivers";
}

QString MainForm::GetSystemDirectoryPath() const {
    return ReadFolder(QVLib::OS_GetSystemDirectory);
}

QString MainForm::GetWindowsDirectoryPath() const {
    return ReadFolder(QVLib::OS_GetWindowsDirectory);
}

QString MainForm::GetLastErrorMessage() const {
    // A code of 0 gives an empty reason, and StartProgram then adds no reason line.
    if (lastError_ == 0) {
        return {};
    }
    return QString::fromLocal8Bit(std::generic_category().message(lastError_));
}

void MainForm::StartProgram(const QString& path, const QStringList& arguments) {
    // The command line is only shown; the program gets its arguments as a list, so a path with blanks
    // stays one argument and nothing is read by a shell.
    QString commandLine = '"' + path + '"';
    // Only the path is quoted and the arguments are joined unquoted, e.g. "/w/RunDLL32"
    // setupapi,InstallHinfSection DefaultInstall 132 /p/ftd2xx.inf.
    if (!arguments.isEmpty()) {
        commandLine += ' ' + arguments.join(' ');
    }
    std::vector<std::string> argumentBytes;
    for (const QString& argument : arguments) {
        argumentBytes.push_back(QFile::encodeName(argument).toStdString());
    }
    const StartResult started = StartChild(QFile::encodeName(path).toStdString(), argumentBytes);
    // A pid of 0 marks a failed start. The error code is kept so the system's text, e.g. "No such
    // file or directory", goes before the path line.
    if (started.pid == 0) {
        lastError_ = started.error;
        QString text = "Could not start program.";
        const QString reason = GetLastErrorMessage();
        if (!reason.isEmpty()) {
            text += '\n' + reason;
        }
        text += "\nPath: " + commandLine;
        errorBox_("Error", text);
        End();
        return;
    }
    process_ = started.pid;
    // The timer runs only while a child is being watched.
    timer_.start();
}

void MainForm::RunInfInstall(const QString& infPath, const QString& section) {
    StartProgram(GetWindowsDirectoryPath() + "/RunDLL32",
                 {"setupapi,InstallHinfSection", section, "132", infPath});
}

bool MainForm::RunNextStep() {
    // Only the first call starts a step. Once TimerTick has counted a finished step, this returns
    // false and the caller ends the window, so the installer never runs twice.
    if (finishedSteps_ != 0) {
        return false;
    }
    // Any non-zero answer counts as the NT family; otherwise the INF is installed through RunDLL32
    // from the Windows directory.
    if (QVLib::OS_IsWinNT() != 0) {
        // OS_IsWin64 answers 0 on every system, so the x86 package is the one started.
        const char* package = QVLib::OS_IsWin64() == -1 ? "/FTDI/WinNT/DPInstx64" : "/FTDI/WinNT/DPInstx86";
        StartProgram(GetDriversPath() + package, {});
    } else {
        RunInfInstall(GetDriversPath() + "/FTDI/Win9X/ftd2xx.inf", "DefaultInstall");
    }
    return true;
}

void MainForm::CloseProcessHandle() {
    // A step that still runs goes on by itself; drvsetup only stops watching it.
    process_ = 0;
}

void MainForm::TimerTick() {
    if (process_ == 0) {
        return;
    }
    // With polling every 500 ms, the window closes up to half a second after the child exits.
    if (PollChild(process_) == ChildStatus::kRunning) {
        return;
    }
    // The installer's exit code is not examined: drvsetup ends the same way either way.
    CloseProcessHandle();
    // The count goes up before RunNextStep so that call sees a finished step and declines.
    ++finishedSteps_;
    if (!RunNextStep()) {
        End();
    }
}

void MainForm::Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const QVLib::BindingError& error) {
        // The timer is stopped before the modal box runs its own event loop, so no tick can fire
        // while the box is open.
        timer_.stop();
        errorBox_("Error", QString::fromLocal8Bit(error.what()));
        End();
    }
}

}  // namespace drvsetup
