// A later start of the program hands its document to the running one while that one shows a dialog
// or a question, or while the user drags with the button held. The document opens only once the
// action that showed it (or the drag) has ended: the user's own action finishes with the user's
// document (saved where the user chose, undone as asked, dragged as released), no prompt is stacked
// on another, and the handed-over document opens afterwards, after its own save prompt when the open
// one has changes. The later instance is the real program; it is started while the prompt is open
// (or the button held) and served by the events the prompt's own event loop takes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/persistent_picture.h"
#include "app/lighting_editor/programmer/lumet_programming.h"
#include "app/shell/mru_list.h"
#include "app/shell/startup.h"
#include "app/shell/tests/lumet_window_fixture.h"
#include "tools/testsupport/x_peer.h"

namespace frametest {
namespace {

using lumettest::Line;

const QString kSavePrompt = QStringLiteral("Changes have been made. Would you like to save them?");
const QString kTripPoint = QStringLiteral("Trip Point");
constexpr int kSimulatorTab = 7;

// The user's hand on the pointer, with another program's window beside the program's. On an X server
// (the xcb runs) it is the real pointer, moved and pressed through another client that owns that
// window, a release coming some 100 ms after its press; the server's grabs decide who gets each event.
// Elsewhere each event is staged as the window system delivers it to the program.
class Hand {
  public:
    explicit Hand(QWidget* window) {
        const QRect frame = window->frameGeometry();
        other_ = QRect(frame.right() + 40, frame.top(), 200, 200);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            peer_ = std::make_unique<qvtest::XPeer>();
            EXPECT_EQ(peer_->Unavailable(), QString());
            const QRect screen = window->screen()->geometry();
            if (!screen.contains(other_)) {
                other_ = QRect(frame.left(), frame.bottom() + 40, 200, 200);
            }
            EXPECT_TRUE(screen.contains(other_));
            peer_->ShowWindow(other_);
        }
    }

    bool Real() const { return peer_ != nullptr; }
    qvtest::XPeer* Peer() const { return peer_.get(); }

    // A click on widget at `at`, as a hand makes it.
    void Click(QWidget* widget, QPoint at, Qt::MouseButton button) {
        if (!peer_) {
            QTest::mouseClick(widget, button, {}, at);
            return;
        }
        Press(widget, at, button);
        QTest::qWait(50);
        Release(widget, at, button);
    }

    // A press of button on widget at `at`, held; moves of the pointer with it held; its release. On X
    // each returns some 50 ms after the server has done it, as a hand moves on.
    void Press(QWidget* widget, QPoint at, Qt::MouseButton button) {
        if (!peer_) {
            QTest::mousePress(widget->window()->windowHandle(), button, {},
                              widget->mapTo(widget->window(), at));
            return;
        }
        peer_->MovePointer(widget->mapToGlobal(at));
        peer_->Press(XButton(button));
        QTest::qWait(50);
    }
    void MoveTo(QWidget* widget, QPoint at) {
        if (!peer_) {
            QTest::mouseMove(widget->window()->windowHandle(), widget->mapTo(widget->window(), at));
            return;
        }
        peer_->MovePointer(widget->mapToGlobal(at));
        QTest::qWait(50);
    }
    void Release(QWidget* widget, QPoint at, Qt::MouseButton button) {
        if (!peer_) {
            QTest::mouseRelease(widget->window()->windowHandle(), button, {},
                                widget->mapTo(widget->window(), at));
            return;
        }
        peer_->Release(XButton(button));
        QTest::qWait(50);
    }

    // A left click on the other program's window while popup holds the pointer: the press reaches
    // the pop-up, which closes; the release does not reach the program.
    void ClickTheOtherProgram(QWidget* popup) {
        const QPoint at = other_.center();
        if (!peer_) {
            QWindow* grabbing = popup->windowHandle();
            QTest::mousePress(grabbing, Qt::LeftButton, {}, grabbing->mapFromGlobal(at));
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            return;
        }
        peer_->MovePointer(at);
        peer_->Press(1);
        QTest::qWait(100);
        // The release comes once the program has closed the pop-up and let the pointer go, however
        // long a busy machine takes: a hand releases later than that.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 60000));
        QTest::qWait(50);
        peer_->Release(1);
        QTest::qWait(50);
    }

    // The left button released where the program sees it, over the widget: the toolkit's idea of the
    // buttons is right again for what follows.
    void ReleaseOver(QWidget* widget) {
        QTest::mouseRelease(widget->window()->windowHandle(), Qt::LeftButton, {},
                            widget->mapTo(widget->window(), widget->rect().center()));
    }

  private:
    static int XButton(Qt::MouseButton button) {
        return button == Qt::RightButton ? 3 : (button == Qt::MiddleButton ? 2 : 1);
    }

    QRect other_;
    std::unique_ptr<qvtest::XPeer> peer_;
};

class HandOverDuringPrompts : public LumetInMainWindow {
  protected:
    void SetUp() override {
        LumetInMainWindow::SetUp();
        first_ = Document("first.lumet", 1);
        second_ = Document("second.lumet", 2);
        third_ = Document("third.lumet", 3);
        mine_ = Path("mine.lumet");
    }

