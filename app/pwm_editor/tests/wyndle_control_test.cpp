// The PWM editor against the simulated Wyndle: what downloads, uploads, program files and the
// controller settings show, through its real buttons on the offscreen platform. The requests and
// replies themselves are the device commands' (wyndle_device_commands_test.cpp).

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/history/menu_list.h"
#include "app/pwm_editor/tests/editor_fixture.h"
#include "app/pwm_editor/wyndle_controller_configuration.h"
#include "tools/testsupport/line_files.h"

namespace {

// The names of a form's buttons and labels whose captions its designed sizes would cut off.
std::string CutCaptions(const QWidget* form) {
    // Collects the object names separated by single spaces, so an empty result means nothing is
    // cut; findChildren searches every descendant widget, not only direct children.
    std::string cut;
    for (const QWidget* control : form->findChildren<QWidget*>()) {
        const bool captioned =
            qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLabel*>(control);
        // sizeHint is the width the caption asks for, so a control narrower than that would clip
        // its text; widgets that are neither buttons nor labels are never reported, however
        // narrow.
        if (captioned && control->sizeHint().width() > control->width()) {
            // The separator goes only between names, so one cut control gives just its name with
            // no leading space.
            cut += (cut.empty() ? "" : " ") + control->objectName().toStdString();
        }
    }
    return cut;
}

// The font sizes of a form's buttons and labels: one, so that controls of one row look alike.
std::set<double> CaptionPointSizes(const QWidget* form) {
    // The set keeps each distinct point size once, so a form whose captions all share one font
    // gives a set of size 1.
    std::set<double> sizes;
    for (const QWidget* control : form->findChildren<QWidget*>()) {
        if (qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLabel*>(control)) {
            sizes.insert(control->font().pointSizeF());
        }
    }
    return sizes;
}

// Whether a label painted only texts it showed, in their order, and last its final text: its repaints
// come at most every 40 ms, so a text may be drawn more than once, or not at all when the next one
// followed within the interval.
bool PaintedInOrder(const std::vector<QString>& painted, const std::vector<QString>& shown) {
    // at only moves forward through shown, so painted texts must occur in shown's order; it is not
    // advanced after a match, so the same text painted twice in a row matches the same entry
    // again.
    size_t at = 0;
    for (const QString& text : painted) {
        while (at < shown.size() && shown[at] != text) {
            ++at;
        }
        // Running past the end means this painted text was never shown, or was painted after a
        // later one.
        if (at == shown.size()) {
            return false;
        }
    }
    // An empty paint log fails. With shown {"", "43%", "85%", ""}, painting "", "85%", "" passes:
    // the first "" matches entry 0, "85%" skips to entry 2, and the last "" moves on to entry 3,
    // which is also shown's last text.
    return !painted.empty() && painted.back() == shown.back();
}

using namespace pwmtest;

// The same message is expected both when a block reply is dropped and when the link is lost
// mid-download.
const QString kTimedOut = QStringLiteral("Download timed out.");
const QString kUnreadable = QStringLiteral("Can't understand the file format (deserialization error).");

using qvtest::EncodedLine;

// Builds the rows of a program file: a header row with the type code "Wyndle", the sample count
// twice, then "0" and "1", and one "WyndlePWM" row per sample. Samples are passed as texts so that
// tests can write ones that are not valid bytes.
std::vector<std::vector<QString>> ProgramLines(const std::vector<QString>& samples) {
    const QString n = QString::number(samples.size());
    // Three samples give the header {"Wyndle", "3", "3", "0", "1"}, the same header shape the save
    // test expects for 300 samples.
    std::vector<std::vector<QString>> lines{{"Wyndle", n, n, "0", "1"}};
    for (const QString& s : samples) {
        lines.push_back({"WyndlePWM", s});
    }
    return lines;
}

class WyndleEditor : public EditorFixture {
  protected:
    // Downloads program p and returns its samples.
    Bytes Download(int program) {
        // The samples are read right after the click, so the download has to be finished by the
        // time Click returns.
        Click(editor->DownloadButton(program));
        return Samples(editor->Program(program));
    }
};

TEST_F(WyndleEditor, ShowsTwoProgramsWithTheirCommands) {
    EXPECT_EQ(editor->size(), QSize(298, 281));
    int width = 0, height = 0;
    // The suggested size comes back through the two out-parameters and differs from the widget's
    // size in pixels checked above.
    ASSERT_TRUE(editor->GetSuggestedClientSize(width, height));
    EXPECT_EQ(width, 4455);
    EXPECT_EQ(height, 4215);
    ASSERT_NE(editor->OptionsMenu(), nullptr);
    // The menu holds one item and items are numbered from 1, so Item(1) is that single item.
    ASSERT_EQ(editor->OptionsMenu()->Count(), 1);
    EXPECT_EQ(editor->OptionsMenu()->Item(1), QStringLiteral("Configure &Controller..."));
    EXPECT_EQ(editor->historyObject(), nullptr);
    EXPECT_FALSE(editor->HasClipboard());
    // While no transfer runs, the link is not held open.
    EXPECT_FALSE(QVComm::CommLink().MaintainConnection());

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(editor->ProgramFrame(i)->title(), QStringLiteral("Program %1").arg(i + 1));
        // The frames share a column: the second starts at 144, which is the first one's top 8 plus
        // its height 129 plus a gap of 7.
        EXPECT_EQ(editor->ProgramFrame(i)->geometry(), QRect(8, i == 0 ? 8 : 144, 281, 129));
        EXPECT_EQ(editor->ProgramInfo(i)->text(), QStringLiteral("0.00 seconds"));
        EXPECT_EQ(editor->ProgramProgress(i)->text(), QString());
        EXPECT_EQ(editor->OpenButton(i)->text(), QStringLiteral("Load from Disk"));
        EXPECT_EQ(editor->SaveButton(i)->text(), QStringLiteral("Save to Disk"));
        EXPECT_EQ(editor->DownloadButton(i)->text(), QStringLiteral("Download from Wyndle"));
        EXPECT_EQ(editor->UploadButton(i)->text(), QStringLiteral("Upload to Wyndle"));
        EXPECT_EQ(editor->DownloadButton(i)->geometry(), QRect(144, 48, 129, 33));
        History* history = editor->ProgramHistory(i);
        EXPECT_EQ(history->TypeCode(), QStringLiteral("Wyndle"));
        EXPECT_EQ(history->VersionCode(), 1);
        EXPECT_EQ(history->Filter(), QStringLiteral("Wyndle Programs (*.Wyndle)|*.Wyndle"));
        // The history is managed by the editor itself.
        EXPECT_EQ(history->ManagingControl(), editor.data());
    }
    // An empty name list means no caption on the main form is clipped at its designed size.
    EXPECT_EQ(CutCaptions(editor.data()), "");
    EXPECT_EQ(CaptionPointSizes(editor.data()).size(), 1u);
}

