#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>
#include <fstream>
#include <sstream>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/link/device_command.h"
#include "app/shell/mru_list.h"
#include "app/shell/program_run.h"
#include "app/shell/startup.h"
#include "app/shell/tests/frame_fixture.h"
#include "platform/single_instance/single_instance.h"
#include "tools/testsupport/x_peer.h"

namespace frametest {
namespace {

constexpr int kProcessWaitMs = 60000;
// Keysyms of the keys a hand presses.
constexpr uint32_t kEscape = 0xff1b;
constexpr uint32_t kReturn = 0xff0d;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StartupTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        editors.Register(kWyndleClass, WithHistory());
        MakeLink();
    }

    void TearDown() override {
        if (MainForm* window = Startup::GlobalMainForm()) {
            window->close();
        }
        DeleteLaterNow();
        Startup::SetRestartCommand(QString());
        if (!startedIn_.isEmpty()) {
            QDir::setCurrent(startedIn_);
        }
        FrameTest::TearDown();
    }

    // This process works in folder until the test ends.
    bool WorkIn(const std::filesystem::path& folder) {
        if (startedIn_.isEmpty()) {
            startedIn_ = QDir::currentPath();
        }
        return QDir::setCurrent(QString::fromStdString(folder.string()));
    }

    // The first instance shows path as its open document: its title and the head of its recent files.
    static void ExpectOpen(MainForm* first, const QString& path) {
        EXPECT_EQ(first->historyObject()->savePath(), path);
        EXPECT_EQ(first->windowTitle(), QStringLiteral("Wyndle - ") + path);
        EXPECT_EQ(first->RecentFiles()->filename(1), path);
    }

    // Runs the real program with these arguments while this process goes on handling its events, then
    // lets what it handed over open (from the event loop); its exit code, or -1 when it did not end by
    // itself.
    int RunProgram(const QStringList& arguments, const QString& workingFolder = QString()) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setWorkingDirectory(workingFolder);
        program.start(QString::fromStdString((qvtest::BinDir() / "Wyndle").string()), arguments);
        if (!program.waitForStarted(kProcessWaitMs)) {
            return -1;
        }
        if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, kProcessWaitMs)) {
            program.kill();
            program.waitForFinished();
            return -1;
        }
        QCoreApplication::sendPostedEvents();
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    QString startedIn_;
};

TEST_F(StartupTest, SecondInstanceHandsItsDocumentToTheFirstAndEnds) {
    const QString document = SaveDocument("my files/ünïcode & more.Wyndle");
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    MainForm* first = Startup::GlobalMainForm();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->UpdateTimer()->stop();

    // A switch alone only brings the first instance forward.
    EXPECT_EQ(RunProgram({QStringLiteral("-debug")}), 0);
    EXPECT_EQ(first->RecentFiles()->Count(), 0);

    EXPECT_EQ(RunProgram({document}), 0);
    ASSERT_EQ(first->RecentFiles()->Count(), 1);
    EXPECT_EQ(first->RecentFiles()->filename(1), document);
    EXPECT_EQ(first->historyObject()->savePath(), document);
    EXPECT_EQ(Startup::GlobalMainForm(), first);
    EXPECT_TRUE(prompts.Shown().empty());

    // Once the first window has gone, the next start is a first instance again.
    first->close();
    EXPECT_EQ(Startup::GlobalMainForm(), nullptr);
    DeleteLaterNow();
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    EXPECT_NE(Startup::GlobalMainForm(), nullptr);
}