    void TearDown() override {
        prompts.OnShown({});
        if (MainForm* window = Startup::GlobalMainForm()) {
            prompts.AnswerMessage(QMessageBox::No);
            window->close();
        }
        DeleteLaterNow();
        LumetInMainWindow::TearDown();
    }

    QString Path(const char* name) const { return QString::fromStdString((Home() / name).string()); }

    // A document of `segments` segments on channel 1's top track.
    QString Document(const char* name, int segments) {
        Line insert{"LumetTrackInsert", "1", "0"};
        for (int i = 1; i <= segments; ++i) {
            insert.insert(insert.end(), {std::to_string(i), "50", "1"});
        }
        const QString path = Path(name);
        lumettest::WriteLines(path, {{"Lumet", "1", "1", "0", "1"}, insert});
        return path;
    }

    // The real program started from this process with `documents`, one after another, while the
    // prompt that called this is open: it runs the event loop as a dialog does.
    static void HandOver(const std::vector<QString>& documents) {
        for (const QString& document : documents) {
            QProcess later;
            later.setProcessChannelMode(QProcess::ForwardedChannels);
            later.start(QString::fromStdString((qvtest::BinDir() / "Lumet").string()), {document});
            ASSERT_TRUE(later.waitForStarted(-1));
            while (later.state() != QProcess::NotRunning) {
                later.waitForFinished(10);
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(later.exitCode(), 0);
        }
    }

    // The running program, started as the first instance with first_.
    MainForm* StartWithFirst() {
        EXPECT_TRUE(Startup::Main(QStringLiteral("\"") + first_ + QStringLiteral("\""), factory_));
        MainForm* window = Startup::GlobalMainForm();
        EXPECT_NE(window, nullptr);
        if (window != nullptr) {
            window->UpdateTimer()->stop();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            EXPECT_EQ(HistoryOf(window).savePath(), first_);
        }
        return window;
    }

    // The same, its window the active one, as after a click into it.
    MainForm* StartActiveWithFirst() {
        MainForm* window = StartWithFirst();
        if (window != nullptr) {
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window)) {
                ADD_FAILURE() << "the window did not become active";
                return nullptr;
            }
        }
        return window;
    }

    static LumetControl* EditorOf(MainForm* window) { return qobject_cast<LumetControl*>(window->UI()); }
    static History& HistoryOf(MainForm* window) { return *EditorOf(window)->historyObject(); }
    static int32_t Segments(MainForm* window) { return EditorOf(window)->Channel(1, false)->GetTrackCount(); }

    // A change the user makes: one more segment on channel 1's top track.
    static void AddASegment(MainForm* window) {
        LumetControl* editor = EditorOf(window);
        editor->TabStrip1()->setCurrentIndex(0);
        editor->Tracks()->SetSelectedIndex(1);
        QTest::mouseClick(editor->AddButton(), Qt::LeftButton);
        ASSERT_TRUE(HistoryOf(window).SaveDirty());
    }

    // Hands documents over at the `at`-th prompt shown (0-based) and records, for every prompt,
    // whether it was shown while another was still open.
    void HandOverAtPrompt(size_t at, std::vector<QString> documents) {
        prompts.OnShown([this, at, documents](const ShownPrompt&) {
            stacked_.push_back(open_);
            if (prompts.Shown().size() - 1 == at) {
                open_ = true;
                HandOver(documents);
                open_ = false;
            }
        });
    }

    // What the user saw: no prompt over another, no failed assertion.
    void ExpectOnePromptAtATime() {
        EXPECT_EQ(std::count(stacked_.begin(), stacked_.end(), true), 0) << "a prompt over another";
        for (const QString& text : prompts.MessageTexts()) {
            EXPECT_FALSE(text.startsWith(QStringLiteral("Assertion failed"))) << text.toStdString();
        }
    }

    // After the action, the handed-over documents open from the event loop.
    static void Settle() { QCoreApplication::sendPostedEvents(); }

    static std::vector<QString> Recent(MainForm* window) {
        std::vector<QString> files;
        for (int i = 1; i <= window->RecentFiles()->Count(); ++i) {
            files.push_back(window->RecentFiles()->filename(i));
        }
        return files;
    }

