/*
 * Routes every prompt through one current service: one a test installed, or else a static Qt one.
 * Each public prompt turns the hourglass off, which ends the busy time and drops the input queued
 * meanwhile. It then counts as an action running while its virtual Show method runs.
 * QtPromptService shows real Qt dialogs over the owner or the active window. Prompts builds
 * message requests and turns pipe-separated filters into Qt's form.
 */
#include "app/core/prompt_service.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QStringList>

#include "app/core/branding.h"
#include "app/core/busy_input.h"
#include "app/core/top_level.h"

namespace {

// Built at the first Current call made while no service is installed.
QtPromptService& RealService() {
    static QtPromptService service;
    return service;
}

// Returned by reference so that Install can assign to it.
PromptService*& Installed() {
    static PromptService* service = nullptr;
    return service;
}

QMessageBox::Icon ToQtIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Critical:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::None:
            break;
    }
    // None ends here too and shows no icon.
    return QMessageBox::NoIcon;
}

QWidget* DialogParent(const PromptService& service) {
    // If the owner is null and no window is active, the dialog has no parent.
    return service.Owner() ? service.Owner() : QApplication::activeWindow();
}

// A description that already shows its patterns, "All Files (*.*)", without them: Qt shows the
// patterns it filters by after the description, and those may differ ("*.*" becomes "*").
QString WithoutShownPatterns(const QString& name) {
    // Example: "All Files (*.*)" gives "All Files", while "Notes (old)" is returned unchanged
    // because its brackets hold no wildcard.
    const QString trimmed = name.trimmed();
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('('));
    if (!trimmed.endsWith(QLatin1Char(')')) || open < 0) {
        return name;
    }
    // Takes the text between the last "(" and the closing ")", excluding both.
    const QString inside = trimmed.mid(open + 1, trimmed.size() - open - 2);
    if (!inside.contains(QLatin1Char('*')) && !inside.contains(QLatin1Char('?'))) {
        return name;  // words in brackets, not patterns
    }
    return trimmed.left(open).trimmed();
}

// The 1-based index of `selected` among the Qt filters of `filter`.
int FilterIndexOf(const QString& filter, const QString& selected) {
    const QStringList filters = Prompts::QtFilter(filter).split(QStringLiteral(";;"));
    const qsizetype index = filters.indexOf(selected);
    // A selection not found among the filters reports the first filter.
    return index < 0 ? 1 : static_cast<int>(index) + 1;
}

QString SelectedQtFilter(const FileRequest& request) {
    const QStringList filters = Prompts::QtFilter(request.filter).split(QStringLiteral(";;"));
    const int index = request.filterIndex - 1;
    // filterIndex 1 picks the first Qt filter; an index out of range gives an empty selection.
    return index >= 0 && index < filters.size() ? filters.at(index) : QString();
}

QString StartPath(const FileRequest& request) {
    // Example: directory "/home/u" and name "a.txt" give "/home/u/a.txt"; if either is empty, the
    // other is used alone.
    if (request.initialDirectory.isEmpty()) {
        return request.fileName;
    }
    if (request.fileName.isEmpty()) {
        return request.initialDirectory;
    }
    QString folder = request.initialDirectory;
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder + request.fileName;
}

}  // namespace

PromptService& PromptService::Current() {
    PromptService* service = Installed();
    return service ? *service : RealService();
}

PromptService* PromptService::Install(PromptService* service) {
    PromptService* previous = Installed();
    Installed() = service;
    return previous;
}

PromptButton PromptService::Message(const MessageRequest& request) {
    // The pointer goes back to normal and queued input is dropped before the dialog appears, so
    // the input dropped is not the dialog's own.
    SetHourglass(false);
    // Lives until the return, so the action covers the dialog's whole modal loop.
    const TopLevel::ActionScope prompt;
    return ShowMessage(request);
}

std::optional<FileAnswer> PromptService::OpenFile(const FileRequest& request) {
    SetHourglass(false);
    const TopLevel::ActionScope prompt;
    return ShowOpenFile(request);
}

std::optional<FileAnswer> PromptService::SaveFile(const FileRequest& request) {
    SetHourglass(false);
    const TopLevel::ActionScope prompt;
    return ShowSaveFile(request);
}