// A relative name is the file of the folder the program was started in, for the first instance
// and for a later one started elsewhere; the recent files hold the absolute path.
TEST_F(StartupTest, ARelativeDocumentNameOpensTheFileOfTheFolderItWasGivenIn) {
    const std::filesystem::path x = Home() / "x";
    const std::filesystem::path y = Home() / "y";
    std::filesystem::create_directories(y / "sub");
    for (const char* name : {"one.Wyndle", "two.Wyndle", "three.Wyndle"}) {
        SaveDocument(std::filesystem::path("x") / name);
        SaveDocument(std::filesystem::path("y") / name);
    }
    ASSERT_TRUE(WorkIn(x));

    ASSERT_TRUE(Startup::Main(QStringLiteral("one.Wyndle"), editors.factory()));
    MainForm* first = Startup::GlobalMainForm();
    ASSERT_NE(first, nullptr);
    first->UpdateTimer()->stop();
    const QString inX = QString::fromStdString((x / "one.Wyndle").string());
    EXPECT_EQ(first->historyObject()->savePath(), inX);
    ASSERT_EQ(first->RecentFiles()->Count(), 1);
    EXPECT_EQ(first->RecentFiles()->filename(1), inX);

    struct Case {
        std::filesystem::path folder;
        const char* argument;
        std::filesystem::path opens;
    };
    const Case cases[] = {
        {y, "one.Wyndle", y / "one.Wyndle"},
        {y, "./two.Wyndle", y / "two.Wyndle"},
        {y / "sub", "../three.Wyndle", y / "three.Wyndle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(RunProgram({QString::fromUtf8(c.argument)}, QString::fromStdString(c.folder.string())), 0);
        ExpectOpen(first, QString::fromStdString(c.opens.string()));
    }
    EXPECT_TRUE(prompts.Shown().empty()) << "every file was found";
}

// ".." after a symbolic link leaves the folder the link points to, as for every other program: the
// name opens the file the system finds, for the first instance and for a later one, although the
// folder holding the link has a file of that name too. A name the system cannot follow opens nothing
// else: "File not found.".
TEST_F(StartupTest, DotDotAfterASymbolicLinkOpensTheFileTheSystemFinds) {
    const std::filesystem::path y = Home() / "y";
    std::filesystem::create_directories(y / "deep" / "sub");
    std::filesystem::create_directory_symlink(y / "deep" / "sub", y / "link");
    for (const char* name : {"one.Wyndle", "two.Wyndle", "three.Wyndle"}) {
        SaveDocument(std::filesystem::path("y") / "deep" / name);
        SaveDocument(std::filesystem::path("y") / name);
    }
    SaveDocument(std::filesystem::path("y") / "deep" / "sub" / "four.Wyndle");
    SaveDocument(std::filesystem::path("y") / "missing.Wyndle");
    ASSERT_TRUE(WorkIn(y));

    ASSERT_TRUE(Startup::Main(QStringLiteral("link/../one.Wyndle"), editors.factory()));
    MainForm* first = Startup::GlobalMainForm();
    ASSERT_NE(first, nullptr);
    first->UpdateTimer()->stop();
    QString open = QString::fromStdString((y / "deep" / "one.Wyndle").string());
    EXPECT_EQ(first->historyObject()->savePath(), open);
    ASSERT_EQ(first->RecentFiles()->Count(), 1);
    EXPECT_EQ(first->RecentFiles()->filename(1), open);

    struct Case {
        std::filesystem::path folder;
        const char* argument;
        std::filesystem::path opens;
    };
    const Case cases[] = {
        {y, "link/../two.Wyndle", y / "deep" / "two.Wyndle"},
        {y / "deep", "../link/../three.Wyndle", y / "deep" / "three.Wyndle"},
        {y, "link/../../link/./../one.Wyndle", y / "deep" / "one.Wyndle"},
        // A link that no ".." follows stays as named.
        {y, "./link/four.Wyndle", y / "link" / "four.Wyndle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(RunProgram({QString::fromUtf8(c.argument)}, QString::fromStdString(c.folder.string())), 0);
        open = QString::fromStdString(c.opens.string());
        ExpectOpen(first, open);
    }
    EXPECT_TRUE(prompts.Shown().empty()) << "every file was found";

    // y/deep/missing.Wyndle does not exist; y/missing.Wyndle, which a fold as text names, does.
    EXPECT_EQ(RunProgram({QStringLiteral("link/../missing.Wyndle")}, QString::fromStdString(y.string())), 0);
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{QStringLiteral("File not found.")});
    EXPECT_EQ(first->historyObject()->savePath(), open) << "the open document stays";
}

// A name that ends in "/" (or "/.") names a folder, as for every other program, even where a file of
// that name exists: the open says "File not found." and opens nothing else, for the first instance and
// for a later one.
TEST_F(StartupTest, ANameEndingInASlashNamesAFolderAndOpensNoFile) {
    const std::filesystem::path y = Home() / "y";
    std::filesystem::create_directories(y / "deep" / "sub");
    std::filesystem::create_directory_symlink(y / "deep" / "sub", y / "link");
    const QString one = SaveDocument(std::filesystem::path("y") / "one.Wyndle");
    SaveDocument(std::filesystem::path("y") / "deep" / "two.Wyndle");
    ASSERT_TRUE(WorkIn(y));
    const std::vector<QString> notFound{QStringLiteral("File not found.")};

    ASSERT_TRUE(Startup::Main(QStringLiteral("one.Wyndle/"), editors.factory()));
    MainForm* first = Startup::GlobalMainForm();
    ASSERT_NE(first, nullptr);
    first->UpdateTimer()->stop();
    EXPECT_EQ(prompts.MessageTexts(), notFound);
    EXPECT_EQ(first->historyObject()->savePath(), QString());
    EXPECT_EQ(first->RecentFiles()->Count(), 0);
    EXPECT_EQ(RunProgram({one}), 0);
    ExpectOpen(first, one);

    const char* const names[] = {
        "one.Wyndle/",   "./one.Wyndle//",      "one.Wyndle/.",
        "one.Wyndle/./", "link/../two.Wyndle/", "deep/two.Wyndle/",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        prompts.Clear();
        EXPECT_EQ(RunProgram({QString::fromUtf8(name)}, QString::fromStdString(y.string())), 0);
        EXPECT_EQ(prompts.MessageTexts(), notFound);
        ExpectOpen(first, one);
    }
}

// The later instance waits while the first opens its document; it may quit or die meanwhile, here while
// the first shows "File not found." (a real box runs an event loop in which the sender's end is seen).
TEST_F(StartupTest, FirstInstanceSurvivesALaterOneThatDiesWhileItsPromptIsOpen) {
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    MainForm* first = Startup::GlobalMainForm();
    first->UpdateTimer()->stop();

    QProcess later;
    bool killed = false;
    prompts.OnShown([&](const ShownPrompt&) {
        later.kill();
        killed = later.waitForFinished(kProcessWaitMs);
        QEventLoop box;
        QTimer::singleShot(300, &box, &QEventLoop::quit);
        box.exec();
    });
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(QString::fromStdString((qvtest::BinDir() / "Wyndle").string()),
                {QString::fromStdString((Home() / "gone.Wyndle").string())});
    ASSERT_TRUE(later.waitForStarted(kProcessWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, kProcessWaitMs));
    QTest::qWait(100);
    prompts.OnShown({});
    EXPECT_TRUE(killed);
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{QStringLiteral("File not found.")});

    // The first instance goes on, and still takes documents.
    ASSERT_EQ(Startup::GlobalMainForm(), first);
    const QString document = SaveDocument("c.Wyndle");
    EXPECT_EQ(RunProgram({document}), 0);
    EXPECT_EQ(first->historyObject()->savePath(), document);
}