    // What the file holds, read whole.
    static QByteArray FileBytes(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    static int SegmentsSaved(const QString& path) {
        const std::vector<Line> lines = lumettest::ReadLines(path);
        int segments = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i][0] == "LumetTrackInsert") {
                segments += static_cast<int>(lines[i].size() - 3) / 3;
            }
        }
        return segments;
    }

    // The drags of the program's own that a hand-over waits for: a light on "Simulator", the grip of
    // channel 1's segment and the trip point slider's handle (at the middle: the trip point is 50).
    struct DragCase {
        const char* name;
        int tab;
        // Where to press, and what the editor shows of the dragged thing.
        std::function<QWidget*(LumetControl*)> pressed;
        std::function<QString(LumetControl*)> shown;
        QPoint by;
        std::string record;
    };
    static std::vector<DragCase> DragCases() {
        return {
            {"light 6 on Simulator",
             kSimulatorTab,
             [](LumetControl* editor) -> QWidget* { return editor->Simulator()->LightPicture(6); },
             [](LumetControl* editor) {
                 const QPoint at = editor->Simulator()->LightPicture(6)->pos();
                 return QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
             },
             {-40, 30},
             "LumetText"},
            {"the grip of channel 1's segment",
             0,
             [](LumetControl* editor) { return editor->Channel(1, false)->GetTrack(1)->Grip(); },
             [](LumetControl* editor) { return editor->Channel(1, false)->GetTrack(1)->TimeBox()->text(); },
             {-40, 0},
             "LumetTime"},
            {"the trip point slider's handle, on channel 1",
             0,
             [](LumetControl* editor) -> QWidget* { return editor->TripPointSlider(); },
             [](LumetControl* editor) { return QString::number(editor->TripPointSlider()->value()); },
             {0, 40},
             "LumetText"},
        };
    }

    QString first_, second_, third_, mine_;
    std::vector<bool> stacked_;
    bool open_ = false;
};

// The dialogs of the File menu: what the user chose in the dialog is done with the user's document,
// and the handed-over one opens after.
TEST_F(HandOverDuringPrompts, TheFileDialogsFinishWithTheUsersDocument) {
    MainForm* window = StartWithFirst();
    ASSERT_NE(window, nullptr);

    // Save As: the file holds the two segments the user made, not the handed-over document.
    AddASegment(window);
    prompts.AnswerFile(FileAnswer{mine_, 1});
    HandOverAtPrompt(0, {second_});
    window->MenuItem(QStringLiteral("mnuFileSaveAs"))->trigger();
    EXPECT_EQ(SegmentsSaved(mine_), 2);
    EXPECT_EQ(HistoryOf(window).savePath(), mine_) << "nothing opened inside the dialog";
    Settle();
    EXPECT_EQ(HistoryOf(window).savePath(), second_);
    EXPECT_EQ(Segments(window), 2);
    EXPECT_EQ(Recent(window), (std::vector<QString>{second_, mine_})) << "Save As renamed the first";
    EXPECT_EQ(prompts.Shown().size(), 1u) << "the saved document is replaced without a question";
    ExpectOnePromptAtATime();

    // Open: the file the user chose opens, then the handed-over one.
    prompts.Clear();
    stacked_.clear();
    prompts.AnswerFile(FileAnswer{third_, 1});
    HandOverAtPrompt(0, {first_});
    window->MenuItem(QStringLiteral("mnuFileOpen"))->trigger();
    EXPECT_EQ(HistoryOf(window).savePath(), third_);
    Settle();
    EXPECT_EQ(HistoryOf(window).savePath(), first_);
    EXPECT_EQ(Segments(window), 1);
    EXPECT_EQ(Recent(window), (std::vector<QString>{first_, third_, second_, mine_}));
    ExpectOnePromptAtATime();
}

