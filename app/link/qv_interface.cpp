/*
 * Ties the hosted editor to the link. Link class changes select an editor, received packets go to
 * the current editor, and readiness is reported to the editor only when it changes. To change
 * editors, the current one must agree to unload; then InterfaceSwapRequested lets the host put the
 * new editor in place through a reference, and the new editor gets the changer and is asked for
 * its history. Readiness means the editor's class equals the link's class and the link is ready.
 */
#include "app/link/qv_interface.h"

#include <exception>

#include "app/core/qv_debug.h"
#include "app/history/history.h"
#include "app/link/editor_control.h"
#include "app/link/editor_factory.h"
#include "app/link/qv_comm_link.h"

QWidget* QVInterfaceChanger::Form() {
    QWidget* rootForm = nullptr;
    // A connected handler fills in the form through the reference; the result stays null when no
    // handler does.
    emit FormNeeded(rootForm);
    return rootForm;
}

QVInterface::QVInterface(const EditorFactory& editors, QObject* parent)
    : QObject(parent), link_(QVComm::CommLink()), editors_(editors), changer_(new QVInterfaceChanger(this)) {
    connect(&link_, &QVCommLink::ClassChanged, this, &QVInterface::FollowLinkClass);
    connect(&link_, &QVCommLink::PacketReceived, this, &QVInterface::MyCommLink_PacketReceived);
    connect(&link_, &QVCommLink::ReadyStateChanged, this, &QVInterface::NotifyReadyState);
    connect(changer_, &QVInterfaceChanger::ClassChanging, this, &QVInterface::SelectUI);
}

QVInterface::~QVInterface() {
    // The link outlives this object; it must not reach a half-destroyed one.
    disconnect(&link_, nullptr, this, nullptr);
}

void QVInterface::SelectUI(const QString& name) {
    // Asking for the class already shown does nothing, and an unknown class leaves the current
    // editor and class in place.
    if (name == interfaceClass_) {
        return;
    }
    if (!editors_.Has(name)) {
        QVDebug::DebugWriteLine(QStringLiteral("No editor for class '") + name + QStringLiteral("'."));
        NotifyReadyState();
        return;
    }
    if (ui_) {
        bool agreed = false;
        // A refusal or an exception keeps the current editor; only the readiness is reported
        // again.
        try {
            agreed = ui_->UnloadUI();
        } catch (const std::exception&) {
            agreed = false;
        }
        if (!agreed) {
            NotifyReadyState();
            return;
        }
    }
    // The class is recorded before the swap, so InterfaceReady already answers for the new class
    // inside the swap handlers.
    interfaceClass_ = name;

    EditorControl* ui = ui_;
    // The host gets the current editor by reference and may replace it; whatever it leaves behind,
    // null included, becomes the editor.
    emit InterfaceSwapRequested(name, ui);
    ui_ = ui;

    History* history = nullptr;
    if (ui_) {
        try {
            ui_->SetInterfaceChanger(changer_);
        } catch (const std::exception&) {
        }
        try {
            history = ui_->historyObject();
        } catch (const std::exception&) {
            history = nullptr;
        }
    }
    // Stays null when there is no editor or the editor has no history.
    history_ = history;
    emit InterfaceChanged();
    if (ui_) {
        ui_->setVisible(true);
    }
    NotifyReadyState();
}

QWidget* QVInterface::Form() {
    return changer_->Form();
}

History* QVInterface::InterfaceHistory() const {
    return history_;
}

EditorControl* QVInterface::UI() const {
    return ui_;
}

bool QVInterface::InterfaceReady() const {
    return interfaceClass_ == link_.Class();
}

bool QVInterface::ready() const {
    return InterfaceReady() && link_.ready();
}

void QVInterface::Initialize(const QString& classToOpen) {
    // An empty name means the interface follows the class the link reports.
    SelectUI(classToOpen.size() >= 1 ? classToOpen : link_.Class());
    NotifyReadyState();
}

void QVInterface::NotifyReadyState() {
    const bool now = ready();
    // Only a change is passed on, so an editor is not told the same state twice.
    if (now == lastReadyState_) {
        return;
    }
    lastReadyState_ = now;
    if (ui_) {
        ui_->UpdateReadyState(now);
    }
}

void QVInterface::FollowLinkClass() {
    SelectUI(link_.Class());
    NotifyReadyState();
}

void QVInterface::MyCommLink_PacketReceived(QVPacket& packet) {
    if (ui_) {
        ui_->ProcessPacket(packet);
    }
}
