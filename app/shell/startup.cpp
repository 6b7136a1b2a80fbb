#include "app/shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/event_entry.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_paths.h"
#include "app/core/qv_utilities.h"
#include "app/core/startup_switches.h"
#include "app/core/top_level.h"
#include "app/link/qv_products.h"
#include "app/shell/main_form.h"
#include "app/shell/program_run.h"
#include "app/shell/registry_key.h"
#include "platform/single_instance/single_instance.h"

namespace Startup {
namespace {

struct State {
    QPointer<MainForm> mainForm;
    std::unique_ptr<qvinstance::SingleInstance> instance;
    QMetaObject::Connection copyData;
};

State& Module() {
    static State state;
    return state;
}

// A later start brings the program forward without taking the user's input from where it is. An open
// pop-up (a menu, a combo box's list) holds the keyboard and the pointer: raising or activating any
// window would take the grab from it, and the next Escape would then reach the dialog under it. The
// user is working in the program then, so nothing needs to come forward. Otherwise the window the user
// works in comes forward: a modal dialog over the main window, or the main window itself.
void BringToFront(MainForm* form) {
    if (!form || QApplication::activePopupWidget()) {
        return;
    }
    if (form->isMinimized()) {
        form->showNormal();
    }
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* target = modal ? modal : form;
    target->raise();
    target->activateWindow();
}

// A handed-over document opens when the program is back at its top level: a prompt, a dialog, a
// menu, a history step or a device command that is running would have its document replaced under
// it. Documents handed over meanwhile open afterwards, in the order they came, each after its own
// save prompt; none opens once the window has gone.
void OpenHandedOver(const QString& path) {
    State& state = Module();
    if (!state.mainForm) {
        return;
    }
    TopLevel::RunAtTopLevel(state.mainForm, [path] {
        if (MainForm* form = Module().mainForm) {
            form->OpenFile(path);
        }
    });
}

// A document named on the command line is the file of the folder it was named in, which need not be
// the first instance's: it is made absolute here, before it is handed over or opened.
//
// "." and ".." are folded as the system resolves them: ".." after a symbolic link leaves the folder
// the link points to, so it is resolved there; other links stay as named. Where the system could not
// go on (a ".." after a name that is no folder), the path stays as given, and the open then says
// that no such file was found.
QString AbsoluteDocumentPath(const QString& path) {
    if (path.isEmpty()) {
        return path;
    }
    // The folder's path without its final "/": empty for the root.
    QString folded = QDir::isAbsolutePath(path) ? QString() : QDir::currentPath();
    if (folded == QLatin1String("/")) {
        folded.clear();
    }
    const QString given = QDir::isAbsolutePath(path) ? path : folded + QLatin1Char('/') + path;
    // A name whose last part is empty, "." or ".." names a folder, as it does for the system: the
    // result keeps a final "/", so that it never opens a file of the folder's name.
    const QString last = path.section(QLatin1Char('/'), -1);
    const bool folder = last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..");
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            const QFileInfo here(folded.isEmpty() ? QStringLiteral("/") : folded);
            if (!here.isDir()) {
                return given;
            }
            if (here.isSymLink()) {
                folded = here.canonicalFilePath();
            }
            folded.truncate(std::max<qsizetype>(0, folded.lastIndexOf(QLatin1Char('/'))));
            continue;
        }
        folded += QLatin1Char('/') + part;
    }
    return folded.isEmpty() || folder ? folded + QLatin1Char('/') : folded;
}

}  // namespace

bool Main(const QString& commandLine, const EditorFactory& editors) {
    State& state = Module();
    Branding::ApplyVersionResource();
    QVRegistry::SelectUserHive();
    CommandLine parsed = ParseCommandLine(commandLine);
    parsed.documentPath = AbsoluteDocumentPath(parsed.documentPath);
    ApplySwitches(parsed);
    if (parsed.registerTypes) {
        RegisterAllFileAssociations();
        return false;
    }

    auto instance = std::make_unique<qvinstance::SingleInstance>(Branding::InstanceProperty());
    if (!instance->AcquireFirstInstanceLock()) {
        if (!instance->FindPrevious()) {
            return false;
        }
        instance->RequestForeground();
        if (!parsed.documentPath.isEmpty()) {
            // Paths cross in the system's code page, exactly their bytes.
            instance->SendCopyData(kOpenDocumentTag, parsed.documentPath.toUtf8());
        }
        return false;
    }

    QVDebug::Assert(state.mainForm.isNull());
    auto* form = new MainForm(editors);
    state.mainForm = form;
    state.instance = std::move(instance);
    state.instance->Publish();
    QObject::connect(state.instance.get(), &qvinstance::SingleInstance::ForegroundRequested, form,
                     [form] { BringToFront(form); });
    if (!IsRunningInDevelopmentEnvironment()) {
        state.copyData = QObject::connect(state.instance.get(), &qvinstance::SingleInstance::CopyDataReceived,
                                          form, [](quint32 tag, const QByteArray& data) {
                                              RunFromEventLoop([&] { HandleCopyData(tag, data); });
                                          });
    }
    form->Initialize(parsed.documentPath);
    form->show();
    return true;
}

void HandleCopyData(quint32 tag, const QByteArray& data) {
    if (data.size() <= 0) {
        return;
    }
    if (tag == kOpenDocumentTag) {
        OpenHandedOver(QString::fromUtf8(data));
    }
}

void Shutdown() {
    State& state = Module();
    // The window can no longer be found, and the lock goes with it, so a program started from here
    // (the restart after an update) becomes the first instance itself.
    if (state.instance) {
        if (!IsRunningInDevelopmentEnvironment()) {
            QObject::disconnect(state.copyData);
        }
        state.instance->Unpublish();
        state.instance.reset();
    }
    if (state.mainForm) {
        state.mainForm->deleteLater();
    }
    state.mainForm = nullptr;
    RegisterAllFileAssociations();
    const QString restart = RestartCommand();
    if (restart.size() >= 1) {
        // Only a program of the program's own folder: a path in the command counts by its file name.
        QVOS::RunBesideExe(QVIO::GetFileName(restart));
    }
    BrandingForm::Unload();
}

void RegisterAllFileAssociations() {
    if (IsRunningInDevelopmentEnvironment()) {
        return;
    }
    const QVProductList& products = QVProducts::ProductList();
    for (int32_t i = 1; i <= products.Size(); ++i) {
        products.ByIndex(i).RegisterFileAssociations();
    }
}

MainForm* GlobalMainForm() {
    return Module().mainForm;
}

}  // namespace Startup