// The save prompts: of closing the window, of File > Open and of a recent file. Each is answered
// once; the handed-over document asks its own question after it when the document still has changes.
TEST_F(HandOverDuringPrompts, ASavePromptIsAnsweredBeforeTheHandedOverDocumentAsksItsOwn) {
    struct Case {
        const char* name;
        std::function<void(MainForm*)> action;
        // The answers of the action's prompts, then of the handed-over document's.
        std::function<void()> answers;
        std::vector<ShownPrompt::Kind> shown;
        QString savedAs;  // where the user's document went, if it was saved
    };
    const Case cases[] = {
        {"closing the window, cancelled",
         [](MainForm* window) { window->close(); },
         [this] {
             prompts.AnswerMessage(QMessageBox::Cancel);
             prompts.AnswerMessage(QMessageBox::Yes);
             prompts.AnswerFile(FileAnswer{mine_, 1});
         },
         {ShownPrompt::Kind::Message, ShownPrompt::Kind::Message, ShownPrompt::Kind::SaveFile},
         mine_},
        {"File > Open's save prompt",
         [](MainForm* window) { window->MenuItem(QStringLiteral("mnuFileOpen"))->trigger(); },
         [this] {
             prompts.AnswerMessage(QMessageBox::Yes);
             prompts.AnswerFile(FileAnswer{mine_, 1});
             prompts.AnswerFile(FileAnswer{third_, 1});
         },
         {ShownPrompt::Kind::Message, ShownPrompt::Kind::SaveFile, ShownPrompt::Kind::OpenFile},
         mine_},
        {"a recent file's save prompt",
         [](MainForm* window) { window->MenuItem(QStringLiteral("mnuFileMRU_1"))->trigger(); },
         [this] { prompts.AnswerMessage(QMessageBox::No); },
         {ShownPrompt::Kind::Message},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainForm* window = StartWithFirst();
        ASSERT_NE(window, nullptr);
        AddASegment(window);
        stacked_.clear();
        c.answers();
        HandOverAtPrompt(0, {second_});
        c.action(window);
        Settle();
        ASSERT_EQ(Startup::GlobalMainForm(), window);
        std::vector<ShownPrompt::Kind> shown;
        for (const ShownPrompt& prompt : prompts.Shown()) {
            shown.push_back(prompt.kind);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(prompts.Shown()[0].message.text, kSavePrompt);
        ExpectOnePromptAtATime();
        if (!c.savedAs.isEmpty()) {
            EXPECT_EQ(SegmentsSaved(c.savedAs), 2) << "the user's document";
        }
        EXPECT_EQ(HistoryOf(window).savePath(), second_) << "the handed-over document is open last";
        EXPECT_EQ(Segments(window), 2);
        EXPECT_FALSE(HistoryOf(window).SaveDirty());
        EXPECT_EQ(Recent(window).front(), second_);

        prompts.OnShown({});
        prompts.Clear();
        window->close();
        DeleteLaterNow();
        ASSERT_EQ(Startup::GlobalMainForm(), nullptr);
        std::filesystem::remove(mine_.toStdString());
    }
}

// Closed by the answer to its save prompt, the window opens nothing of what was handed over meanwhile.
TEST_F(HandOverDuringPrompts, AWindowClosedMeanwhileOpensNothing) {
    MainForm* window = StartWithFirst();
    ASSERT_NE(window, nullptr);
    AddASegment(window);
    prompts.AnswerMessage(QMessageBox::No);
    HandOverAtPrompt(0, {second_});
    window->close();
    Settle();
    DeleteLaterNow();
    EXPECT_EQ(Startup::GlobalMainForm(), nullptr);
    EXPECT_EQ(prompts.Shown().size(), 1u);
    ExpectOnePromptAtATime();
}

// Two documents handed over during one prompt open after it in the order they came, each after its
// own save prompt; the last one asked for is the one left open.
TEST_F(HandOverDuringPrompts, DocumentsHandedOverDuringOnePromptOpenInTheirOrder) {
    MainForm* window = StartWithFirst();
    ASSERT_NE(window, nullptr);
    AddASegment(window);
    prompts.AnswerFile(std::nullopt);        // Save As, cancelled: the changes stay
    prompts.AnswerMessage(QMessageBox::No);  // second's save prompt
    HandOverAtPrompt(0, {second_, third_});
    window->MenuItem(QStringLiteral("mnuFileSaveAs"))->trigger();
    EXPECT_EQ(HistoryOf(window).savePath(), first_);
    Settle();
    ASSERT_EQ(prompts.Shown().size(), 2u) << "third replaces a document without changes";
    EXPECT_EQ(prompts.Shown()[1].message.text, kSavePrompt);
    ExpectOnePromptAtATime();
    EXPECT_EQ(HistoryOf(window).savePath(), third_);
    EXPECT_EQ(Segments(window), 3);
    EXPECT_EQ(Recent(window), (std::vector<QString>{third_, second_, first_}));
}

// Edit > Undo of a change made on another channel asks to switch channels; a document handed over
// while the question is open opens after the undo, which undoes what the user asked and leaves the
// history whole: saved, the file holds every record; opened again, Redo brings the change back.
TEST_F(HandOverDuringPrompts, TheUndoQuestionFinishesTheUndoFirst) {
    MainForm* window = StartWithFirst();
    ASSERT_NE(window, nullptr);
    LumetControl* editor = EditorOf(window);
    editor->TabStrip1()->setCurrentIndex(1);
    History& history = HistoryOf(window);
    ASSERT_TRUE(history.Record(editor->MakeTextChange(2, kTripPoint, QStringLiteral("30"))));
    editor->TabStrip1()->setCurrentIndex(0);

    prompts.AnswerMessage(QMessageBox::Yes);  // Switch Channels
    prompts.AnswerMessage(QMessageBox::Yes);  // the handed-over document's save prompt
    prompts.AnswerFile(FileAnswer{mine_, 1});
    HandOverAtPrompt(0, {second_});
    window->MenuItem(QStringLiteral("mnuEditUndo"))->trigger();
    EXPECT_EQ(editor->data(2, kTripPoint), QStringLiteral("50")) << "undone";
    EXPECT_EQ(editor->TabStrip1()->currentIndex(), 1);
    EXPECT_EQ(history.Length(), 2);
    EXPECT_TRUE(history.CanRedo());
    EXPECT_EQ(history.savePath(), first_);
    Settle();
    ASSERT_EQ(prompts.Shown().size(), 3u);
    EXPECT_EQ(prompts.Shown()[0].message.title, QStringLiteral("Switch Channels"));
    EXPECT_EQ(prompts.Shown()[1].message.text, kSavePrompt);
    ExpectOnePromptAtATime();
    EXPECT_EQ(HistoryOf(window).savePath(), second_);
    EXPECT_EQ(Recent(window).front(), second_);

    const std::vector<Line> saved = lumettest::ReadLines(mine_);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0], (Line{"Lumet", "2", "1", "0", "1"}));
    EXPECT_EQ(saved[2], (Line{"LumetText", "2", "Trip Point", "50", "30"}));

    prompts.Clear();
    window->MenuItem(QStringLiteral("mnuFileMRU_2"))->trigger();
    ASSERT_EQ(HistoryOf(window).savePath(), mine_);
    EditorOf(window)->TabStrip1()->setCurrentIndex(1);
    window->MenuItem(QStringLiteral("mnuEditRedo"))->trigger();
    EXPECT_EQ(EditorOf(window)->data(2, kTripPoint), QStringLiteral("30"));
    EXPECT_FALSE(HistoryOf(window).CanRedo());
    ExpectOnePromptAtATime();
}

