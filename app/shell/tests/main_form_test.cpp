/*
 * Tests of the main window as it hosts test editors whose behaviour is set by registered traits,
 * over a simulated chip. Each case registers traits for the link's class, builds the window
 * through the fixture's MakeForm, then drives it through menu items, link packets, the editor's
 * class changer or a band's signals, and checks the menus, sizes, prompts and hosted editor that
 * result. The fixture's editors, sim, prompts and link are shared by every step of a case. Prompt
 * answers must be queued before the action that asks, and DeleteLaterNow is what lets a replaced
 * editor or window actually go.
 */
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/editor_class_names.h"
#include "app/core/qv_debug.h"
#include "app/link/qv_buffer.h"
#include "app/shell/about_form.h"
#include "app/shell/default_control.h"
#include "app/shell/mru_list.h"
#include "app/shell/tests/frame_fixture.h"
#include "app/shell/update_band.h"

namespace frametest {
namespace {

// A band that asks for whatever room a test gives it.
class TestBand : public UpdateBand {
  public:
    using UpdateBand::UpdateBand;
    // The window reads top and height when the band asks to move. They are in the same units as
    // the editor's suggested size, which the window divides by 15 to get pixels.
    int32_t DesiredTop() const override { return top; }
    int32_t DesiredHeight() const override { return height; }
    // Move and Unload only emit the band's requests, so a test can set top and height first and
    // then make the window act on them.
    void Move() { emit MoveRequested(); }
    void Unload() { emit UnloadRequested(); }
    int32_t top = 0;
    int32_t height = 0;
};

// The PWM editor's shape: no history, no clipboard, one Options item, and the inner size it asks for.
TestEditorTraits PwmLike() {
    // The suggested size is not in pixels: the window divides it by 15, so 4455 by 4215 becomes an
    // inner area of 297 by 281 pixels.
    TestEditorTraits traits;
    traits.suggestedWidth = 4455;
    traits.suggestedHeight = 4215;
    traits.options = {QStringLiteral("Configure &Controller...")};
    return traits;
}

using MainWindow = FrameTest;

TEST_F(MainWindow, DefaultStartWithTheWyndleAttachedShowsOnlyWhatTheEditorOffers) {
    editors.Register(kWyndleClass, PwmLike());
    // The returned chip id is kept so the test can later read how many times the link opened that
    // chip's line.
    const uint32_t chip = sim.attach("wyndle", 0);
    MainForm& window = MakeForm();
    window.show();
    // One step is enough for the link to find and open the attached chip, as the IsConnected and
    // open-count checks below show.
    Step();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Wyndle"));
    EXPECT_FALSE(window.windowIcon().isNull());
    // Only Exit is left in File because these traits give the editor no history.
    EXPECT_EQ(VisibleCaptions(MenuOf("mnuFile")), std::vector<QString>{QStringLiteral("E&xit")});
    EXPECT_FALSE(MenuOf("mnuEdit")->menuAction()->isVisible());
    EXPECT_TRUE(MenuOf("mnuOptions")->menuAction()->isVisible());
    EXPECT_EQ(VisibleCaptions(MenuOf("mnuOptions")),
              std::vector<QString>{QStringLiteral("Configure &Controller...")});
    EXPECT_EQ(VisibleCaptions(MenuOf("mnuHelpTroubleshooting")),
              (std::vector<QString>{QStringLiteral("Power &Cycle Wyndle-Attached Device"),
                                    QStringLiteral("Reinstall Wyndle &Drivers"),
                                    QStringLiteral("Reprogram Wyndle &EEPROM")}));
    EXPECT_EQ(VisibleCaptions(MenuOf("mnuHelp")),
              (std::vector<QString>{QStringLiteral("&Troubleshooting"), QStringLiteral("&About...")}));

    // The items a later editor may use start in their Part's state.
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"mnuFileNew", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"mnuFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"mnuFileSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"mnuEditUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"mnuEditRedo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"mnuEditCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"mnuEditCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"mnuEditPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"mnuEditDelete", QKeySequence(Qt::Key_Delete)},
    };
    // Each item's name is streamed into the failure message, so a failing shortcut or enabled
    // state names its item.
    for (const auto& [name, shortcut] : shortcuts) {
        EXPECT_EQ(Item(name)->shortcut(), shortcut) << name;
        EXPECT_FALSE(Item(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Item("mnuOptionsAutopatch")->isVisible());

    // The editor of the link's class is hosted, and the link has found and opened the chip.
    TestEditor* editor = editors.Last();
    // This is an ASSERT rather than an EXPECT because the checks after it dereference the editor.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window.UI(), editor);
    EXPECT_EQ(editor->objectName(), QStringLiteral("UI"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_NE(editor->changer, nullptr);
    EXPECT_NE(editor->debugger, nullptr);
    EXPECT_TRUE(link().IsConnected());
    // An open count of exactly 1 shows that the link opened the chip once and did not reopen it.
    EXPECT_EQ(sim.Line(chip).open, 1);

    // The inner area took the size the editor asked for before the window was shown.
    EXPECT_EQ(window.ClientArea()->size(), QSize(4455 / 15, 4215 / 15));
    // The hosted editor fills the whole inner area.
    EXPECT_EQ(editor->size(), window.ClientArea()->size());
}

TEST_F(MainWindow, EditorHostedWhileShownLeavesTheWindowSizeAlone) {
    TestEditorTraits first = PwmLike();
    first.unload = true;
    editors.Register(kWyndleClass, first);
    TestEditorTraits second;
    second.suggestedWidth = 9000;
    second.suggestedHeight = 9000;
    editors.Register(QStringLiteral("Test.Other"), second);
    MainForm& window = MakeForm();
    window.show();
    // The size is taken while the first editor is shown. The second editor asks for 9000 by 9000,
    // which is 600 by 600 pixels, and the window must not grow to fit it.
    const QSize before = window.size();

    QPointer<TestEditor> outgoing = editors.Last();
    // Changing the class through the editor's own changer makes the window build and host the
    // editor registered for the new class.
    outgoing->changer->SetClass(QStringLiteral("Test.Other"));
    EXPECT_EQ(window.UI(), editors.Last());
    EXPECT_EQ(editors.Last()->className, QStringLiteral("Test.Other"));
    EXPECT_EQ(window.size(), before);
    EXPECT_EQ(editors.Last()->size(), window.ClientArea()->size());
    // The replaced editor is out of the window at once and deleted from the event loop.
    ASSERT_FALSE(outgoing.isNull());
    EXPECT_FALSE(outgoing->isVisible());
    // DeleteLaterNow runs the deferred deletions, and only after it does the outgoing editor go.
    DeleteLaterNow();
    EXPECT_TRUE(outgoing.isNull());
}

TEST_F(MainWindow, EditorReplacedFromItsOwnHandlerLivesUntilTheHandlerReturns) {
    TestEditorTraits switching;
    switching.unload = true;
    // With switchOnPacket set, the editor asks for the class change from inside its packet
    // handler, so the window replaces it while that handler is still on the stack.
    switching.switchOnPacket = QStringLiteral("Test.Other");
    editors.Register(kWyndleClass, switching);
    editors.Register(QStringLiteral("Test.Other"), TestEditorTraits{});
    MainForm& window = MakeForm();
    QPointer<TestEditor> first = editors.Last();

    QVPacket packet;
    packet.SetChannel(9);
    // The packet is emitted straight from the link's signal, so it is delivered synchronously to
    // the hosted editor.
    emit link().PacketReceived(packet);
    ASSERT_FALSE(first.isNull());
    // The handler ran to its end and recorded the packet as its channel and empty data, "9 []",
    // even though the window swapped it out during the call.
    EXPECT_EQ(first->packets, std::vector<QString>{QStringLiteral("9 []")});
    EXPECT_EQ(window.UI(), editors.Last());
    EXPECT_EQ(editors.Last()->className, QStringLiteral("Test.Other"));
    DeleteLaterNow();
    EXPECT_TRUE(first.isNull());
}

TEST_F(MainWindow, EditorWithoutOptionsGetsThePlaceholderThatDoesNothing) {
    editors.Register(kWyndleClass, TestEditorTraits{});
    MainForm& window = MakeForm();
    ASSERT_EQ(window.OptionsItems().size(), 1u);
    EXPECT_EQ(window.OptionsItems()[0]->text(), QStringLiteral("(No Options)"));
    // Triggering the placeholder shows no prompt and passes no caption to the editor.
    window.OptionsItems()[0]->trigger();
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_TRUE(editors.Last()->selectedOptions.empty());
}

TEST_F(MainWindow, OptionsItemsFollowTheEditorsListAndSendTheirCaption) {
    TestEditorTraits traits = PwmLike();
    traits.options.append(QStringLiteral("Second"));
    editors.Register(kWyndleClass, traits);
    MainForm& window = MakeForm();
    EXPECT_EQ(Captions(window.OptionsItems()),
              (std::vector<QString>{QStringLiteral("Configure &Controller..."), QStringLiteral("Second")}));
    // While the Options menu holds only the editor's items, its separator stays hidden.
    EXPECT_FALSE(Item("mnuOptionsSeparator")->isVisible());

    // A triggered item hands the editor its own caption, including the ampersand.
    window.OptionsItems()[0]->trigger();
    EXPECT_EQ(editors.Last()->selectedOptions,
              std::vector<QString>{QStringLiteral("Configure &Controller...")});

    // Emptying the list hides the whole Options menu, and adding an item brings the menu back.
    window.OptionsList()->Reset();
    EXPECT_TRUE(window.OptionsItems().empty());
    EXPECT_FALSE(MenuOf("mnuOptions")->menuAction()->isVisible());
    window.OptionsList()->Add(QStringLiteral("Later"));
    EXPECT_EQ(Captions(window.OptionsItems()), std::vector<QString>{QStringLiteral("Later")});
    EXPECT_TRUE(MenuOf("mnuOptions")->menuAction()->isVisible());
}

TEST_F(MainWindow, HistoryShowsTheFileCommandsAndDrivesUndoAndCaption) {
    editors.Register(kWyndleClass, WithHistory());
    MainForm& window = MakeForm();
    TestEditor* editor = editors.Last();
    ASSERT_NE(window.historyObject(), nullptr);
    EXPECT_EQ(VisibleCaptions(MenuOf("mnuFile")),
              (std::vector<QString>{QStringLiteral("&New"), QStringLiteral("-"), QStringLiteral("&Open..."),
                                    QStringLiteral("&Save"), QStringLiteral("Save &As..."),
                                    QStringLiteral("-"), QStringLiteral("E&xit")}));
    // With a history, the file commands are enabled from the start.
    for (const char* name : {"mnuFileNew", "mnuFileOpen", "mnuFileSave", "mnuFileSaveAs"}) {
        EXPECT_TRUE(Item(name)->isEnabled()) << name;
    }
    // A history keeps the Edit menu for Undo and Redo; the clipboard items stay off.
    EXPECT_TRUE(MenuOf("mnuEdit")->menuAction()->isVisible());
    EXPECT_FALSE(Item("mnuEditCut")->isEnabled());

    // An edit marks the document changed, and the window adds '*' to the title.
    editor->Edit();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Wyndle*"));
    EXPECT_TRUE(Item("mnuEditUndo")->isEnabled());
    EXPECT_FALSE(Item("mnuEditRedo")->isEnabled());
    // Undo and Redo swap their enabled states as the single step moves back and forth.
    Item("mnuEditUndo")->trigger();
    EXPECT_FALSE(Item("mnuEditUndo")->isEnabled());
    EXPECT_TRUE(Item("mnuEditRedo")->isEnabled());
    Item("mnuEditRedo")->trigger();
    // After Redo the history still holds one step, and that step can be undone again.
    EXPECT_EQ(window.historyObject()->Length(), 1);
    EXPECT_TRUE(window.historyObject()->CanUndo());
}

TEST_F(MainWindow, ClipboardItemsFollowTheEditorsAnswers) {
    TestEditorTraits traits;
    traits.clipboard = true;
    editors.Register(kWyndleClass, traits);
    MainForm& window = MakeForm();
    TestEditor* editor = editors.Last();
    EXPECT_TRUE(MenuOf("mnuEdit")->menuAction()->isVisible());
    for (const char* name : {"mnuEditCut", "mnuEditCopy", "mnuEditPaste", "mnuEditDelete"}) {
        EXPECT_FALSE(Item(name)->isEnabled()) << name;
    }

    // Judging by the checks below, index 0 answers for Cut and index 3 for Delete. The window asks
    // again only when the editor reports that the clipboard changed.
    editor->can[0] = true;
    editor->can[3] = true;
    editor->NotifyClipboardChanged();
    EXPECT_TRUE(Item("mnuEditCut")->isEnabled());
    EXPECT_FALSE(Item("mnuEditCopy")->isEnabled());
    EXPECT_FALSE(Item("mnuEditPaste")->isEnabled());
    EXPECT_TRUE(Item("mnuEditDelete")->isEnabled());
    Item("mnuEditCut")->trigger();
    Item("mnuEditDelete")->trigger();
    Item("mnuEditCopy")->trigger();  // disabled: never reaches the editor
    EXPECT_EQ(editor->commands, (std::vector<QString>{QStringLiteral("Cut"), QStringLiteral("Delete")}));

    // An answer that fails turns all four off; without a history the Edit menu goes.
    editor->canPasteThrows = true;
    editor->NotifyClipboardChanged();
    EXPECT_FALSE(Item("mnuEditCut")->isEnabled());
    EXPECT_FALSE(Item("mnuEditDelete")->isEnabled());
    EXPECT_FALSE(MenuOf("mnuEdit")->menuAction()->isVisible());
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(MainWindow, BandGetsTheRoomItAsksForBelowTheEditor) {
    editors.Register(kWyndleClass, PwmLike());
    TestBand* band = nullptr;
    // The band factory records the band it creates, so the test can set the room it asks for.
    MainForm& window = MakeForm(QString(), [&band](QWidget* parent) { return band = new TestBand(parent); });
    window.show();
    // The inner area is 4215 / 15 = 281 pixels high before any band takes room.
    ASSERT_EQ(window.ClientArea()->height(), 4215 / 15);
    TestEditor* editor = editors.Last();

    struct Case {
        int32_t top, height;
        bool visible;
        int editorHeight;  // pixels
    };
    // Take top -300 and height 435: the band sits at (4215 - 300) / 15 = 261 and is 29 high, and
    // the editor shrinks to 261. A height of 0 hides the band and gives the editor all 281 pixels.
    // A top of -4500 leaves the editor 0 high and puts the band at y = -19.
    const Case cases[] = {
        {-300, 435, true, (4215 - 300) / 15},
        {0, 0, false, 4215 / 15},
        {-4500, 4500, true, 0},
    };
    for (const Case& c : cases) {
        band->top = c.top;
        band->height = c.height;
        band->Move();
        EXPECT_EQ(band->isVisible(), c.visible) << c.top;
        EXPECT_EQ(editor->geometry(), QRect(0, 0, window.ClientArea()->width(), c.editorHeight)) << c.top;
        if (c.visible) {
            EXPECT_EQ(band->geometry(),
                      QRect(0, (4215 + c.top) / 15, window.ClientArea()->width(), c.height / 15))
                << c.top;
        }
    }

    // A band's unload request closes the window.
    band->Unload();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindow, ClosingWithUnsavedChangesAsksFirst) {
    struct Case {
        const char* name;
        PromptButton answer;
        bool cancelSaveAs;
        bool closes;
    };
    // Yes makes the window ask for a file to save to. A cancelled Save As answer (nullopt) must
    // still keep the window open.
    const Case cases[] = {
        {"Cancel keeps the window", QMessageBox::Cancel, false, false},
        {"Yes with the Save As cancelled keeps it", QMessageBox::Yes, true, false},
        {"No closes without saving", QMessageBox::No, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own window with an unsaved edit, and the window is torn down at the
        // end of the case.
        editors.Register(kWyndleClass, WithHistory());
        MainForm& window = MakeForm();
        window.show();
        editors.Last()->Edit();
        // Clearing drops any earlier prompts, so Shown()[0] is the save question.
        prompts.Clear();
        prompts.AnswerMessage(c.answer);
        if (c.cancelSaveAs) {
            prompts.AnswerFile(std::nullopt);
        }
        // close() returns whether the close was accepted.
        EXPECT_EQ(window.close(), c.closes);
        EXPECT_EQ(window.isVisible(), !c.closes);
        ASSERT_FALSE(prompts.Shown().empty());
        EXPECT_EQ(prompts.Shown()[0].message.text,
                  QStringLiteral("Changes have been made. Would you like to save them?"));
        // No scripted answers are left over, so in the Yes case the window really did go on to ask
        // for a file.
        EXPECT_EQ(prompts.PendingAnswers(), 0u);
        if (c.closes) {
            // The unload ran to its end: the document types were registered at shutdown.
            EXPECT_TRUE(std::filesystem::exists(Home() / "data/applications/Wyndle.Wyndle.desktop"));
            EXPECT_FALSE(BrandingForm::Loaded());
            EXPECT_EQ(window.UI(), nullptr);
        } else {
            EXPECT_NE(window.UI(), nullptr);
        }
        // The window is reset and its deferred deletions are flushed, so the next case starts
        // without the previous window's objects.
        form.reset();
        DeleteLaterNow();
    }
}

TEST_F(MainWindow, ExitClosesACleanWindowWithoutAsking) {
    editors.Register(kWyndleClass, WithHistory());
    sim.attach("wyndle", 0);
    MainForm& window = MakeForm();
    window.show();
    Step();
    // Before Exit the device is open exactly once. Closing a clean window releases it without
    // asking and stops the timer.
    ASSERT_EQ(QVLib::IsDeviceOpen(), 1);
    Item("mnuFileExit")->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(prompts.Shown().empty());
    // Closing released the chip.
    EXPECT_EQ(QVLib::IsDeviceOpen(), 0);
    EXPECT_FALSE(window.UpdateTimer()->isActive());
}

TEST_F(MainWindow, TimerStepsTheLinkEvery50Ms) {
    editors.Register(kWyndleClass, TestEditorTraits{});
    const uint32_t chip = sim.attach("wyndle", 0);
    MainForm& window = MakeForm();
    // The window's timer fires every 50 ms. This test starts it by hand and then waits, up to 60
    // s, for the timer alone to open the chip.
    EXPECT_EQ(window.UpdateTimer()->interval(), 50);
    window.UpdateTimer()->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.Line(chip).open == 1; }, 60000));
    EXPECT_TRUE(link().IsConnected());
}

TEST_F(MainWindow, DebugSwitchOpensTheDebugWindowAtTheFirstLine) {
    editors.Register(kWyndleClass, TestEditorTraits{});
    // Rebuilding the link with the -DEBUG switch makes the window create a debug window.
    MakeLink(QStringLiteral("-DEBUG"));
    MainForm& window = MakeForm();
    ASSERT_NE(window.DebugWindow(), nullptr);
    // Three steps with no chip attached leave the debug window hidden. It opens only once a chip
    // is found.
    Step(3);
    EXPECT_FALSE(window.DebugWindow()->isVisible());

    sim.attach("wyndle", 0);
    Step();
    EXPECT_TRUE(window.DebugWindow()->isVisible());
    const QString text = window.DebugWindow()->DebugText()->toPlainText();
    // The log starts with the device count line, followed by a blank line.
    EXPECT_TRUE(text.startsWith(QStringLiteral("1 device(s).\n\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Connected to device 0."))) << text.toStdString();
}

TEST_F(MainWindow, WithoutTheDebugSwitchNoDebugWindowOpens) {
    editors.Register(kWyndleClass, TestEditorTraits{});
    MainForm& window = MakeForm();
    sim.attach("wyndle", 0);
    Step(3);
    // Even without the switch the debug window object exists, since it is dereferenced here, but
    // it never becomes visible.
    EXPECT_FALSE(window.DebugWindow()->isVisible());
}

TEST_F(MainWindow, UnknownClassKeepsTheHostedEditor) {
    TestEditorTraits traits;
    traits.unload = true;
    editors.Register(kWyndleClass, traits);
    MakeLink(QString(), true);
    MainForm& window = MakeForm();
    TestEditor* editor = editors.Last();
    // The lumet class has no registered editor in this test. The window keeps the current editor
    // and interface class and logs the missing class as its last line.
    editor->changer->SetClass(EditorClass::kLumet);
    EXPECT_EQ(window.UI(), editor);
    EXPECT_EQ(window.Interface()->InterfaceClass(), kWyndleClass);
    EXPECT_EQ(lines.back(),
              QStringLiteral("No editor for class '") + EditorClass::kLumet + QStringLiteral("'."));
}

TEST_F(MainWindow, AboutBoxOpensOnceAndComesToTheFront) {
    editors.Register(kWyndleClass, TestEditorTraits{});
    MainForm& window = MakeForm();
    window.show();
    Item("mnuHelpAbout")->trigger();
    QPointer<AboutForm> about = window.AboutBox();
    ASSERT_FALSE(about.isNull());
    EXPECT_TRUE(about->isVisible());
    // The About box is modeless, so the main window stays usable while it is open.
    EXPECT_FALSE(about->isModal());
    // A second trigger reuses the existing box and brings it forward instead of creating another,
    // leaving one AboutForm child.
    Item("mnuHelpAbout")->trigger();
    EXPECT_EQ(window.AboutBox(), about);
    EXPECT_EQ(window.findChildren<AboutForm*>().size(), 1);
}

}  // namespace
}  // namespace frametest