TEST_F(StartupTest, LaterInstanceThatFindsNoWindowEndsSilently) {
    qvinstance::SingleInstance holder(Branding::InstanceProperty());
    ASSERT_TRUE(holder.AcquireFirstInstanceLock());
    EXPECT_EQ(RunProgram({SaveDocument("a.Wyndle")}), 0);
    EXPECT_FALSE(Startup::Main(QString(), editors.factory()));
    EXPECT_EQ(Startup::GlobalMainForm(), nullptr);
}

TEST_F(StartupTest, TheApplicationCarriesTheVersionResource) {
    QCoreApplication::setApplicationName(QString());
    QCoreApplication::setOrganizationName(QString());
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Wyndle"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.502"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Pellmark Studios"));
    // Nothing shows it: the window keeps its caption.
    EXPECT_EQ(Startup::GlobalMainForm()->windowTitle(), QStringLiteral("Wyndle"));
}

TEST_F(StartupTest, RegisterWritesTheAssociationsAndEndsWithoutAWindow) {
    // An instance is running: "-register" does not look for it.
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    const std::filesystem::path data = Home() / "data";
    EXPECT_FALSE(std::filesystem::exists(data / "applications/Wyndle.Wyndle.desktop"));

    EXPECT_EQ(RunProgram({QStringLiteral("-Register")}), 0);
    const std::string entry = ReadFile(data / "applications/Wyndle.Wyndle.desktop");
    EXPECT_NE(entry.find("Exec=\"" + (qvtest::BinDir() / "Wyndle").string() + "\" %f"), std::string::npos)
        << entry;
    const std::string mime = ReadFile(data / "mime/packages/Wyndle.Wyndle.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.Wyndle\"/>"), std::string::npos) << mime;
    // The running instance saw nothing of it.
    EXPECT_EQ(Startup::GlobalMainForm()->RecentFiles()->Count(), 0);
}