TEST_F(WyndleEditor, DownloadsAProgramInBlocksOf128) {
    const Bytes program = MixedSamples(300);
    SeedProgram(0, program);
    // The log records, per paint of the progress label, the text shown and whether the hourglass
    // was on.
    PaintLog progress(editor->ProgramProgress(0));

    EXPECT_EQ(Download(0), program);
    EXPECT_EQ(Errors(), std::vector<QString>{});
    // Nothing after the first block, then the share done, then cleared.
    EXPECT_TRUE(PaintedInOrder(progress.texts(), {"", "43%", "85%", ""})) << progress.texts().size();
    // At least one percentage has to be painted, since the empty texts alone would also satisfy
    // the ordered check.
    EXPECT_TRUE(std::any_of(progress.texts().begin(), progress.texts().end(),
                            [](const QString& text) { return text.endsWith(u'%'); }));
    // Each sample counts 20 ms, so 300 samples read 6.00 seconds.
    EXPECT_EQ(editor->ProgramInfo(0)->text(), QStringLiteral("6.00 seconds"));
    // A downloaded program is not an unsaved change.
    EXPECT_EQ(editor->ProgramFrame(0)->title(), QStringLiteral("Program 1"));
    EXPECT_FALSE(editor->ProgramHistory(0)->SaveDirty());
    EXPECT_EQ(editor->ProgramHistory(0)->Length(), 300);
    EXPECT_EQ(editor->Program(1).Length(), 0);
    // Compares against a vector of true values of the same length, so every single paint happened
    // with the hourglass on.
    EXPECT_EQ(progress.hourglass(), std::vector<bool>(progress.hourglass().size(), true))
        << "the transfer runs with the hourglass";
    // The hourglass is back off once the download has ended.
    EXPECT_FALSE(PromptService::Current().Hourglass());

    // A second download starts the program afresh.
    SeedProgram(0, {4, 5});
    EXPECT_EQ(Download(0), (Bytes{4, 5}));
    // Two samples at 20 ms each show 0.04 seconds, so nothing of the earlier 300 samples is left.
    EXPECT_EQ(editor->ProgramInfo(0)->text(), QStringLiteral("0.04 seconds"));
}