// The same with the program's real message boxes, whose own event loop serves the later instance:
// the close prompt is cancelled, then the handed-over document asks its own question in a box of its
// own, never over the first.
TEST_F(HandOverDuringPrompts, RealMessageBoxesComeOneAfterTheOther) {
    MainForm* window = StartWithFirst();
    ASSERT_NE(window, nullptr);
    AddASegment(window);
    QtPromptService real;
    const ScopedPromptService installed(real);

    const std::vector<QMessageBox::StandardButton> answers = {QMessageBox::Cancel, QMessageBox::No};
    std::vector<QString> seen;
    int mostBoxesAtOnce = 0;
    QPointer<QMessageBox> answered;
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        int boxes = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            boxes += qobject_cast<QMessageBox*>(top) != nullptr && top->isVisible() ? 1 : 0;
        }
        mostBoxesAtOnce = std::max(mostBoxesAtOnce, boxes);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == answered || seen.size() >= answers.size()) {
            return;
        }
        answered = box;
        seen.push_back(box->text());
        if (seen.size() == 1) {
            HandOver({second_});
        }
        box->button(answers[seen.size() - 1])->click();
    });
    answering.start();
    window->close();
    ASSERT_EQ(Startup::GlobalMainForm(), window) << "cancelled";
    EXPECT_EQ(HistoryOf(window).savePath(), first_) << "nothing opened inside the box";
    // The handed-over document's box is answered from the timer, in the event loop.
    while (HistoryOf(window).savePath() != second_ && seen.size() < answers.size()) {
        QTest::qWait(10);
    }
    QCoreApplication::sendPostedEvents();
    answering.stop();
    EXPECT_EQ(seen, (std::vector<QString>{kSavePrompt, kSavePrompt}));
    EXPECT_EQ(mostBoxesAtOnce, 1);
    EXPECT_EQ(Segments(window), 2);
    EXPECT_FALSE(HistoryOf(window).SaveDirty());
}

// A document handed over while a light or a segment's grip is dragged, the button held through the
// window: it opens only after the release, once the drag has ended in the document it began on; the
// save prompt offers that document with the drag, saved where the user says; the handed-over
// document opens unchanged.
TEST_F(HandOverDuringPrompts, ADragEndsInItsOwnDocumentBeforeTheHandedOverOneOpens) {
    const QByteArray handedOverBytes = FileBytes(second_);
    for (const DragCase& c : DragCases()) {
        SCOPED_TRACE(c.name);
        first_ = Document("first.lumet", 1);
        MainForm* window = StartWithFirst();
        ASSERT_NE(window, nullptr);
        LumetControl* editor = EditorOf(window);
        editor->TabStrip1()->setCurrentIndex(c.tab);
        QCoreApplication::processEvents();
        QWidget* pressed = c.pressed(editor);
        ASSERT_TRUE(pressed->isVisible());
        const QString before = c.shown(editor);
        prompts.AnswerMessage(QMessageBox::Yes);
        prompts.AnswerFile(FileAnswer{first_, 1});

        HeldMouse mouse(pressed, pressed->rect().center());
        mouse.MoveBy(c.by);
        const QString dragged = c.shown(editor);
        ASSERT_NE(dragged, before);
        HandOver({second_});
        Settle();
        EXPECT_EQ(HistoryOf(window).savePath(), first_) << "nothing opened while the button is held";
        EXPECT_TRUE(prompts.Shown().empty());
        EXPECT_EQ(c.shown(editor), dragged);

        mouse.Release();
        while (HistoryOf(window).savePath() != second_) {
            QTest::qWait(10);
        }
        ASSERT_EQ(prompts.Shown().size(), 2u) << "the save prompt, then where to save";
        EXPECT_EQ(prompts.Shown()[0].message.text, kSavePrompt);
        ExpectOnePromptAtATime();
        const std::vector<Line> saved = lumettest::ReadLines(first_);
        ASSERT_EQ(saved.size(), 3u) << "the document's segment, then the drag";
        EXPECT_EQ(saved[2][0], c.record);
        EXPECT_FALSE(HistoryOf(window).SaveDirty()) << "the handed-over document";
        EXPECT_EQ(Segments(window), 2);
        EXPECT_EQ(FileBytes(second_), handedOverBytes);

        // Opened again, the first document shows the drag where the release left it.
        prompts.Clear();
        window->MenuItem(QStringLiteral("mnuFileMRU_2"))->trigger();
        ASSERT_EQ(HistoryOf(window).savePath(), first_);
        editor = EditorOf(window);
        editor->TabStrip1()->setCurrentIndex(c.tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.shown(editor), dragged);
        EXPECT_TRUE(prompts.Shown().empty());

        window->close();
        DeleteLaterNow();
        ASSERT_EQ(Startup::GlobalMainForm(), nullptr);
    }
}

