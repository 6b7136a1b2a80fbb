/*
 * Tests History's undo and redo list: the order of the events it raises when recording, undoing,
 * redoing, freezing and emptying, and the state it keeps when a record throws or a caller errs.
 * The fixture makes each History event and each Change's Redo and Undo append to one Log, so a
 * single list shows both what was signalled and what was stepped. It also installs a scripted
 * prompt service, so questions are answered from a script and shown messages can be checked. The
 * parameterised suites run a setup, clear the log and run one action. They then compare the log
 * and the dirty flag, length and undo and redo flags with the expected values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "app/core/qv_debug.h"
#include "app/history/history.h"
#include "app/history/qv_do_nothing_change.h"
#include "app/history/tests/test_records.h"
#include "tools/testsupport/scripted_prompt_service.h"

namespace {

using historytest::Change;
using historytest::EventRecorder;
using historytest::Log;

// A fresh history whose events and records all write into one log.
class HistoryTest : public ::testing::Test {
  public:
    // The recorder is declared after history and log, so both already exist when it is built from
    // them.
    HistoryTest() : recorder(history, log) {}

    // A record made with dontCountAsDirty set leaves SaveDirty false, as the RecordNotDirty case
    // expects.
    void Record(const std::string& name, bool dontCountAsDirty = false) {
        history.Record(Change(log, name), dontCountAsDirty);
    }

    ScriptedPromptService prompts;
    // Declared after prompts, so the scripted service it installs exists for the whole fixture and
    // outlives the installation.
    ScopedPromptService installed{prompts};
    Log log;
    History history;
    EventRecorder recorder;
};

// One scenario for the parameterised suites. The events list is only what the action logs, because
// the setup's entries are cleared first. The four fields after it are the state expected once the
// action ends.
struct EventCase {
    const char* name;
    // Null means no setup in HistoryEventOrder. RecordFailure calls it unconditionally, so there
    // it must be set.
    std::function<void(HistoryTest&)> setup;
    std::function<void(HistoryTest&)> action;
    Log events;
    bool dirty;
    int32_t length;
    bool canUndo;
    bool canRedo;
};

// Lets gtest print a failing case by its name instead of the raw bytes of the struct.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class HistoryEventOrder : public HistoryTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(HistoryEventOrder, RaisesTheEventsInOrder) {
    const EventCase& c = GetParam();
    if (c.setup) {
        c.setup(*this);
    }
    // Drops the setup's events so only the action's are compared.
    log.clear();
    c.action(*this);
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(history.SaveDirty(), c.dirty);
    EXPECT_EQ(history.Length(), c.length);
    EXPECT_EQ(history.CanUndo(), c.canUndo);
    EXPECT_EQ(history.CanRedo(), c.canRedo);
    // None of these cases may raise a question, since every one starts from a clean or untouched
    // document.
    EXPECT_TRUE(prompts.Shown().empty());
}

// The record is not dirty, so the undo cases start clean. Any dirtiness they expect comes from the
// undo itself.
const auto recordA = [](HistoryTest& t) { t.Record("A", true); };
const auto recordAUndone = [](HistoryTest& t) {
    t.Record("A", true);
    t.history.Undo(true);
};

// Comparing Undo with UndoNotDirty shows what passing true does. The Filtering question and
// SaveStateChanged are skipped, and SaveDirty stays false. Freezing and Unfreezing come only in
// pairs around the step, with Changed after the final unfreeze.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryEventOrder,
    ::testing::Values(EventCase{"Record",
                                nullptr,
                                [](HistoryTest& t) { t.Record("A"); },
                                {"Freezing", "A.Redo", "UndoStateChanged", "SaveStateChanged",
                                 "Unfreezing(false)", "Changed"},
                                true,
                                1,
                                true,
                                false},
                      EventCase{"RecordNotDirty",
                                nullptr,
                                [](HistoryTest& t) { t.Record("A", true); },
                                {"Freezing", "A.Redo", "UndoStateChanged", "SaveStateChanged",
                                 "Unfreezing(false)", "Changed"},
                                false,
                                1,
                                true,
                                false},
                      EventCase{"Undo",
                                recordA,
                                [](HistoryTest& t) { t.history.Undo(); },
                                {"Filtering(A,undo)", "Freezing", "A.Undo", "SaveStateChanged",
                                 "UndoStateChanged", "Unfreezing(false)", "Changed"},
                                true,
                                1,
                                false,
                                true},
                      EventCase{"UndoNotDirty",
                                recordA,
                                [](HistoryTest& t) { t.history.Undo(true); },
                                {"Freezing", "A.Undo", "UndoStateChanged", "Unfreezing(false)", "Changed"},
                                false,
                                1,
                                false,
                                true},
                      EventCase{"Redo",
                                recordAUndone,
                                [](HistoryTest& t) { t.history.Redo(); },
                                {"Filtering(A,redo)", "Freezing", "A.Redo", "SaveStateChanged",
                                 "UndoStateChanged", "Unfreezing(false)", "Changed"},
                                true,
                                1,
                                true,
                                false},
                      EventCase{"RedoNotDirty",
                                recordAUndone,
                                [](HistoryTest& t) { t.history.Redo(true); },
                                {"Freezing", "A.Redo", "UndoStateChanged", "Unfreezing(false)", "Changed"},
                                false,
                                1,
                                true,
                                false},
                      EventCase{"CancelledRedo",
                                recordAUndone,
                                [](HistoryTest& t) {
                                    // The recorder cancels the coming filtering request, so only
                                    // the Filtering entry is logged and position, dirtiness and
                                    // flags stay as the setup left them.
                                    t.recorder.cancelNext = true;
                                    t.history.Redo();
                                },
                                {"Filtering(A,redo)"},
                                false,
                                1,
                                false,
                                true},
                      EventCase{"CancelledUndo",
                                recordA,
                                [](HistoryTest& t) {
                                    t.recorder.cancelNext = true;
                                    t.history.Undo();
                                },
                                {"Filtering(A,undo)"},
                                false,
                                1,
                                true,
                                false},
                      EventCase{"NestedFreeze",
                                nullptr,
                                [](HistoryTest& t) {
                                    // Three freeze levels, the two here and the record's own, yet
                                    // only one Freezing and one Unfreezing(false) are expected.
                                    // Changed comes before the outer Unfreezing because the
                                    // record's own unfreeze is nested.
                                    t.history.Freeze();
                                    t.history.Freeze();
                                    t.Record("A");
                                    t.history.Unfreeze();
                                    t.history.Unfreeze();
                                },
                                {"Freezing", "A.Redo", "UndoStateChanged", "SaveStateChanged", "Changed",
                                 "Unfreezing(false)"},
                                true,
                                1,
                                true,
                                false},
                      EventCase{"QuickFreezeKeepsTheCount",
                                nullptr,
                                [](HistoryTest& t) {
                                    // Each quick freeze logs its own Freezing and an
                                    // Unfreezing(true), even inside a normal freeze. The outer
                                    // Unfreeze still ends with Unfreezing(false), so the quick
                                    // pair leaves the freeze count alone.
                                    t.history.QuickFreeze();
                                    t.history.QuickUnfreeze();
                                    t.history.Freeze();
                                    t.history.QuickFreeze();
                                    t.history.QuickUnfreeze();
                                    t.history.Unfreeze();
                                },
                                {"Freezing", "Unfreezing(true)", "Freezing", "Freezing", "Unfreezing(true)",
                                 "Unfreezing(false)"},
                                false,
                                0,
                                false,
                                false},
                      EventCase{"EmptyingFiveRecordsAtPositionThree",
                                [](HistoryTest& t) {
                                    // Five clean records, with two undone, leave the position at
                                    // three. NewHistory undoes only 3, 2 and 1, each followed by
                                    // UndoStateChanged and Changed. Records 4 and 5 in the redo
                                    // tail are not stepped.
                                    for (const char* name : {"1", "2", "3", "4", "5"}) {
                                        t.Record(name, true);
                                    }
                                    t.history.Undo(true);
                                    t.history.Undo(true);
                                },
                                [](HistoryTest& t) { t.history.NewHistory(); },
                                {"Freezing", "3.Undo", "UndoStateChanged", "Changed", "2.Undo",
                                 "UndoStateChanged", "Changed", "1.Undo", "UndoStateChanged", "Changed",
                                 "Unfreezing(false)", "ResettingToDefaults", "UndoStateChanged",
                                 "SaveStateChanged", "NewFileCreating", "NewFileCreated"},
                                false,
                                0,
                                false,
                                false}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// Recording C after undoing B drops B, so the list holds A and C, nothing can be redone, and
// undoing twice steps C and then A.
TEST_F(HistoryTest, RecordingDropsTheRedoTail) {
    Record("A");
    Record("B");
    history.Undo();
    Record("C");
    EXPECT_EQ(history.Length(), 2);
    EXPECT_FALSE(history.CanRedo());
    log.clear();
    history.Undo(true);
    history.Undo(true);
    EXPECT_EQ(log, (Log{"Freezing", "C.Undo", "UndoStateChanged", "Unfreezing(false)", "Changed", "Freezing",
                        "A.Undo", "UndoStateChanged", "Unfreezing(false)", "Changed"}));
}

// SetUndoStopPoint at position 3 blocks a user's undo. A direct Undo(true) still goes through and
// moves the stop point down to 2.
TEST_F(HistoryTest, TheStopPointFollowsADirectUndoDown) {
    Record("1");
    Record("2");
    Record("3");
    history.SetUndoStopPoint();
    EXPECT_FALSE(history.CanUndo());
    history.Undo(true);  // position 2, stop point 2
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
    // At position 3 above stop point 2 a user's undo is allowed again. It lands on 2 and is then
    // blocked.
    history.Redo(true);  // position 3 above stop point 2
    EXPECT_TRUE(history.CanUndo());
    history.Undo();
    EXPECT_FALSE(history.CanUndo());
}

// Each case builds its own history and log so that a failed call in one case cannot leak into the
// next.
TEST_F(HistoryTest, CallerErrorsFailTheAssertionAndChangeNothing) {
    struct ErrorCase {
        const char* name;
        int32_t undoneBefore;  // of one recorded record
        // Gets the history that was set up, so the call cannot touch the fixture's own history.
        std::function<void(History&)> call;
    };
    const std::vector<ErrorCase> cases = {
        {"record nothing", 0, [](History& h) { h.Record(nullptr); }},
        {"redo at the end", 0, [](History& h) { h.Redo(true); }},
        {"undo at position 0", 1, [](History& h) { h.Undo(true); }},
    };
    // The three calls are recording null, redoing with nothing left to redo, and undoing at
    // position 0. Each must throw QVDebug::AssertionFailure, show one "Assertion failed." message
    // and log nothing.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Log events;
        History fresh;
        fresh.Record(Change(events, "A"), true);
        if (c.undoneBefore) {
            fresh.Undo(true);
        }
        // Built after the setup, and the log is cleared below, because the Change wrote to events
        // while it was being recorded.
        EventRecorder watch(fresh, events);
        events.clear();
        // Removes messages from earlier cases, so exactly one message is expected.
        prompts.Clear();
        EXPECT_THROW(c.call(fresh), QVDebug::AssertionFailure);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{QStringLiteral("Assertion failed.")});
        EXPECT_EQ(fresh.Length(), 1);
        // With undoneBefore at 0 the record is still applied and can be undone. With 1 the
        // position stays at 0.
        EXPECT_EQ(fresh.CanUndo(), !c.undoneBefore);
    }
}

// Serialize replaces the arguments rather than appending. The "left over" entry is gone, and only
// {"Nothing"} is left with the prefix "Marker".
TEST(QVDoNothingChange, WritesMarkerNothingAndReadsAnyLine) {
    QVDoNothingChange marker;
    QString prefix;
    QStringList args{QStringLiteral("left over")};
    marker.Serialize(prefix, args);
    EXPECT_EQ(prefix, QStringLiteral("Marker"));
    EXPECT_EQ(args, QStringList{QStringLiteral("Nothing")});
    History history;
    QStringList none;
    QStringList several{QStringLiteral("a"), QStringLiteral("b")};
    // Deserialize accepts any argument list, here an empty one and a two-entry one.
    EXPECT_TRUE(marker.Deserialize(history, prefix, none));
    EXPECT_TRUE(marker.Deserialize(history, prefix, several));
}

// A record that throws leaves the history as it was, the freeze count back at 0, and the error with
// the caller.
class RecordFailure : public HistoryTest, public ::testing::WithParamInterface<EventCase> {};

// The setup is called without a null check, so every case of this suite must provide one.
TEST_P(RecordFailure, LeavesTheHistoryConsistent) {
    const EventCase& c = GetParam();
    c.setup(*this);
    log.clear();
    EXPECT_THROW(c.action(*this), std::runtime_error);
    // Each expected log shows the step entered and then only Unfreezing(false), with no
    // UndoStateChanged, SaveStateChanged or Changed after it.
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(history.SaveDirty(), c.dirty);
    EXPECT_EQ(history.Length(), c.length);
    EXPECT_EQ(history.CanUndo(), c.canUndo);
    EXPECT_EQ(history.CanRedo(), c.canRedo);
    log.clear();
    // Freezing is logged only when the count leaves 0, as NestedFreeze shows. Seeing it here
    // proves the failed step unwound its freeze.
    history.Freeze();
    EXPECT_EQ(log, Log{"Freezing"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFailure,
    ::testing::Values(
        // The record is not kept and the redo tail it would have dropped is still there.
        EventCase{"Record",
                  [](HistoryTest& t) {
                      // After A and B with B undone there are two records and both undo and redo
                      // are possible. The expected state is unchanged after the failing record.
                      t.Record("A", true);
                      t.Record("B", true);
                      t.history.Undo(true);
                  },
                  [](HistoryTest& t) { t.Record("throw-redo"); },
                  {"Freezing", "throw-redo.Redo", "Unfreezing(false)"},
                  false,
                  2,
                  true,
                  true},
        EventCase{"Redo",
                  [](HistoryTest& t) {
                      // The failing redo leaves the position at 0. Undo is still impossible and
                      // the record can still be redone.
                      t.Record("throw-reredo", true);
                      t.history.Undo(true);
                  },
                  [](HistoryTest& t) { t.history.Redo(); },
                  {"Filtering(throw-reredo,redo)", "Freezing", "throw-reredo.Redo", "Unfreezing(false)"},
                  false,
                  1,
                  false,
                  true},
        EventCase{"Undo",
                  [](HistoryTest& t) { t.Record("throw-undo", true); },
                  [](HistoryTest& t) { t.history.Undo(); },
                  {"Filtering(throw-undo,undo)", "Freezing", "throw-undo.Undo", "Unfreezing(false)"},
                  false,
                  1,
                  true,
                  false}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// The edit a view holds but has not recorded yet (CommittingEdits) is recorded before every step the
// user takes on the document, and before none of the steps a replay takes.
TEST_F(HistoryTest, UserStepsRecordTheEditInProgressFirst) {
    // Stands for an edit a view holds. The CommittingEdits handler records it as "typed" once and
    // then clears the flag, so a second commit records nothing.
    bool pending = false;
    QObject::connect(&history, &History::CommittingEdits, [&] {
        if (pending) {
            pending = false;
            Record("typed");
        }
    });
    const auto has = [&](const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) != log.end();
    };
    struct Case {
        const char* name;
        std::function<void(HistoryTest&)> step;
        std::function<void()> check;
    };
    // Each case starts from a fresh history holding a clean A, with an edit pending.
    const Case cases[] = {
        {"undo undoes what was typed", [](HistoryTest& t) { t.history.Undo(); },
         [&] {
             EXPECT_TRUE(has("typed.Undo"));
             EXPECT_FALSE(has("A.Undo"));
             EXPECT_EQ(history.Length(), 2);
             EXPECT_TRUE(history.CanRedo());
         }},
        {"redo finds the redo tail dropped by what was typed",
         [](HistoryTest& t) {
             t.history.Undo(true);
             t.history.Redo();
         },
         [&] {
             EXPECT_TRUE(has("typed.Redo"));
             EXPECT_FALSE(has("A.Redo"));
             EXPECT_EQ(history.Length(), 1);
             EXPECT_FALSE(history.CanRedo());
         }},
        {"leaving a clean document asks to save what was typed",
         [](HistoryTest& t) {
             t.prompts.AnswerMessage(QMessageBox::Cancel);
             EXPECT_FALSE(t.history.ExitHistory());
         },
         [&] {
             EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{QStringLiteral(
                                                   "Changes have been made. Would you like to save them?")});
             EXPECT_EQ(history.Length(), 2);
         }},
        {"a replay's undo takes nothing", [](HistoryTest& t) { t.history.Undo(true); },
         [&] {
             EXPECT_FALSE(has("typed.Redo"));
             EXPECT_EQ(history.Length(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers No to the save question that NewHistory may raise when the previous case left
        // the document dirty.
        prompts.AnswerMessage(QMessageBox::No);
        history.NewHistory();
        Record("A", true);
        // Discards any question from the reset, so a case sees only its own.
        prompts.Clear();
        pending = true;
        log.clear();
        c.step(*this);
        c.check();
        pending = false;
    }
}

// A record made while another is applied or undone would land inside that step: it is refused, and
// the step goes on as if it had not been asked.
TEST_F(HistoryTest, ARecordMadeInsideAnotherStepIsRefused) {
    // Each Redo and Undo of this record tries to record another one. The refusal arrives as
    // QVDebug::AssertionFailure and is counted here.
    class Nesting : public QVDoNothingChange {
      public:
        explicit Nesting(History& h) : history(h) {}
        void Redo() override { Nest(); }
        void Undo() override { Nest(); }
        void Nest() {
            try {
                history.Record(std::make_shared<QVDoNothingChange>());
            } catch (const QVDebug::AssertionFailure&) {
                ++refused;
            }
        }
        History& history;
        int refused = 0;
    };
    auto nesting = std::make_shared<Nesting>(history);
    // Refusals come from the initial record's Redo, the user's Undo and Redo, and the direct
    // Undo(true), four in all. The length of 1 shows that none of the nested records was kept.
    history.Record(nesting);
    history.Undo();
    history.Redo();
    history.Undo(true);
    EXPECT_EQ(nesting->refused, 4);
    EXPECT_EQ(history.Length(), 1);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
}

// A user's undo or redo asks its question before its step, where the history may still change
// (the question runs an event loop). The step is taken only when the history still holds the same
// record at the same place afterwards; otherwise it does nothing.
TEST(HistorySteps, AStepWhoseRecordMovedDuringItsQuestionIsNotTaken) {
    // The first FilteringRequested handler stands in for the question. It runs meanwhile and then
    // snapshots the log, so any later entry proves the step was taken.
    struct Case {
        const char* name;
        bool undoing;
        std::function<void(History&, Log&)> meanwhile;
        int32_t length;
        bool canRedo;
    };
    const Case cases[] = {
        {"undo, a record made meanwhile", true, [](History& h, Log& log) { h.Record(Change(log, "C")); }, 3,
         false},
        {"redo, the record undone meanwhile", false, [](History& h, Log&) { h.Undo(true); }, 2, true},
        {"undo, another record in its place meanwhile", true,
         [](History& h, Log& log) {
             h.Undo(true);
             h.Record(Change(log, "C"));
         },
         2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        History history;
        history.Record(Change(log, "A"));
        history.Record(Change(log, "B"));
        // For the redo case B is undone first, so B is the record the Redo asks about.
        if (!c.undoing) {
            history.Undo();
        }
        Log afterQuestion;
        bool asked = false;
        // The asked flag makes the handler run meanwhile only for the first request, the one
        // raised by the step under test.
        QObject::connect(&history, &History::FilteringRequested, [&](UndoableChange*, bool, bool&) {
            if (!asked) {
                asked = true;
                c.meanwhile(history, log);
                afterQuestion = log;
            }
        });
        if (c.undoing) {
            history.Undo();
        } else {
            history.Redo();
        }
        EXPECT_TRUE(asked);
        EXPECT_EQ(log, afterQuestion) << "the step asked for was not taken";
        EXPECT_EQ(history.Length(), c.length);
        EXPECT_EQ(history.CanRedo(), c.canRedo);
    }
}

}  // namespace
