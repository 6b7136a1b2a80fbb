/*
 * Answers prompts from a first-in, first-out script. Each Show method builds a ShownPrompt, and
 * Present takes the front answer only when its kind fits, records the prompt with that outcome and
 * runs the hook. The Show method then returns the answer or its fallback. A front answer of
 * another kind stays queued for a later prompt of its kind, and a file answer, queued as OpenFile,
 * is taken by either file dialog.
 */
#include "app/core/scripted_prompt_service.h"

namespace {

// The lowest standard button offered: OK before Yes before No before Cancel.
PromptButton FirstOffered(PromptButtons buttons) {
    // Shifting past the top bit makes bit 0 and ends the loop, so each bit is tried once, lowest
    // first. When none is set the result is NoButton.
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
        if (buttons.testFlag(static_cast<PromptButton>(bit))) {
            return static_cast<PromptButton>(bit);
        }
    }
    return QMessageBox::NoButton;
}

bool IsFileKind(ShownPrompt::Kind kind) {
    return kind == ShownPrompt::Kind::OpenFile || kind == ShownPrompt::Kind::SaveFile;
}

}  // namespace

void ScriptedPromptService::AnswerMessage(PromptButton button) {
    Answer answer;
    answer.kind = ShownPrompt::Kind::Message;
    answer.button = button;
    answer.given = true;
    script_.push_back(answer);
}

void ScriptedPromptService::AnswerFile(std::optional<FileAnswer> file) {
    Answer answer;
    answer.kind = ShownPrompt::Kind::OpenFile;
    // A missing file answer is queued as not given, so the dialog reads as cancelled with an empty
    // file value.
    answer.given = file.has_value();
    answer.file = file.value_or(FileAnswer{});
    script_.push_back(answer);
}

void ScriptedPromptService::AnswerColor(std::optional<QColor> color) {
    Answer answer;
    answer.kind = ShownPrompt::Kind::Color;
    answer.given = color.has_value();
    answer.color = color.value_or(QColor());
    script_.push_back(answer);
}

void ScriptedPromptService::AnswerInput(std::optional<QString> input) {
    Answer answer;
    answer.kind = ShownPrompt::Kind::Input;
    answer.given = input.has_value();
    answer.input = input.value_or(QString());
    script_.push_back(answer);
}

std::vector<QString> ScriptedPromptService::MessageTexts() const {
    std::vector<QString> texts;
    for (const auto& prompt : shown_) {
        if (prompt.kind == ShownPrompt::Kind::Message) {
            texts.push_back(prompt.message.text);
        }
    }
    return texts;
}

void ScriptedPromptService::Clear() {
    // The hook set by OnShown is kept.
    script_.clear();
    shown_.clear();
    hourglassChanges_.clear();
}

bool ScriptedPromptService::Take(ShownPrompt::Kind kind, Answer& answer) {
    // An empty script, or a front answer of another kind, leaves the script as it is, and the
    // prompt falls back.
    if (script_.empty()) {
        return false;
    }
    const ShownPrompt::Kind next = script_.front().kind;
    if (next != kind && !(IsFileKind(next) && IsFileKind(kind))) {
        return false;
    }
    answer = script_.front();
    script_.pop_front();
    return true;
}

void ScriptedPromptService::Record(ShownPrompt prompt) {
    shown_.push_back(prompt);
    if (hook_) {
        // The hook runs after the prompt is in shown_ and before the Show method returns its
        // answer.
        hook_(prompt);
    }
}

ScriptedPromptService::Answer ScriptedPromptService::Present(ShownPrompt prompt) {
    Answer answer;
    // Take runs before Record, so the recorded prompt carries whether an answer was found.
    prompt.answered = Take(prompt.kind, answer);
    Record(prompt);
    return answer;
}

PromptButton ScriptedPromptService::ShowMessage(const MessageRequest& request) {
    ShownPrompt prompt;
    prompt.kind = ShownPrompt::Kind::Message;
    prompt.message = request;
    const Answer answer = Present(prompt);
    if (answer.given) {
        return answer.button;
    }
    // For an unanswered message: the request's default button, else the lowest offered. Yes|No
    // with no default gives Yes.
    return request.defaultButton != QMessageBox::NoButton ? request.defaultButton
                                                          : FirstOffered(request.buttons);
}

std::optional<FileAnswer> ScriptedPromptService::ShowOpenFile(const FileRequest& request) {
    ShownPrompt prompt;
    prompt.kind = ShownPrompt::Kind::OpenFile;
    prompt.file = request;
    const Answer answer = Present(prompt);
    // A scripted cancel and a missing answer both return nullopt, as a cancelled dialog would.
    return answer.given ? std::optional<FileAnswer>(answer.file) : std::nullopt;
}

std::optional<FileAnswer> ScriptedPromptService::ShowSaveFile(const FileRequest& request) {
    ShownPrompt prompt;
    prompt.kind = ShownPrompt::Kind::SaveFile;
    prompt.file = request;
    const Answer answer = Present(prompt);
    return answer.given ? std::optional<FileAnswer>(answer.file) : std::nullopt;
}

std::optional<QColor> ScriptedPromptService::ShowColor(const ColorRequest& request) {
    ShownPrompt prompt;
    prompt.kind = ShownPrompt::Kind::Color;
    prompt.color = request;
    const Answer answer = Present(prompt);
    return answer.given ? std::optional<QColor>(answer.color) : std::nullopt;
}

std::optional<QString> ScriptedPromptService::ShowInput(const InputRequest& request) {
    ShownPrompt prompt;
    prompt.kind = ShownPrompt::Kind::Input;
    prompt.input = request;
    const Answer answer = Present(prompt);
    return answer.given ? std::optional<QString>(answer.input) : std::nullopt;
}