// A pop-up closed by a click on another program's window: the pop-up holds the pointer, so the press
// reaches the program and closes it, but the release goes to the window under the pointer, which is
// not the program's, and the toolkit goes on believing the button held. No drag of the program's is
// in progress: a document handed over then opens at once. The same for a menu of the menu bar and
// for the context menus of a segment and of a track.
TEST_F(HandOverDuringPrompts, APopupClosedByAClickInAnotherProgramHoldsNothingBack) {
    struct Case {
        const char* name;
        std::function<void(MainForm*, Hand&)> open;
    };
    const Case cases[] = {
        {"the File menu",
         [](MainForm* window, Hand& hand) {
             QMenuBar* bar = window->menuBar();
             QMenu* menu = window->Menu(QStringLiteral("mnuFile"));
             hand.Click(bar, bar->actionGeometry(menu->menuAction()).center(), Qt::LeftButton);
         }},
        {"a segment's context menu",
         [](MainForm* window, Hand& hand) {
             LumetTrackElement* segment = EditorOf(window)->Channel(1, false)->GetTrack(1);
             hand.Click(segment, segment->rect().center(), Qt::RightButton);
         }},
        {"the context menu of a track without segments",
         [](MainForm* window, Hand& hand) {
             LumetTrack* track = EditorOf(window)->Channel(1, true);
             ASSERT_TRUE(track->isVisible());
             ASSERT_EQ(track->GetTrackCount(), 0);
             hand.Click(track, track->rect().center(), Qt::RightButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainForm* window = StartActiveWithFirst();
        ASSERT_NE(window, nullptr);
        EditorOf(window)->TabStrip1()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        Hand hand(window);
        c.open(window, hand);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 60000))
            << "the pop-up opened";
        QWidget* popup = QApplication::activePopupWidget();
        hand.ClickTheOtherProgram(popup);
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::LeftButton)
            << "the toolkit saw the press and not the release";

        HandOver({second_});
        Settle();
        EXPECT_EQ(HistoryOf(window).savePath(), second_) << "the document opened at once";
        EXPECT_TRUE(prompts.Shown().empty());
        EXPECT_EQ(Recent(window).front(), second_);

        hand.ReleaseOver(EditorOf(window)->BlockCountLabel());
        window->close();
        DeleteLaterNow();
        ASSERT_EQ(Startup::GlobalMainForm(), nullptr);
    }
}

// A drag whose release never reaches the program (another program took the pointer) ends at the
// next sign that the button is up, as its release would: a move the window system reports over the
// window with no button held, or, on an X server, another program taking the focus. The document
// handed over meanwhile then opens, after the save prompt that offers the drag.
TEST_F(HandOverDuringPrompts, ADragWhoseReleaseIsLostEndsAtTheNextSignOfTheButtonUp) {
    struct Sign {
        const char* name;
        bool needsX;
        std::function<void(QWindow*, QPoint, Hand&)> give;
    };
    const Sign signs[] = {
        {"a move with no button held", false,
         [](QWindow* window, QPoint at, Hand&) {
             static int timestamp = 1 << 20;
             timestamp += 1000;
             const QPointF local = at + QPoint(5, 5);
             qt_handleMouseEvent(window, local, window->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                                 QEvent::MouseMove, Qt::NoModifier, timestamp);
         }},
        {"another program taking the focus", true,
         [](QWindow*, QPoint, Hand& hand) { hand.Peer()->TakeFocus(); }},
    };
    for (const DragCase& c : DragCases()) {
        for (const Sign& sign : signs) {
            SCOPED_TRACE(std::string(c.name) + ", then " + sign.name);
            first_ = Document("first.lumet", 1);
            MainForm* window = StartActiveWithFirst();
            ASSERT_NE(window, nullptr);
            Hand hand(window);
            if (sign.needsX && !hand.Real()) {
                window->close();
                DeleteLaterNow();
                continue;
            }
            LumetControl* editor = EditorOf(window);
            editor->TabStrip1()->setCurrentIndex(c.tab);
            QCoreApplication::processEvents();
            QWidget* pressed = c.pressed(editor);
            const QString before = c.shown(editor);
            prompts.AnswerMessage(QMessageBox::Yes);
            prompts.AnswerFile(FileAnswer{first_, 1});

            HeldMouse mouse(pressed, pressed->rect().center());
            mouse.MoveBy(c.by);
            const QString dragged = c.shown(editor);
            ASSERT_NE(dragged, before);
            HandOver({second_});
            Settle();
            ASSERT_EQ(HistoryOf(window).savePath(), first_) << "nothing opened during the drag";

            sign.give(window->windowHandle(), pressed->mapTo(window, pressed->rect().center()), hand);
            EXPECT_TRUE(QTest::qWaitFor([&] { return HistoryOf(window).savePath() == second_; }, 60000));
            ASSERT_EQ(prompts.Shown().size(), 2u) << "the save prompt, then where to save";
            EXPECT_EQ(prompts.Shown()[0].message.text, kSavePrompt);
            const std::vector<Line> saved = lumettest::ReadLines(first_);
            ASSERT_EQ(saved.size(), 3u) << "the document's segment, then the drag";
            EXPECT_EQ(saved[2][0], c.record);
            EXPECT_FALSE(HistoryOf(window).SaveDirty()) << "the handed-over document";

            mouse.Release();
            EXPECT_FALSE(HistoryOf(window).SaveDirty()) << "the late release changes nothing";
            prompts.Clear();
            window->close();
            DeleteLaterNow();
            ASSERT_EQ(Startup::GlobalMainForm(), nullptr);
        }
    }
}

