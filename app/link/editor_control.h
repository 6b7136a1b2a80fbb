#pragma once

// The contract between the main window and the editor control it hosts.
//
// The host reaches the editor only through these members. UpdateReadyState and ProcessPacket are
// required of every editor. Every other member is optional: its default answers "absent" (false, or
// null), and the host then leaves the matching feature off, exactly as for a member that fails. An
// editor implements only what it offers.

#include <QWidget>

class History;
class MenuList;
class Messenger;
class QVDebugger;
class QVInterfaceChanger;
class QVPacket;

class EditorControl : public QWidget {
public:
    using QWidget::QWidget;
    ~EditorControl() override = default;

    // Required.
    virtual void UpdateReadyState(bool ready) = 0;
    virtual void ProcessPacket(QVPacket& packet) = 0;

    // Agrees to be replaced by another editor. Absent (false), or throwing, refuses the replacement.
    virtual bool UnloadUI() { return false; }

    // Hands the editor the changer through which it asks for another editor or the host window.
    // False when the editor has no use for it.
    virtual bool SetInterfaceChanger(QVInterfaceChanger* changer) {
        (void)changer;
        return false;
    }

    // The editor's document history, or null when it offers none.
    virtual History* historyObject() { return nullptr; }

    // The messenger that carries "Update" when the clipboard answers may have changed, or null.
    virtual Messenger* Clipboard_Messenger() { return nullptr; }

    // The items the editor adds to the host's Options menu, or null.
    virtual MenuList* OptionsMenu() { return nullptr; }

    virtual bool SetDebugger(QVDebugger* debugger) {
        (void)debugger;
        return false;
    }

    // Fills in the inner size (twips) the editor asks for; false when it asks for none.
    virtual bool GetSuggestedClientSize(int& width, int& height) {
        (void)width;
        (void)height;
        return false;
    }

    // The clipboard members: HasClipboard false means all eight are absent.
    virtual bool HasClipboard() const { return false; }
    virtual bool Clipboard_CanCut() { return false; }
    virtual bool Clipboard_CanCopy() { return false; }
    virtual bool Clipboard_CanPaste() { return false; }
    virtual bool Clipboard_CanDelete() { return false; }
    virtual void Clipboard_Cut() {}
    virtual void Clipboard_Copy() {}
    virtual void Clipboard_Paste() {}
    virtual void Clipboard_Delete() {}
};