TEST_F(WyndleEditor, EmptyAndAllZeroProgramsEndEmpty) {
    struct Case {
        const char* what;
        Bytes device;
        Bytes expected;
    };
    // Two hundred zeros with one nonzero sample at index 150.
    Bytes oneNonZero(200, 0);
    oneNonZero[150] = 9;
    // A program made only of zeros ends as empty as one with no samples, while a single nonzero
    // sample keeps all 200 samples, zeros included.
    const Case cases[] = {
        {"an empty program", {}, {}},
        {"only zeros", Bytes(200, 0), {}},
        {"one sample that is not zero keeps the zeros", oneNonZero, oneNonZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prompts and the simulated request log are reset per case, so errors and requests from
        // earlier cases do not carry over.
        prompts.Clear();
        sim.request_clear(location);
        SeedProgram(1, c.device);
        EXPECT_EQ(Download(1), c.expected);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(editor->ProgramHistory(1)->Length(), static_cast<int32_t>(c.expected.size()));
        // Only the empty case checks the info text; the other two are covered by the program
        // length above.
        if (c.device.empty()) {
            EXPECT_EQ(editor->ProgramInfo(1)->text(), QStringLiteral("0.00 seconds"));
        }
    }
}

TEST_F(WyndleEditor, AFailedDownloadKeepsWhatArrivedWithTheProgressCleared) {
    const Bytes program = MixedSamples(300);
    SeedProgram(0, program);
    // Arms the fault on the second reply of channel 51, the block replies; the call returns 1 when
    // the fault is set.
    ASSERT_EQ(wyndle().fault(location, 51, 2, D2XXSIM_WYNDLE_DROP), 1);
    // Only the first block of 128 samples arrives before the wait for the second block runs out.
    EXPECT_EQ(Download(0), Bytes(program.begin(), program.begin() + 128));
    EXPECT_EQ(Errors(), std::vector<QString>{kTimedOut});
    // The 128 samples that did arrive stay in the program: 128 times 20 ms is 2.56 seconds.
    EXPECT_EQ(editor->ProgramInfo(0)->text(), QStringLiteral("2.56 seconds"));
    EXPECT_EQ(editor->ProgramFrame(0)->title(), QStringLiteral("Program 1"));
    EXPECT_EQ(editor->ProgramProgress(0)->text(), QString());
    // The last hourglass change switches it off, even though the download failed.
    EXPECT_EQ(prompts.HourglassChanges().back(), false);
}

TEST_F(WyndleEditor, RepliesThatComeWhenNoRequestWaitsChangeNothing) {
    const Bytes program = MixedSamples(300);
    SeedProgram(0, program);
    ASSERT_EQ(wyndle().fault(location, 51, 2, D2XXSIM_WYNDLE_DROP), 1);
    ASSERT_EQ(Download(0).size(), 128u);
    prompts.Clear();
    // Debug lines are cleared too, so that only what the late replies cause would be seen.
    lines.clear();

    // Each late reply is built into a packet and handed straight to the editor, as if the device
    // had answered after the wait ended.
    for (const Request& late : LateReplies()) {
        QVPacket packet = Packet(late.channel, late.payload);
        editor->ProcessPacket(packet);
    }
    // The late block replies add nothing to the 128 samples already kept.
    EXPECT_EQ(Samples(editor->Program(0)), Bytes(program.begin(), program.begin() + 128));
    EXPECT_TRUE(prompts.Shown().empty());
    // Even a late settings reply opens no dialog.
    EXPECT_TRUE(formWindow->findChildren<QDialog*>().isEmpty()) << "no settings dialog opens";
}

TEST_F(WyndleEditor, ALostLinkEndsTheWaitAtOnce) {
    SeedProgram(0, MixedSamples(300));
    PaintLog progress(editor->ProgramProgress(0));
    // The chip is unplugged once the second block has come.
    QObject::connect(editor->ProgramHistory(0), &History::SaveStateChanged, [this] {
        if (editor->Program(0).Length() == 256) {
            sim.detach(location);
        }
    });
    // The third block is never asked for, so exactly the two received blocks remain.
    EXPECT_EQ(Download(0).size(), 256u);
    EXPECT_EQ(Errors(), std::vector<QString>{kTimedOut});
    // 256 samples at 20 ms each read 5.12 seconds.
    EXPECT_EQ(editor->ProgramInfo(0)->text(), QStringLiteral("5.12 seconds"));
    EXPECT_EQ(editor->ProgramProgress(0)->text(), QString());
}

TEST_F(WyndleEditor, SavesOpensIntoTheOtherProgramAndUploads) {
    qvtest::TempDir dir;
    // The file name contains a space; the frame title later shows it as it is.
    const std::string path = (dir.path() / "six seconds.Wyndle").string();
    const Bytes program = MixedSamples(300);
    SeedProgram(0, program);
    ASSERT_EQ(Download(0), program);

    // The next file prompt gets this path as its answer.
    prompts.AnswerFile(FileAnswer{QString::fromStdString(path)});
    Click(editor->SaveButton(0));
    EXPECT_TRUE(Errors().empty());
    // After a save the frame title gains " - " and the file name.
    EXPECT_EQ(editor->ProgramFrame(0)->title(), QStringLiteral("Program 1 - six seconds.Wyndle"));
    // The saved file holds the header row and one "WyndlePWM" row per sample; DecompressedFile
    // reads it back decompressed before the comparison.
    std::string expected = EncodedLine({"Wyndle", "300", "300", "0", "1"});
    for (uint8_t sample : program) {
        expected += EncodedLine({"WyndlePWM", std::to_string(sample)});
    }
    EXPECT_EQ(qvtest::DecompressedFile(QString::fromStdString(path)), expected);

    // The same file is opened into the other program, which checks that opening targets only
    // program 2.
    prompts.AnswerFile(FileAnswer{QString::fromStdString(path)});
    Click(editor->OpenButton(1));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Samples(editor->Program(1)), program);
    EXPECT_EQ(Samples(editor->Program(0)), program) << "program 1 is untouched";
    EXPECT_EQ(editor->ProgramFrame(1)->title(), QStringLiteral("Program 2 - six seconds.Wyndle"));
    EXPECT_EQ(editor->ProgramInfo(1)->text(), QStringLiteral("6.00 seconds"));

    // The request log is cleared before the upload so that DeviceProgram and later checks see only
    // the upload's effect.
    sim.request_clear(location);
    PaintLog progress(editor->ProgramProgress(1));
    Click(editor->UploadButton(1));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(DeviceProgram(1), program);
    // Nothing after the first write, then the share done, then cleared.
    std::vector<QString> shown{""};
    // Uploads write 32 samples at a time, so the percentages follow offsets 32 to 288: 32 of 300
    // is 10.67, shown as "11%", and 288 of 300 is 96%.
    for (int offset = 32; offset < 300; offset += 32) {
        shown.push_back(QString::number(std::lround(100.0 * offset / 300)) + "%");
    }
    shown.push_back("");
    EXPECT_TRUE(PaintedInOrder(progress.texts(), shown)) << progress.texts().size();
    EXPECT_EQ(Samples(editor->Program(1)), program) << "an upload changes nothing in the editor";
    EXPECT_FALSE(editor->ProgramHistory(1)->SaveDirty());
}