TEST_F(StartupTest, CopyDataOpensOnlyTaggedNonEmptyPaths) {
    const QString document = SaveDocument("b.Wyndle");
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    MainForm* window = Startup::GlobalMainForm();
    Startup::HandleCopyData(101, document.toUtf8());
    Startup::HandleCopyData(Startup::kOpenDocumentTag, QByteArray());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->RecentFiles()->Count(), 0);
    Startup::HandleCopyData(Startup::kOpenDocumentTag, document.toUtf8());
    EXPECT_EQ(window->RecentFiles()->Count(), 0) << "never inside the call";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->historyObject()->savePath(), document);
}

// A device command (a transfer, a programming run, the dump) may show a prompt, whose event loop takes
// the hand-overs of later instances: each waits for the command's end and then opens, in the order
// they came, from the event loop once the command's handler has returned.
TEST_F(StartupTest, DocumentsHandedOverDuringADeviceCommandOpenAfterIt) {
    const QString first = SaveDocument("first.Wyndle");
    const QString second = SaveDocument("second.Wyndle");
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    MainForm* window = Startup::GlobalMainForm();
    window->UpdateTimer()->stop();
    {
        DeviceCommand command(link());
        EXPECT_EQ(RunProgram({first}), 0);
        EXPECT_EQ(RunProgram({second}), 0);
        EXPECT_EQ(window->RecentFiles()->Count(), 0);
        { DeviceCommand inner(link()); }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(window->RecentFiles()->Count(), 0) << "the outer command still runs";
    }
    EXPECT_EQ(window->RecentFiles()->Count(), 0) << "nothing opens inside the command's end";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(window->RecentFiles()->Count(), 2);
    EXPECT_EQ(window->RecentFiles()->filename(1), second);
    EXPECT_EQ(window->RecentFiles()->filename(2), first);
    EXPECT_EQ(window->historyObject()->savePath(), second);

    // Without a command a hand-over opens from the event loop.
    Startup::HandleCopyData(Startup::kOpenDocumentTag, first.toUtf8());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->historyObject()->savePath(), first);
}

