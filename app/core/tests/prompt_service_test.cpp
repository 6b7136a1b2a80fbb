/*
 * Tests the prompt layer: pipe-separated file filters turned into Qt filter strings, the scripted
 * service that stands in for real dialogs, and the Qt-backed service driving a real QMessageBox
 * and the override cursor. Scripted tests install a ScriptedPromptService through a
 * ScopedPromptService, so PromptService::Current() and the Prompts helpers reach it. The QtPrompts
 * tests install none and use the real service.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "tools/testsupport/scripted_prompt_service.h"

namespace {

TEST(PromptFilters, PipeFiltersBecomeQtFilters) {
    // Fields alternate between description and pattern list. For "Pictures|*.bmp;*.gif;*.jpg" the
    // patterns are split at semicolons and joined with blanks, giving "Pictures (*.bmp *.gif
    // *.jpg)". A "*.*" pattern becomes "*", a lone description gets "(*)", and the empty string
    // stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Wyndle File|*.Wyndle", "Wyndle File (*.Wyndle)"},
        {"Wyndle File|*.Wyndle|All Files|*.*", "Wyndle File (*.Wyndle);;All Files (*)"},
        {"Pictures|*.bmp;*.gif;*.jpg", "Pictures (*.bmp *.gif *.jpg)"},
        {"Nameless pattern", "Nameless pattern (*)"},
        // Descriptions that show their patterns show them once, as Qt filters by them.
        {"Wyndle Programs (*.Wyndle)|*.Wyndle|All Files (*.*)|*.*",
         "Wyndle Programs (*.Wyndle);;All Files (*)"},
        {"Pictures (*.bmp, *.gif)|*.bmp;*.gif", "Pictures (*.bmp *.gif)"},
        {"Notes (plain text)|*.txt", "Notes (plain text) (*.txt)"},
    };
    for (const auto& [pipe, qt] : cases) {
        EXPECT_EQ(Prompts::QtFilter(QString::fromUtf8(pipe)), QString::fromUtf8(qt)) << pipe;
    }
}

TEST(ScriptedPrompts, AnswersInOrderAndRecordsWhatWasShown) {
    ScriptedPromptService prompts;
    ScopedPromptService use(prompts);
    // Answers are queued before the prompts and used in order, one per prompt of the matching
    // kind. The final error box finds none left, so it is recorded as unanswered and
    // PendingAnswers ends at zero.
    prompts.AnswerMessage(QMessageBox::No);
    prompts.AnswerFile(FileAnswer{QStringLiteral("/tmp/a.Wyndle"), 1});
    prompts.AnswerInput(std::nullopt);

    EXPECT_EQ(Prompts::ShowMessage(QStringLiteral("Save changes?"), QMessageBox::Yes | QMessageBox::No,
                                   PromptIcon::Question),
              QMessageBox::No);
    FileRequest open;
    open.filter = QStringLiteral("Wyndle File|*.Wyndle");
    const auto file = PromptService::Current().OpenFile(open);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, QStringLiteral("/tmp/a.Wyndle"));
    // The queued nullopt counts as an answer that cancels the input, so the result is empty yet
    // the prompt is marked answered.
    EXPECT_FALSE(PromptService::Current().Input({QStringLiteral("T"), QStringLiteral("P"), QString()}));
    Prompts::ShowError(QStringLiteral("Failed."));

    ASSERT_EQ(prompts.Shown().size(), 4u);
    EXPECT_EQ(prompts.Shown()[0].message.title, QStringLiteral("Tavrel"));
    EXPECT_EQ(prompts.Shown()[0].message.icon, PromptIcon::Question);
    EXPECT_EQ(prompts.Shown()[1].kind, ShownPrompt::Kind::OpenFile);
    EXPECT_EQ(prompts.Shown()[1].file.filter, open.filter);
    EXPECT_EQ(prompts.Shown()[2].kind, ShownPrompt::Kind::Input);
    EXPECT_TRUE(prompts.Shown()[2].answered);
    const MessageRequest& error = prompts.Shown()[3].message;
    EXPECT_EQ(error.title, QStringLiteral("Error"));
    EXPECT_EQ(error.icon, PromptIcon::Critical);
    EXPECT_EQ(error.buttons, PromptButtons(QMessageBox::Ok));
    EXPECT_FALSE(prompts.Shown()[3].answered);
    EXPECT_EQ(prompts.PendingAnswers(), 0u);
}

TEST(ScriptedPrompts, UnansweredPromptsGetTheSafeAnswer) {
    ScriptedPromptService prompts;
    ScopedPromptService use(prompts);
    // An answer of the wrong kind stays for a later prompt.
    prompts.AnswerColor(QColor(Qt::red));
    // With no message answer queued, each box returns its default: Yes when none is given, and the
    // explicit No in the second call. The red colour answer waits for ChooseColor, the fourth
    // prompt, so Shown()[3] is answered and Shown()[0] is not.
    EXPECT_EQ(Prompts::ShowMessage(QStringLiteral("a"), QMessageBox::Yes | QMessageBox::No),
              QMessageBox::Yes);
    EXPECT_EQ(Prompts::ShowMessage(QStringLiteral("b"), QMessageBox::Yes | QMessageBox::No, PromptIcon::None,
                                   QString(), QMessageBox::No),
              QMessageBox::No);
    EXPECT_FALSE(PromptService::Current().SaveFile({}).has_value());
    EXPECT_EQ(PromptService::Current().ChooseColor({}), QColor(Qt::red));
    EXPECT_FALSE(prompts.Shown()[0].answered);
    EXPECT_TRUE(prompts.Shown()[3].answered);
}

TEST(ScriptedPrompts, HourglassIsOneStateAndEveryPromptRestoresThePointer) {
    ScriptedPromptService prompts;
    ScopedPromptService use(prompts);
    bool hourglassWhileShown = true;
    // The callback samples the hourglass while the prompt is up. It starts true so the check fails
    // if the callback never runs. The double SetHourglass(true) records one change only.
    prompts.OnShown([&](const ShownPrompt&) { hourglassWhileShown = prompts.Hourglass(); });
    prompts.SetHourglass(true);
    prompts.SetHourglass(true);
    Prompts::ShowMessage(QStringLiteral("Done."));
    EXPECT_FALSE(hourglassWhileShown);
    EXPECT_FALSE(prompts.Hourglass());
    EXPECT_EQ(prompts.HourglassChanges(), (std::vector<bool>{true, false}));
}

TEST(QtPrompts, RealMessageBoxShowsTheExactTitleTextAndButtons) {
    QString title;
    QString text;
    // The zero-delay timer fires inside the modal box's event loop, so the lambda finds the box as
    // the active modal widget and clicks Retry to end it. The title and text are checked after
    // ShowMessage returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Retry | QMessageBox::Cancel);
        box->button(QMessageBox::Retry)->click();
    });
    const PromptButton answer =
        Prompts::ShowMessage(QStringLiteral("Try again?"), QMessageBox::Retry | QMessageBox::Cancel,
                             PromptIcon::Critical, QStringLiteral("Error"));
    EXPECT_EQ(answer, QMessageBox::Retry);
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("Try again?"));
}

TEST(QtPrompts, HourglassSetsOneOverrideCursor) {
    PromptService& real = PromptService::Current();
    real.SetHourglass(true);
    real.SetHourglass(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    real.SetHourglass(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