TEST_F(WyndleEditor, AProgramTooLongForTheDeviceIsNotSent) {
    qvtest::TempDir dir;
    const std::string path = (dir.path() / "long.Wyndle").string();
    // 65536 samples, one more than the device limit named in the error below; opening such a file
    // is still allowed.
    qvtest::WriteLineFile(QString::fromStdString(path), ProgramLines(std::vector<QString>(65536, "3")));
    prompts.AnswerFile(FileAnswer{QString::fromStdString(path)});
    Click(editor->OpenButton(0));
    ASSERT_EQ(editor->Program(0).Length(), 65536);
    // 65536 times 20 ms is 1310.72 seconds.
    EXPECT_EQ(editor->ProgramInfo(0)->text(), QStringLiteral("1310.72 seconds"));

    Click(editor->UploadButton(0));
    EXPECT_EQ(Errors(),
              std::vector<QString>{"Program 1 has 65536 samples, more than the Wyndle can hold (65535)."});
    // The refused upload leaves the opened program in place.
    EXPECT_EQ(editor->Program(0).Length(), 65536) << "the program stays as it is";
}

TEST_F(WyndleEditor, ProgramFilesWithSamplesOutsideAByteAreRefused) {
    const Bytes program = MixedSamples(20);
    SeedProgram(0, program);
    ASSERT_EQ(Download(0), program);
    qvtest::TempDir dir;
    const std::string path = (dir.path() / "bad.Wyndle").string();
    // Sample texts that are over 255, negative, not a number, empty, or fractional.
    for (const char* bad : {"256", "-1", "abc", "", "255.5"}) {
        SCOPED_TRACE(bad);
        prompts.Clear();
        // Only the middle sample is bad; the whole file is refused and the program downloaded
        // earlier stays.
        qvtest::WriteLineFile(QString::fromStdString(path), ProgramLines({"1", bad, "2"}));
        prompts.AnswerFile(FileAnswer{QString::fromStdString(path)});
        Click(editor->OpenButton(0));
        EXPECT_EQ(Errors(), std::vector<QString>{kUnreadable});
        EXPECT_EQ(Samples(editor->Program(0)), program) << "the program is as it was";
    }
    // Leading numbers are read as the file format has always read them.
    prompts.Clear();
    qvtest::WriteLineFile(QString::fromStdString(path), ProgramLines({" 7", "12abc", "2.5"}));
    prompts.AnswerFile(FileAnswer{QString::fromStdString(path)});
    Click(editor->OpenButton(0));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Samples(editor->Program(0)), (Bytes{7, 12, 2}));
}