// While a menu is open the document waits too, and opens once it has closed.
TEST_F(StartupTest, ADocumentHandedOverWhileAMenuIsOpenOpensWhenItCloses) {
    const QString document = SaveDocument("menu.Wyndle");
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    MainForm* window = Startup::GlobalMainForm();
    window->UpdateTimer()->stop();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QMenu* file = window->Menu(QStringLiteral("mnuFile"));
    file->popup(window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    EXPECT_EQ(RunProgram({document}), 0);
    QTest::qWait(100);
    EXPECT_EQ(window->RecentFiles()->Count(), 0) << "nothing opens under the open menu";
    file->close();
    while (window->RecentFiles()->Count() == 0) {
        QTest::qWait(10);
    }
    EXPECT_EQ(window->historyObject()->savePath(), document);
}

// A later start while the "Files of type" list of a file dialog is open brings the program forward
// without taking the keyboard from the list: Escape then closes only the list, and the dialog goes on
// with the name typed into it; a document handed over opens after the dialog. On an X server with a
// window manager: the program's real dialogs, the real pointer and keyboard as a hand uses them.
TEST_F(StartupTest, ALaterStartLeavesAFileDialogsOpenListWithTheUser) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "the grabs of a real pop-up are the X server's";
    }
    const QString handedOver = SaveDocument("handed over.Wyndle");
    ASSERT_TRUE(WorkIn(Home()));
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    MainForm* window = Startup::GlobalMainForm();
    ASSERT_NE(window, nullptr);
    window->UpdateTimer()->stop();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isActiveWindow(); }, kProcessWaitMs));
    qvtest::XPeer hand;
    ASSERT_EQ(hand.Unavailable(), QString());
    QtPromptService real;
    const ScopedPromptService installed(real);

    struct Case {
        const char* name;
        const char* item;
        const char* typed;  // the name of no file
        bool withDocument;
        // The key that ends the dialog once the list has closed: Save As saves under the typed name,
        // Open is cancelled.
        uint32_t end;
    };
    const Case cases[] = {
        {"Open, a later start alone", "mnuFileOpen", "chosen", false, kEscape},
        {"Open, a later start with a document", "mnuFileOpen", "picked", true, kEscape},
        {"Save As, a later start alone", "mnuFileSaveAs", "typed", false, kReturn},
        {"Save As, a later start with a document", "mnuFileSaveAs", "named", true, kReturn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromStdString((Home() / c.typed).string());
        const QString before = window->historyObject()->savePath();
        bool listClosed = false;
        bool dialogOpen = false;
        QString nameKept;
        // The hand's work in the dialog; a step that fails leaves it, and the dialog is cancelled.
        const auto work = [&](QFileDialog* dialog) {
            ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }, kProcessWaitMs));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(name, nullptr) << "Qt's own file dialog";
            ASSERT_NE(types, nullptr);
            ASSERT_TRUE(name->hasFocus());
            for (const char letter : std::string(c.typed)) {
                hand.Key(hand.Keycode(static_cast<uint8_t>(letter)));
            }
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return name->text() == QLatin1String(c.typed); }, kProcessWaitMs));
            hand.MovePointer(types->mapToGlobal(types->rect().center()));
            hand.Press(1);
            QTest::qWait(100);
            hand.Release(1);
            ASSERT_TRUE(
                QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kProcessWaitMs))
                << "the list opened";

            // The later instance ends once the program has handled its requests; what they asked of
            // the window system is done, and what the window manager made of it is seen, before the
            // hand goes on.
            EXPECT_EQ(RunProgram(c.withDocument ? QStringList{handedOver} : QStringList{}), 0);
            QGuiApplication::sync();
            ASSERT_TRUE(hand.SyncWithWindowManager());
            QGuiApplication::sync();
            QCoreApplication::processEvents();
            EXPECT_NE(QApplication::activePopupWidget(), nullptr) << "the list stays open";
            EXPECT_TRUE(dialog->isActiveWindow());

            hand.Key(hand.Keycode(kEscape));
            ASSERT_TRUE(
                QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, kProcessWaitMs));
            QCoreApplication::processEvents();
            dialogOpen = dialog->isVisible();
            nameKept = name->text();
            listClosed = true;
            if (dialogOpen) {
                hand.Key(hand.Keycode(c.end));
            }
        };
        QTimer inDialog;
        inDialog.setInterval(10);
        QObject::connect(&inDialog, &QTimer::timeout, [&] {
            QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            inDialog.stop();
            work(dialog);
            if (dialog && !listClosed) {
                dialog->reject();
            }
        });
        inDialog.start();
        window->MenuItem(QLatin1String(c.item))->trigger();
        inDialog.stop();
        ASSERT_TRUE(listClosed);
        EXPECT_TRUE(dialogOpen) << "Escape closed only the list";
        EXPECT_EQ(nameKept, QLatin1String(c.typed));
        const QString done = c.end == kReturn ? typed : before;
        EXPECT_EQ(window->historyObject()->savePath(), done) << "the dialog did what the user asked";
        EXPECT_EQ(std::filesystem::exists(typed.toStdString()), c.end == kReturn);
        const QString last = c.withDocument ? handedOver : done;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->historyObject()->savePath() == last; }, kProcessWaitMs))
            << "a handed-over document opens after the dialog";
    }
}

TEST_F(StartupTest, ShutdownStartsTheRestartProgramFromTheProgramsFolderOnly) {
    ASSERT_TRUE(Startup::Main(QString(), editors.factory()));
    EXPECT_TRUE(BrandingForm::Loaded());
    Startup::SetRestartCommand(QStringLiteral("/usr/bin/no-such-restart"));
    Startup::GlobalMainForm()->close();
    const QString expected = QStringLiteral("Failed to start ") +
                             QString::fromStdString((qvtest::BinDir() / "no-such-restart").string()) +
                             QStringLiteral(".");
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{expected});
    EXPECT_FALSE(BrandingForm::Loaded());
    EXPECT_TRUE(std::filesystem::exists(Home() / "data/applications/Wyndle.Wyndle.desktop"));
}

}  // namespace
}  // namespace frametest
