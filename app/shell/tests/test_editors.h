#pragma once

// Editors for the main window's tests, made from a description, each recording what the window and
// the interface object asked of it. EditorClass::kWyndle stands in for the PWM editor.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <memory>
#include <vector>

#include "app/history/history.h"
#include "app/history/menu_list.h"
#include "app/history/messenger.h"
#include "app/link/editor_control.h"
#include "app/link/editor_factory.h"
#include "app/link/qv_interface.h"

namespace frametest {

struct TestEditorTraits {
    bool history = false;    // a History that reads and writes "Marker" records
    bool unload = false;     // agrees to be replaced
    int suggestedWidth = 0;  // twips; 0 asks for no size
    int suggestedHeight = 0;
    QStringList options;  // non-empty: an Options menu with these items
    bool clipboard = false;
    QString switchOnPacket;  // asks for this class from inside its packet handler
};

class TestEditor : public EditorControl {
    Q_OBJECT
  public:
    TestEditor(const QString& className, const TestEditorTraits& traits, QWidget* parent);

    void UpdateReadyState(bool ready) override { readyCalls.push_back(ready); }
    void ProcessPacket(QVPacket& packet) override;
    bool UnloadUI() override { return traits_.unload; }
    bool SetInterfaceChanger(QVInterfaceChanger* changer) override {
        this->changer = changer;
        return true;
    }
    History* historyObject() override { return history_; }
    Messenger* Clipboard_Messenger() override { return traits_.clipboard ? messenger_ : nullptr; }
    MenuList* OptionsMenu() override { return optionsMenu_; }
    bool SetDebugger(QVDebugger* debugger) override {
        this->debugger = debugger;
        return true;
    }
    bool GetSuggestedClientSize(int& width, int& height) override;

    bool HasClipboard() const override { return traits_.clipboard; }
    bool Clipboard_CanCut() override { return can[0]; }
    bool Clipboard_CanCopy() override { return can[1]; }
    bool Clipboard_CanPaste() override;
    bool Clipboard_CanDelete() override { return can[3]; }
    void Clipboard_Cut() override { commands.push_back(QStringLiteral("Cut")); }
    void Clipboard_Copy() override { commands.push_back(QStringLiteral("Copy")); }
    void Clipboard_Paste() override { commands.push_back(QStringLiteral("Paste")); }
    void Clipboard_Delete() override { commands.push_back(QStringLiteral("Delete")); }

    // Records one undoable change (dirtying the document).
    void Edit();
    // Tells the window that the clipboard answers changed.
    void NotifyClipboardChanged();

    QString className;
    std::vector<bool> readyCalls;
    std::vector<QString> packets;   // "<channel> [payload]"
    std::vector<QString> commands;  // clipboard commands, in order
    std::vector<QString> selectedOptions;
    QVInterfaceChanger* changer = nullptr;
    QVDebugger* debugger = nullptr;
    bool can[4] = {false, false, false, false};
    bool canPasteThrows = false;

  private:
    TestEditorTraits traits_;
    History* history_ = nullptr;
    Messenger* messenger_;
    MenuList* optionsMenu_ = nullptr;
};

// Takes the place of the desktop's handlers for the schemes given, recording every address opened.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    explicit UrlRecorder(QStringList schemes);
    ~UrlRecorder() override;

    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url.toString()); }

    std::vector<QString> opened;

  private:
    QStringList schemes_;
};

// Makes a History that reads and writes the test editors' documents, placed on parent.
History* MakeDocumentHistory(QObject* parent);

// The factory of a test: the frame's own screens and the test editors registered on it.
class TestEditors {
  public:
    TestEditors();

    void Register(const QString& className, const TestEditorTraits& traits);
    const EditorFactory& factory() const { return factory_; }

    // Every test editor made, oldest first (null once deleted).
    const std::vector<QPointer<TestEditor>>& made() const { return made_; }
    TestEditor* Last() const { return made_.empty() ? nullptr : made_.back().data(); }

  private:
    EditorFactory factory_;
    std::vector<QPointer<TestEditor>> made_;
};

}  // namespace frametest
