#pragma once

// Every modal prompt of the program goes through one prompt service: message boxes, file, colour and
// input dialogs. The program shows real Qt dialogs; tests install a ScriptedPromptService that answers
// in order and records what was shown. The service also holds the one hourglass-pointer state, and
// restores the normal pointer before any prompt appears. A prompt counts as an action running
// (top_level.h) while it is shown.

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

enum class PromptIcon { None, Information, Warning, Critical, Question };

using PromptButton = QMessageBox::StandardButton;
using PromptButtons = QMessageBox::StandardButtons;

struct MessageRequest {
    QString title;
    QString text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = QMessageBox::Ok;
    // The button that Enter presses; NoButton leaves the dialog's own choice.
    PromptButton defaultButton = QMessageBox::NoButton;
};

struct FileRequest {
    QString title;
    // Filters as pairs of name and patterns separated by "|": "Wyndle File|*.Wyndle|All Files|*.*".
    QString filter;
    int filterIndex = 1;  // 1-based
    QString initialDirectory;
    QString fileName;
};

struct FileAnswer {
    QString path;
    int filterIndex = 1;  // the filter the user left selected, 1-based
};

struct ColorRequest {
    QString title;
    QColor initial;
};

struct InputRequest {
    QString title;
    QString prompt;
    QString defaultText;
};

class PromptService {
  public:
    virtual ~PromptService() = default;

    // The installed service: real dialogs unless a test installed another one.
    static PromptService& Current();
    // Installs `service` (null puts the real dialogs back) and returns the one it replaces.
    static PromptService* Install(PromptService* service);

    // Each prompt restores the normal pointer first. A cancelled dialog gives no value.
    PromptButton Message(const MessageRequest& request);
    std::optional<FileAnswer> OpenFile(const FileRequest& request);
    std::optional<FileAnswer> SaveFile(const FileRequest& request);
    std::optional<QColor> ChooseColor(const ColorRequest& request);
    std::optional<QString> Input(const InputRequest& request);

    // The hourglass pointer: one state, not a stack. It shows exactly while the program is busy and
    // takes no input: when it goes off, the input given meanwhile is dropped (busy_input.h).
    void SetHourglass(bool on);
    bool Hourglass() const { return hourglass_; }

    // The window prompts are shown over (none: the active window).
    void SetOwner(QWidget* owner) { owner_ = owner; }
    QWidget* Owner() const { return owner_; }

  protected:
    virtual PromptButton ShowMessage(const MessageRequest& request) = 0;
    virtual std::optional<FileAnswer> ShowOpenFile(const FileRequest& request) = 0;
    virtual std::optional<FileAnswer> ShowSaveFile(const FileRequest& request) = 0;
    virtual std::optional<QColor> ShowColor(const ColorRequest& request) = 0;
    virtual std::optional<QString> ShowInput(const InputRequest& request) = 0;
    virtual void ApplyHourglass(bool on) = 0;

  private:
    bool hourglass_ = false;
    QWidget* owner_ = nullptr;
};

// Real Qt dialogs.
class QtPromptService final : public PromptService {
  protected:
    PromptButton ShowMessage(const MessageRequest& request) override;
    std::optional<FileAnswer> ShowOpenFile(const FileRequest& request) override;
    std::optional<FileAnswer> ShowSaveFile(const FileRequest& request) override;
    std::optional<QColor> ShowColor(const ColorRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
    void ApplyHourglass(bool on) override;
};

// Puts the normal pointer back however the operation it guards ends.
class DefaultPointerAtEnd {
  public:
    DefaultPointerAtEnd() = default;
    ~DefaultPointerAtEnd() { PromptService::Current().SetHourglass(false); }
    DefaultPointerAtEnd(const DefaultPointerAtEnd&) = delete;
    DefaultPointerAtEnd& operator=(const DefaultPointerAtEnd&) = delete;
};

// Installs a service for the lifetime of the object and puts the previous one back after.
class ScopedPromptService {
  public:
    explicit ScopedPromptService(PromptService& service) : previous_(PromptService::Install(&service)) {}
    ~ScopedPromptService() { PromptService::Install(previous_); }
    ScopedPromptService(const ScopedPromptService&) = delete;
    ScopedPromptService& operator=(const ScopedPromptService&) = delete;

  private:
    PromptService* previous_;
};

namespace Prompts {

// A message box through the current service; an empty title shows the program's title.
PromptButton ShowMessage(const QString& text, PromptButtons buttons = QMessageBox::Ok,
                         PromptIcon icon = PromptIcon::None, const QString& title = QString(),
                         PromptButton defaultButton = QMessageBox::NoButton);

// The program's error box: titled "Error", critical-stop icon, an OK button.
void ShowError(const QString& text);

// "Name|*.a;*.b|All|*.*" in Qt's form: "Name (*.a *.b);;All (*)". A description that shows its
// patterns itself, "All Files (*.*)", shows only the ones Qt filters by: "All Files (*)".
QString QtFilter(const QString& filter);

}  // namespace Prompts
