/*
 * Builds test editors that a window test drives. Each TestEditor takes its behaviour from a
 * TestEditorTraits value and appends every call the window makes on it (ready states, packets,
 * clipboard commands and chosen menu items) to public vectors. TestEditors registers one factory
 * entry per class name; each entry builds an editor and keeps a QPointer to it, so a test can
 * reach the newest one through Last. MakeDocumentHistory gives editors a History whose loader
 * turns "Marker" records into do-nothing changes. UrlRecorder sends the desktop's URL handling for
 * the given schemes to its Open method until it is destroyed.
 */
#include "app/shell/tests/test_editors.h"

#include <QDesktopServices>
#include <stdexcept>

#include "app/history/qv_do_nothing_change.h"
#include "app/link/qv_buffer.h"
#include "app/shell/shell_screens.h"

namespace frametest {
namespace {

class MarkerLoader : public HistoryLoader {
  public:
    // Only the exact prefix "Marker" yields a change, a new do-nothing one each time; every other
    // prefix yields null.
    std::shared_ptr<UndoableChange> Load(const QString& prefix) override {
        if (prefix == QLatin1String("Marker")) {
            return std::make_shared<QVDoNothingChange>();
        }
        return nullptr;
    }
};

}  // namespace

UrlRecorder::UrlRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
    for (const QString& scheme : schemes_) {
        // The handler is named by method, so Open must stay Q_INVOKABLE for QDesktopServices to
        // reach it.
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
}

UrlRecorder::~UrlRecorder() {
    // Unsetting each scheme here keeps the desktop services from calling Open on a destroyed
    // recorder.
    for (const QString& scheme : schemes_) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

History* MakeDocumentHistory(QObject* parent) {
    auto* history = new History(parent);
    history->SetTypeCode(QStringLiteral("TestDocument"));
    history->SetVersionCode(1);
    history->SetFilter(QStringLiteral("Wyndle File|*.Wyndle"));
    history->SetHistoryLoader(std::make_shared<MarkerLoader>());
    return history;
}

TestEditor::TestEditor(const QString& name, const TestEditorTraits& traits, QWidget* parent)
    : EditorControl(parent), className(name), traits_(traits), messenger_(new Messenger(this)) {
    // Without traits.history, history_ stays null, and historyObject returns null.
    if (traits.history) {
        history_ = MakeDocumentHistory(this);
    }
    if (!traits.options.isEmpty()) {
        optionsMenu_ = new MenuList(this);
        for (const QString& item : traits.options) {
            optionsMenu_->Add(item);
        }
        // The menu is given messenger_, the object whose MenuItemSelected messages the connection
        // below records.
        optionsMenu_->Initialize(messenger_);
    }
    connect(messenger_, &Messenger::MessageReceived, this,
            [this](const QString& type, QObject*, QVariant& e) {
                // Only menu selections are recorded, as the payload's text; other messages, such
                // as the "Update" from NotifyClipboardChanged, pass without trace.
                if (type == QLatin1String("MenuItemSelected")) {
                    selectedOptions.push_back(e.toString());
                }
            });
}

void TestEditor::ProcessPacket(QVPacket& packet) {
    // A class switch is asked for only when traits name one and SetInterfaceChanger has supplied a
    // changer.
    if (!traits_.switchOnPacket.isEmpty() && changer) {
        changer->SetClass(traits_.switchOnPacket);
    }
    // Still running in the replaced editor: it must still be there.
    packets.push_back(QString::number(packet.Channel()) + QStringLiteral(" [") + packet.buffer().ToString() +
                      QStringLiteral("]"));
}

bool TestEditor::GetSuggestedClientSize(int& width, int& height) {
    // Only the width decides: a width of 0 or less means no suggestion, while a positive width
    // returns the height as it stands, even 0.
    if (traits_.suggestedWidth <= 0) {
        return false;
    }
    width = traits_.suggestedWidth;
    height = traits_.suggestedHeight;
    return true;
}

bool TestEditor::Clipboard_CanPaste() {
    // can[0] to can[3] answer cut, copy, paste and delete in that order, but with canPasteThrows
    // set the paste query throws instead.
    if (canPasteThrows) {
        throw std::runtime_error("no clipboard");
    }
    return can[2];
}

// Needs an editor made with traits.history set, since history_ is used unchecked.
void TestEditor::Edit() {
    history_->Record(std::make_shared<QVDoNothingChange>());
}

void TestEditor::NotifyClipboardChanged() {
    // The window can only hear this notice if traits.clipboard is set, because only then does
    // Clipboard_Messenger hand out messenger_.
    QVariant e;
    messenger_->Notify(QStringLiteral("Update"), this, e);
}

TestEditors::TestEditors() {
    RegisterShellScreens(factory_);
}

void TestEditors::Register(const QString& className, const TestEditorTraits& traits) {
    // className and traits are copied into the creator, and each new editor's QPointer in made_
    // turns null once Qt deletes it.
    factory_.Register(className, [this, className, traits](QWidget* parent) {
        auto* editor = new TestEditor(className, traits, parent);
        made_.emplace_back(editor);
        return editor;
    });
}

}  // namespace frametest