// A press held on any control of the editor while a document is handed over: nothing opens while the
// button is down; the release finishes the click in the document it was given in (a segment added,
// the controller programmed, a setting changed, the view scrolled), that document's save prompt comes
// when it has changes, and the handed-over document then opens as its file holds it.
TEST_F(HandOverDuringPrompts, APressHeldOnAnyControlFinishesInItsOwnDocumentBeforeAHandOver) {
    sim.attach("lumet", 0);
    // The programming run's busy waits read the clock: it moves a millisecond at every reading.
    clock.SetAutoAdvance(1);
    const QByteArray handedOverBytes = FileBytes(second_);
    struct Case {
        const char* name;
        // Readies the editor; the control pressed and where.
        std::function<QWidget*(LumetControl*)> pressed;
        std::function<QPoint(QWidget*)> at;
        // What the click left in the first document (saved to its file when it had changes).
        std::function<void(LumetControl*, int32_t blocksBefore)> expect;
        bool changes;
    };
    const auto centre = [](QWidget* w) { return w->rect().center(); };
    const auto lastSaved = [this] {
        const std::vector<Line> lines = lumettest::ReadLines(first_);
        return lines.empty() ? Line() : lines.back();
    };
    const Case cases[] = {
        {"Add",
         [](LumetControl* editor) -> QWidget* {
             editor->Tracks()->SetSelectedIndex(1);
             return editor->AddButton();
         },
         centre, [this](LumetControl*, int32_t) { EXPECT_EQ(SegmentsSaved(first_), 2); }, true},
        {"Program", [](LumetControl* editor) -> QWidget* { return editor->ProgramButton(); }, centre,
         [&](LumetControl* editor, int32_t blocksBefore) {
             const QList<LumetProgramming*> runs = editor->window()->findChildren<LumetProgramming*>();
             ASSERT_FALSE(runs.isEmpty());
             EXPECT_EQ(runs.back()->Status()->text(), QStringLiteral("Programming complete."));
             EXPECT_EQ(runs.back()->findChild<QLabel*>(QStringLiteral("SegmentsUsedLabel"))->text(),
                       QString::number(blocksBefore))
                 << "the controller holds the first document";
             runs.back()->close();
         },
         false},
        {"the bottom track's No Signal button",
         [](LumetControl* editor) -> QWidget* {
             QTest::mouseClick(editor->AdvancedButton(), Qt::LeftButton);
             return editor->ChannelNoSignalBottomTrack();
         },
         [](QWidget* w) { return QPoint(8, w->height() / 2); },
         [&](LumetControl*, int32_t) {
             EXPECT_EQ(lastSaved(), (Line{"LumetText", "1", "No Signal", "Top", "Bottom"}));
         },
         true},
        {"the slider's groove below the handle",
         [](LumetControl* editor) -> QWidget* { return editor->TripPointSlider(); },
         [](QWidget* w) { return QPoint(w->width() / 2, w->height() - 4); },
         [&](LumetControl*, int32_t) {
             const Line last = lastSaved();
             ASSERT_EQ(last.size(), 5u);
             EXPECT_EQ(last[0], "LumetText");
             EXPECT_EQ(last[2], kTripPoint.toStdString());
             EXPECT_NE(last[4], "50");
         },
         true},
        {"the track view's scroll bar",
         [](LumetControl* editor) -> QWidget* {
             for (int i = 0; i < 4; ++i) {
                 QTest::mouseClick(editor->ZoomInButton(), Qt::LeftButton);
             }
             return editor->Tracks()->ScrollBar();
         },
         [](QWidget* w) { return QPoint(w->width() - w->height() * 2, w->height() / 2); },
         [](LumetControl* editor, int32_t) { EXPECT_GT(editor->Tracks()->ScrollOffset(), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first_ = Document("first.lumet", 1);
        MainForm* window = StartActiveWithFirst();
        ASSERT_NE(window, nullptr);
        LumetControl* editor = EditorOf(window);
        editor->TabStrip1()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QWidget* pressed = c.pressed(editor);
        ASSERT_TRUE(pressed->isVisible());
        ASSERT_TRUE(pressed->isEnabled());
        const QPoint at = c.at(pressed);
        const int32_t blocks = editor->Tracks()->BlockCount();
        prompts.AnswerMessage(QMessageBox::Yes);
        prompts.AnswerFile(FileAnswer{first_, 1});
        Hand hand(window);

        hand.Press(pressed, at, Qt::LeftButton);
        HandOver({second_});
        Settle();
        EXPECT_EQ(HistoryOf(window).savePath(), first_) << "nothing opened while the button is held";
        EXPECT_TRUE(prompts.Shown().empty());
        // What the click does on its release acts on the first document: checked before it is
        // replaced, where the check needs the editor as the click left it.
        bool checked = false;
        const QMetaObject::Connection check =
            QObject::connect(&HistoryOf(window), &History::ResettingToDefaults, editor, [&] {
                if (!checked && !c.changes) {
                    checked = true;
                    c.expect(editor, blocks);
                }
            });
        hand.Release(pressed, at, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return HistoryOf(window).savePath() == second_; }, 60000));
        QObject::disconnect(check);
        if (c.changes) {
            ASSERT_EQ(prompts.Shown().size(), 2u) << "the save prompt, then where to save";
            EXPECT_EQ(prompts.Shown()[0].message.text, kSavePrompt);
            c.expect(editor, blocks);
        } else {
            EXPECT_TRUE(checked);
            EXPECT_TRUE(prompts.Shown().empty());
        }
        ExpectOnePromptAtATime();
        EXPECT_FALSE(HistoryOf(window).SaveDirty()) << "the handed-over document";
        EXPECT_EQ(Segments(window), 2);
        EXPECT_EQ(FileBytes(second_), handedOverBytes);

        prompts.Clear();
        window->close();
        DeleteLaterNow();
        ASSERT_EQ(Startup::GlobalMainForm(), nullptr);
    }
}

// The slider's handle set and dragged with the middle button, the style's button that puts the
// handle under the pointer: it follows each move until its release.
TEST_F(HandOverDuringPrompts, AMiddleButtonDragOfTheSliderFollowsThePointerToItsRelease) {
    MainForm* window = StartActiveWithFirst();
    ASSERT_NE(window, nullptr);
    LumetControl* editor = EditorOf(window);
    editor->TabStrip1()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    QSlider* slider = editor->TripPointSlider();
    ASSERT_TRUE(slider->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons) & Qt::MiddleButton);
    Hand hand(window);
    const int x = slider->width() / 2;
    const int h = slider->height();

    hand.Press(slider, {x, h / 5}, Qt::MiddleButton);
    ASSERT_TRUE(slider->isSliderDown());
    int last = slider->value();
    for (const int y : {2 * h / 5, 3 * h / 5, 4 * h / 5}) {
        SCOPED_TRACE(y);
        hand.MoveTo(slider, {x, y});
        EXPECT_TRUE(slider->isSliderDown());
        EXPECT_GT(slider->value(), last) << "the handle follows the pointer down";
        last = slider->value();
    }
    hand.Release(slider, {x, 4 * h / 5}, Qt::MiddleButton);
    EXPECT_FALSE(slider->isSliderDown());
    EXPECT_EQ(slider->value(), last);
    EXPECT_EQ(editor->TripPointValue()->text(), QString::number(100 - last));
    window->close();
    DeleteLaterNow();
}

