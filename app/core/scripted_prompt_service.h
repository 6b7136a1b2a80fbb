#pragma once

// A prompt service for tests: it answers prompts from a script, in order, and records every prompt
// with what it showed. A prompt with no fitting answer left is recorded as unanswered and gets the
// answer a user would least regret: the default button (else the first one offered), or a cancel.

#include <deque>
#include <functional>
#include <vector>

#include "app/core/prompt_service.h"

struct ShownPrompt {
    enum class Kind { Message, OpenFile, SaveFile, Color, Input };
    Kind kind = Kind::Message;
    MessageRequest message;  // Kind::Message
    FileRequest file;        // Kind::OpenFile, Kind::SaveFile
    ColorRequest color;      // Kind::Color
    InputRequest input;      // Kind::Input
    bool answered = false;   // the script held a fitting answer
};

class ScriptedPromptService final : public PromptService {
  public:
    void AnswerMessage(PromptButton button);
    // No value: the dialog is cancelled.
    void AnswerFile(std::optional<FileAnswer> answer);
    void AnswerColor(std::optional<QColor> answer);
    void AnswerInput(std::optional<QString> answer);

    // Runs inside every prompt after it was recorded, as if the user acted while it was shown.
    void OnShown(std::function<void(const ShownPrompt&)> hook) { hook_ = std::move(hook); }

    const std::vector<ShownPrompt>& Shown() const { return shown_; }
    // The texts of the message boxes shown, in order.
    std::vector<QString> MessageTexts() const;
    size_t PendingAnswers() const { return script_.size(); }
    void Clear();

    // Every change of the hourglass state, in order.
    const std::vector<bool>& HourglassChanges() const { return hourglassChanges_; }

  protected:
    PromptButton ShowMessage(const MessageRequest& request) override;
    std::optional<FileAnswer> ShowOpenFile(const FileRequest& request) override;
    std::optional<FileAnswer> ShowSaveFile(const FileRequest& request) override;
    std::optional<QColor> ShowColor(const ColorRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
    void ApplyHourglass(bool on) override { hourglassChanges_.push_back(on); }

  private:
    // One scripted answer; only the members of its kind are meaningful.
    struct Answer {
        ShownPrompt::Kind kind = ShownPrompt::Kind::Message;
        PromptButton button = QMessageBox::NoButton;
        bool given = false;  // false: the dialog is cancelled
        FileAnswer file;
        QColor color;
        QString input;
    };

    // Takes the next answer into `answer` when it is of this kind (the file kinds share one).
    bool Take(ShownPrompt::Kind kind, Answer& answer);
    void Record(ShownPrompt prompt);
    // Takes the answer for the prompt (if the script has one of its kind) and records the prompt.
    Answer Present(ShownPrompt prompt);

    std::deque<Answer> script_;
    std::vector<ShownPrompt> shown_;
    std::vector<bool> hourglassChanges_;
    std::function<void(const ShownPrompt&)> hook_;
};