class Configuration : public WyndleEditor {
  protected:
    // Writes one byte of simulated device memory at the receiver offset; the assertion checks that
    // one byte was written.
    void SetReceiver(uint8_t receiver) {
        ASSERT_EQ(sim.memory_write(location, d2xxsim::wyndle::kReceiverOffset, &receiver, 1), 1);
    }
    uint8_t Receiver() {
        // Starts from 0xEE so that a read that fails shows a value no test expects.
        uint8_t receiver = 0xEE;
        sim.memory_read(location, d2xxsim::wyndle::kReceiverOffset, &receiver, 1);
        return receiver;
    }

    // Asks for the settings through the Options item; the dialog that opened, if any.
    QPointer<WyndleControllerConfiguration> Configure() {
        // The item is chosen by its caption, the same one the first test checks.
        editor->OptionsMenu()->SelectItem(QStringLiteral("Configure &Controller..."));
        const auto dialogs = formWindow->findChildren<WyndleControllerConfiguration*>();
        WyndleControllerConfiguration* open = nullptr;
        // Hidden dialogs are skipped; if several are visible, the last one found is returned.
        for (WyndleControllerConfiguration* d : dialogs) {
            if (d->isVisible()) {
                open = d;
            }
        }
        // Null when the request opened no dialog.
        return open;
    }