// A value dropped onto a segment's box while the tab bar has the focus, then a hand-over: the save
// prompt offers the first document with the dropped value, saved where the user says, and the
// handed-over document opens after it.
TEST_F(HandOverDuringPrompts, AValueDroppedOntoASegmentBoxIsOfferedBeforeAHandOver) {
    MainForm* window = StartActiveWithFirst();
    ASSERT_NE(window, nullptr);
    LumetControl* editor = EditorOf(window);
    QTabBar* tabs = editor->TabStrip1();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_TRUE(tabs->hasFocus());
    LumetTrackElement* segment = editor->Channel(1, false)->GetTrack(1);
    DropAtTheStart(segment->BrightnessBox(), QStringLiteral("2"));
    ASSERT_TRUE(tabs->hasFocus());
    prompts.AnswerMessage(QMessageBox::Yes);
    prompts.AnswerFile(FileAnswer{first_, 1});

    HandOver({second_});
    EXPECT_TRUE(QTest::qWaitFor([&] { return HistoryOf(window).savePath() == second_; }, 60000));
    ASSERT_EQ(prompts.Shown().size(), 2u) << "the save prompt, then where to save";
    EXPECT_EQ(prompts.Shown()[0].message.text, kSavePrompt);
    const Line dropped = lumettest::ReadLines(first_).back();
    ASSERT_FALSE(dropped.empty());
    EXPECT_EQ(dropped.front(), "LumetBrightness");
    EXPECT_EQ(dropped.back(), "100") << "2 dropped before 50";
    EXPECT_FALSE(HistoryOf(window).SaveDirty()) << "the handed-over document";
    EXPECT_EQ(Segments(window), 2);
    window->close();
    DeleteLaterNow();
}

}  // namespace
}  // namespace frametest