std::optional<QColor> PromptService::ChooseColor(const ColorRequest& request) {
    SetHourglass(false);
    const TopLevel::ActionScope prompt;
    return ShowColor(request);
}

std::optional<QString> PromptService::Input(const InputRequest& request) {
    SetHourglass(false);
    const TopLevel::ActionScope prompt;
    return ShowInput(request);
}

void PromptService::SetHourglass(bool on) {
    // Repeating the current state does nothing, so each BusyInput Begin is matched by one End and
    // each cursor push by one restore.
    if (hourglass_ == on) {
        return;
    }
    // The busy time begins and ends here for every wait: what the user gave meanwhile is dropped, so
    // it reaches neither the window that waited nor a prompt that follows.
    if (on) {
        BusyInput::Begin();
    } else {
        BusyInput::End();
    }
    hourglass_ = on;
    ApplyHourglass(on);
}

PromptButton QtPromptService::ShowMessage(const MessageRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), request.title, request.text, request.buttons,
                    DialogParent(*this));
    if (request.defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(request.defaultButton);
    }
    // exec's result is the clicked standard button's value, cast back to the button type.
    return static_cast<PromptButton>(box.exec());
}

std::optional<FileAnswer> QtPromptService::ShowOpenFile(const FileRequest& request) {
    // The dialog writes the filter left selected into this, and FilterIndexOf turns it back into a
    // 1-based index.
    QString selected = SelectedQtFilter(request);
    const QString path = QFileDialog::getOpenFileName(DialogParent(*this), request.title, StartPath(request),
                                                      Prompts::QtFilter(request.filter), &selected);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return FileAnswer{path, FilterIndexOf(request.filter, selected)};
}

std::optional<FileAnswer> QtPromptService::ShowSaveFile(const FileRequest& request) {
    QString selected = SelectedQtFilter(request);
    const QString path = QFileDialog::getSaveFileName(DialogParent(*this), request.title, StartPath(request),
                                                      Prompts::QtFilter(request.filter), &selected);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return FileAnswer{path, FilterIndexOf(request.filter, selected)};
}

std::optional<QColor> QtPromptService::ShowColor(const ColorRequest& request) {
    const QColor color = QColorDialog::getColor(request.initial, DialogParent(*this), request.title);
    // An invalid colour means the dialog was cancelled.
    if (!color.isValid()) {
        return std::nullopt;
    }
    return color;
}

std::optional<QString> QtPromptService::ShowInput(const InputRequest& request) {
    bool ok = false;
    const QString text = QInputDialog::getText(DialogParent(*this), request.title, request.prompt,
                                               QLineEdit::Normal, request.defaultText, &ok);
    // Only a cancel gives no value; accepted empty text is returned as an empty string.
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

void QtPromptService::ApplyHourglass(bool on) {
    if (on) {
        // Qt stacks override cursors, so the guard in SetHourglass keeps exactly one of them
        // pushed while busy.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

namespace Prompts {

PromptButton ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon, const QString& title,
                         PromptButton defaultButton) {
    MessageRequest request;
    // An empty title falls back to the program's title.
    request.title = title.isEmpty() ? Branding::ProgramTitle : title;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return PromptService::Current().Message(request);
}

void ShowError(const QString& text) {
    ShowMessage(text, QMessageBox::Ok, PromptIcon::Critical, QStringLiteral("Error"));
}

QString QtFilter(const QString& filter) {
    if (filter.isEmpty()) {
        return QString();
    }
    // Example: "Text|*.txt;*.log|All Files (*.*)|*.*" gives "Text (*.txt *.log);;All Files (*)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString name = WithoutShownPatterns(parts.at(i));
        QStringList patterns;
        // A last name with no pattern part, like a pattern part with only empty entries, gets "*".
        if (i + 1 < parts.size()) {
            for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString trimmed = pattern.trimmed();
                // Each "*.*" becomes "*"; other patterns pass through trimmed.
                patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
            }
        }
        if (patterns.isEmpty()) {
            patterns << QStringLiteral("*");
        }
        filters << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace Prompts