    // Delivers pending deferred deletions, so a QPointer to a dialog scheduled with deleteLater
    // becomes null.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(Configuration, ReadsTheReceiverNumberAndWritesTheChosenOne) {
    SetReceiver(2);
    QPointer<WyndleControllerConfiguration> dialog = Configure();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Controller Configuration"));
    // The dialog's parent is the form window, not the editor.
    EXPECT_EQ(dialog->parentWidget(), formWindow.get()) << "owned by the window the changer gives";
    EXPECT_EQ(dialog->size(), QSize(249, 73));
    EXPECT_EQ(dialog->Label1()->text(), QStringLiteral("Receiver Number:"));
    EXPECT_EQ(CutCaptions(dialog.data()), "");
    EXPECT_EQ(CaptionPointSizes(dialog.data()).size(), 1u);
    EXPECT_TRUE(dialog->OKButton()->isDefault());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog->OptReceiver(i)->text(), QString::number(i + 1));
        // The stored receiver 2 checks the third option, whose caption is "3": option i stands for
        // stored value i.
        EXPECT_EQ(dialog->OptReceiver(i)->isChecked(), i == 2);
    }

    sim.request_clear(location);
    // Choosing the option captioned "1" writes the stored value 0, sent as the single byte of
    // request 184.
    Click(dialog->OptReceiver(0));
    Click(dialog->OKButton());
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Receiver(), 0);
    EXPECT_EQ(EditorRequests(), (std::vector<Request>{{184, {0}}}));
    Flush();
    // The deletion only takes effect after Flush delivers the deferred delete.
    EXPECT_TRUE(dialog.isNull()) << "an acknowledged write closes the dialog";
}

TEST_F(Configuration, AnUnacknowledgedWriteKeepsTheDialogOpen) {
    SetReceiver(1);
    QPointer<WyndleControllerConfiguration> dialog = Configure();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->OptReceiver(1)->isChecked());

    // Drops the first reply on channel 56, the acknowledgement of the settings write.
    ASSERT_EQ(wyndle().fault(location, 56, 1, D2XXSIM_WYNDLE_DROP), 1);
    Click(dialog->OKButton());
    EXPECT_EQ(Errors(), std::vector<QString>{"Couldn't write controller settings."});
    Flush();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // The failed write leaves the hourglass off.
    EXPECT_EQ(prompts.HourglassChanges().back(), false);

    // Trying again writes the same number; then Cancel sends nothing.
    prompts.Clear();
    sim.request_clear(location);
    Click(dialog->OKButton());
    EXPECT_TRUE(Errors().empty());
    // The retry sends the receiver the dialog still shows, the 1 it read at opening.
    EXPECT_EQ(EditorRequests(), (std::vector<Request>{{184, {1}}}));
    Flush();
    EXPECT_TRUE(dialog.isNull());

    dialog = Configure();
    ASSERT_FALSE(dialog.isNull());
    sim.request_clear(location);
    Click(dialog->CancelButton());
    Flush();
    EXPECT_TRUE(dialog.isNull());
    // Cancel sends nothing at all to the device.
    EXPECT_TRUE(DeviceLog().empty());
}

TEST_F(Configuration, ANumberOutsideTheOptionsIsWrittenBackUnlessOneIsChosen) {
    // 5 matches none of the three options, so none is checked and OK writes the 5 back unchanged.
    SetReceiver(5);
    QPointer<WyndleControllerConfiguration> dialog = Configure();
    ASSERT_FALSE(dialog.isNull());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(dialog->OptReceiver(i)->isChecked());
    }
    sim.request_clear(location);
    Click(dialog->OKButton());
    EXPECT_EQ(EditorRequests(), (std::vector<Request>{{184, {5}}}));
    EXPECT_EQ(Receiver(), 5);
}

TEST_F(Configuration, UnansweredSettingsOpenNoDialog) {
    // Each listed fault spoils the first settings reply on channel 55 in its own way.
    for (const ReplyFault& fault : UnreadableSettings()) {
        SCOPED_TRACE(fault.what);
        prompts.Clear();
        ASSERT_EQ(wyndle().fault(location, 55, 1, fault.kind), 1);
        // A failed settings read opens no dialog, so Configure returns null.
        EXPECT_TRUE(Configure().isNull());
        EXPECT_EQ(Errors(), std::vector<QString>{"Couldn't read controller settings."});
    }
}

TEST_F(Configuration, TheDialogGoesWithTheEditor) {
    QPointer<WyndleControllerConfiguration> first = Configure();
    QPointer<WyndleControllerConfiguration> second = Configure();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // A second request opens a new dialog even while the first is still open.
    EXPECT_NE(first, second) << "each request opens its own dialog";
    // Both dialogs are destroyed with the editor, although their parent widget is the form window.
    delete editor.data();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

}  // namespace
