/*
 * Tests the recent-files list (MRUList) and its part of the main window's File menu. The
 * RecentFiles fixture builds lists over a QVInterface initialised with the Wyndle editor class.
 * Store and Stored read and write the list's settings value directly, so a test can seed stored
 * entries and see exactly what a list saved. The RecentFileMenu fixture saves real documents with
 * the test editors' history and drives a MainForm instead. Its tests check menu captions, the
 * separator, the stored order after the window closes, and what the next window shows after a
 * restart.
 */
#include <QSignalSpy>
#include <memory>

#include "app/core/editor_class_names.h"
#include "app/history/qv_do_nothing_change.h"
#include "app/link/qv_interface.h"
#include "app/shell/mru_list.h"
#include "app/shell/registry_key.h"
#include "app/shell/tests/frame_fixture.h"

namespace frametest {
namespace {

// Settings value that holds the list. It must be the value MRUList reads and writes, because the
// persistence tests compare it with what the lists did.
const QString kMru = QStringLiteral("MRUList");

class RecentFiles : public FrameTest {
  protected:
    // The editor class is registered before the link and interface are made. The interface is then
    // initialised with that class, which decides which entries Count and filename expose.
    void SetUp() override {
        FrameTest::SetUp();
        editors.Register(kWyndleClass, TestEditorTraits{});
        MakeLink();
        iface = std::make_unique<QVInterface>(editors.factory());
        iface->Initialize(kWyndleClass);
    }
    // The interface is released first, while the editors and link that the base fixture set up
    // still exist.
    void TearDown() override {
        iface.reset();
        FrameTest::TearDown();
    }

    // Each list reads the stored entries when it is initialised. A changed list that goes out of
    // scope has written its entries, which the persistence test relies on.
    std::unique_ptr<MRUList> MakeList() {
        auto list = std::make_unique<MRUList>();
        list->Initialize(iface.get());
        return list;
    }

    // Positions run from 1 to Count(), and position 1 is the newest entry.
    static std::vector<QString> Shown(const MRUList& list) {
        std::vector<QString> shown;
        for (int32_t i = 1; i <= list.Count(); ++i) {
            shown.push_back(list.filename(i));
        }
        return shown;
    }

    // Creates the settings key if needed. The ASSERT_NE returns from this void helper early when
    // the key cannot be created.
    static void Store(const QStringList& entries) {
        auto key = QVRegistry::CreateSettingsKey();
        ASSERT_NE(key, nullptr);
        key->SetStringArrays(kMru, entries);
    }

    // Returns "<no key>" when the key is absent, so an unwritten list compares differently from an
    // empty one.
    static QStringList Stored() {
        auto key = QVRegistry::OpenSettingsKeyReadOnly();
        return key ? key->StringArrays(kMru) : QStringList{QStringLiteral("<no key>")};
    }

    std::unique_ptr<QVInterface> iface;
};

// Nine files are added: five Wyndle files and four others. Only the four newest Wyndle files are
// shown, newest first (e, d, c, b), so a.Wyndle falls out as the fifth of its class. The stored
// entries run oldest first and still hold all four non-Wyndle paths.
TEST_F(RecentFiles, EachClassKeepsItsFourNewestEntries) {
    auto list = MakeList();
    for (const char* name : {"/d/a.Wyndle", "/d/b.Wyndle", "/x/one.txt", "/d/c.Wyndle", "/x/two.txt",
                             "/d/d.Wyndle", "/x/three", "/x/four.txt", "/d/e.Wyndle"}) {
        list->AddFile(QString::fromUtf8(name));
    }
    EXPECT_EQ(Shown(*list),
              (std::vector<QString>{QStringLiteral("/d/e.Wyndle"), QStringLiteral("/d/d.Wyndle"),
                                    QStringLiteral("/d/c.Wyndle"), QStringLiteral("/d/b.Wyndle")}));
    // Entries of no product class are counted apart and all four are kept.
    EXPECT_EQ(list->Entries(), (QStringList{QStringLiteral("/d/b.Wyndle"), QStringLiteral("/x/one.txt"),
                                            QStringLiteral("/d/c.Wyndle"), QStringLiteral("/x/two.txt"),
                                            QStringLiteral("/d/d.Wyndle"), QStringLiteral("/x/three"),
                                            QStringLiteral("/x/four.txt"), QStringLiteral("/d/e.Wyndle")}));
}

// Paths are matched after trimming outer blanks, but with case kept. Re-adding b, which is already
// the newest, emits no Changed. Re-adding " /d/a.Wyndle" moves a to the front, spelled with its
// blank. The upper-case path is a third entry. That gives two signals in all: the move and the new
// entry.
TEST_F(RecentFiles, SamePathIgnoresOuterBlanksButNotCase) {
    auto list = MakeList();
    list->AddFile(QStringLiteral("/d/a.Wyndle"));
    list->AddFile(QStringLiteral("/d/b.Wyndle"));
    QSignalSpy changed(list.get(), &MRUList::Changed);

    list->AddFile(QStringLiteral("  /d/b.Wyndle "));
    EXPECT_EQ(changed.count(), 0);

    // Moved to the newest place, spelled as in the new call.
    list->AddFile(QStringLiteral(" /d/a.Wyndle"));
    EXPECT_EQ(Shown(*list),
              (std::vector<QString>{QStringLiteral(" /d/a.Wyndle"), QStringLiteral("/d/b.Wyndle")}));

    // Another case is another file here.
    list->AddFile(QStringLiteral("/D/A.WYNDLE"));
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(changed.count(), 2);
}

// After the rename, z.Wyndle is shown first, ahead of b, which had been the newest. A rename that
// only adds outer blanks matches the same path, so no Changed follows. Removing b leaves z alone.
TEST_F(RecentFiles, RenameAndRemoveUpdateTheList) {
    auto list = MakeList();
    list->AddFile(QStringLiteral("/d/a.Wyndle"));
    list->AddFile(QStringLiteral("/d/b.Wyndle"));
    list->RenameFile(QStringLiteral("/d/a.Wyndle"), QStringLiteral("/d/z.Wyndle"));
    EXPECT_EQ(Shown(*list),
              (std::vector<QString>{QStringLiteral("/d/z.Wyndle"), QStringLiteral("/d/b.Wyndle")}));
    QSignalSpy changed(list.get(), &MRUList::Changed);
    list->RenameFile(QStringLiteral("/d/z.Wyndle"), QStringLiteral(" /d/z.Wyndle "));
    EXPECT_EQ(changed.count(), 0);
    list->RemoveFile(QStringLiteral("/d/b.Wyndle"));
    EXPECT_EQ(Shown(*list), std::vector<QString>{QStringLiteral("/d/z.Wyndle")});
}

// Three lists live and die in turn. The first changes nothing, so not even the key is created. The
// second removes a missing path, which still writes an empty list. The third stores a and b oldest
// first, and a fresh list reads them back newest first.
TEST_F(RecentFiles, WrittenOnlyAfterAChangeAndReadBack) {
    {
        auto list = MakeList();
        EXPECT_EQ(list->Count(), 0);
    }
    // Nothing changed: nothing written, not even the key.
    EXPECT_EQ(QVRegistry::OpenSettingsKeyReadOnly(), nullptr);

    {
        auto list = MakeList();
        // Removing what is not there still counts as a change.
        list->RemoveFile(QStringLiteral("/d/none.Wyndle"));
    }
    EXPECT_EQ(Stored(), QStringList());

    {
        auto list = MakeList();
        list->AddFile(QStringLiteral("/d/a.Wyndle"));
        list->AddFile(QStringLiteral("/e/b.Wyndle"));
    }
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("/d/a.Wyndle"), QStringLiteral("/e/b.Wyndle")}));
    auto again = MakeList();
    EXPECT_EQ(Shown(*again),
              (std::vector<QString>{QStringLiteral("/e/b.Wyndle"), QStringLiteral("/d/a.Wyndle")}));
}

// Of the eight stored entries, the empty one and those containing a newline or a tab are skipped.
// That leaves 1 to 5. The last stored entry is the newest, so 5, 4, 3 and 2 are shown and 1 is cut
// by the four-entry limit.
TEST_F(RecentFiles, UnusableStoredEntriesAreSkippedAndAtMostFourShown) {
    Store({QStringLiteral("/d/1.Wyndle"), QString(), QStringLiteral("/d/2.Wyndle"),
           QStringLiteral("/d/bad\n.Wyndle"), QStringLiteral("/d/3.Wyndle"), QStringLiteral("/d/4.Wyndle"),
           QStringLiteral("/d/5.Wyndle"), QStringLiteral("/d/tab\t.Wyndle")});
    auto list = MakeList();
    EXPECT_EQ(Shown(*list),
              (std::vector<QString>{QStringLiteral("/d/5.Wyndle"), QStringLiteral("/d/4.Wyndle"),
                                    QStringLiteral("/d/3.Wyndle"), QStringLiteral("/d/2.Wyndle")}));
}

// With the Wyndle class selected, only a.Wyndle of the two stored entries counts. After switching
// to the default class, the list shows nothing.
TEST_F(RecentFiles, ShownEntriesFollowTheHostedEditorsClass) {
    Store({QStringLiteral("/d/a.Wyndle"), QStringLiteral("/d/b.lumet")});
    auto list = MakeList();
    EXPECT_EQ(list->Count(), 1);
    // The no-device screen has no product row: nothing is shown.
    iface->SelectUI(EditorClass::kDefault);
    EXPECT_EQ(list->Count(), 0);
}

// Documents made with the test editors' history, in real files.
class RecentFileMenu : public FrameTest {
  protected:
    // Registered with history, so documents can be saved and reopened through the editor.
    void SetUp() override {
        FrameTest::SetUp();
        editors.Register(kWyndleClass, WithHistory());
    }

    // Saves a document under docs/ and returns the path that the tests compare against entries and
    // titles.
    QString Document(const std::string& relative) { return SaveDocument("docs/" + relative); }

    std::vector<QString> MenuCaptions() { return Captions(form->RecentFileItems()); }

    // Same reading as RecentFiles::Stored, with the same "<no key>" marker for a missing key.
    static QStringList StoredEntries() {
        auto key = QVRegistry::OpenSettingsKeyReadOnly();
        return key ? key->StringArrays(kMru) : QStringList{QStringLiteral("<no key>")};
    }
};

// While every entry is in folder one, captions show bare names, with & doubled so it is displayed
// literally. Once c from folder two is opened, all captions become full paths. Triggering index 2
// (b) makes b newest. Triggering index 3 (a, now deleted) reports "File not found." and drops a.
// Closing stores the list oldest first: rd, c, b. A fresh window then shows b, c, rd.
TEST_F(RecentFileMenu, NamesWhileAllShareAFolderFullPathsOtherwiseKeptAcrossStarts) {
    const QString a = Document("one/a.Wyndle");
    const QString b = Document("one/b.Wyndle");
    const QString rd = Document("one/R&D.Wyndle");
    const QString c = Document("two/c.Wyndle");
    MainForm& window = MakeForm();
    EXPECT_FALSE(Item("mnuFileMRUSeparator")->isVisible());

    window.OpenFile(a);
    window.OpenFile(b);
    EXPECT_EQ(MenuCaptions(),
              (std::vector<QString>{QStringLiteral("&1 b.Wyndle"), QStringLiteral("&2 a.Wyndle")}));
    EXPECT_TRUE(Item("mnuFileMRUSeparator")->isVisible());
    window.OpenFile(rd);
    EXPECT_EQ(MenuCaptions()[0], QStringLiteral("&1 R&&D.Wyndle"));

    window.OpenFile(c);
    EXPECT_EQ(MenuCaptions(),
              (std::vector<QString>{
                  QStringLiteral("&1 ") + c,
                  QStringLiteral("&2 ") + QString(rd).replace(QStringLiteral("&"), QStringLiteral("&&")),
                  QStringLiteral("&3 ") + b, QStringLiteral("&4 ") + a}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Wyndle - ") + c);

    // Choosing an item opens it, which makes it the newest.
    window.RecentFileItems()[2]->trigger();
    EXPECT_EQ(window.historyObject()->savePath(), b);
    EXPECT_EQ(MenuCaptions()[0], QStringLiteral("&1 ") + b);

    // A file that cannot be opened any more leaves the list.
    std::filesystem::remove(a.toStdString());
    window.RecentFileItems()[3]->trigger();
    EXPECT_EQ(prompts.MessageTexts(), std::vector<QString>{QStringLiteral("File not found.")});
    EXPECT_EQ(window.RecentFileItems().size(), 3u);

    // The close must succeed for the list to be written.
    ASSERT_TRUE(window.close());
    EXPECT_EQ(StoredEntries(), (QStringList{rd, c, b}));

    // The old form is destroyed and its deferred deletions run before a new form is made. The new
    // form therefore starts from the stored list alone.
    form.reset();
    DeleteLaterNow();
    MakeForm();
    EXPECT_EQ(Captions(form->RecentFileItems()),
              (std::vector<QString>{
                  QStringLiteral("&1 ") + b, QStringLiteral("&2 ") + c,
                  QStringLiteral("&3 ") + QString(rd).replace(QStringLiteral("&"), QStringLiteral("&&"))}));
}

// Cancel in the save prompt before a recent file opens keeps everything: the open document with its
// changes, and the chosen file in the list, where it was.
TEST_F(RecentFileMenu, CancelInTheSavePromptKeepsTheChosenFile) {
    // After the recorded change, the document is dirty, so choosing a (index 1, behind b) first
    // asks to save. Cancel leaves b open and dirty, and the list entries stay in the same order.
    const QString a = Document("one/a.Wyndle");
    const QString b = Document("one/b.Wyndle");
    MainForm& window = MakeForm();
    window.OpenFile(a);
    window.OpenFile(b);
    window.historyObject()->Record(std::make_shared<QVDoNothingChange>());
    const QStringList listed = window.RecentFiles()->Entries();
    ASSERT_EQ(listed.size(), 2);
    prompts.AnswerMessage(QMessageBox::Cancel);
    window.RecentFileItems()[1]->trigger();
    EXPECT_EQ(prompts.MessageTexts(),
              std::vector<QString>{QStringLiteral("Changes have been made. Would you like to save them?")});
    EXPECT_EQ(window.historyObject()->savePath(), b);
    EXPECT_TRUE(window.historyObject()->SaveDirty());
    EXPECT_EQ(window.RecentFiles()->Entries(), listed);
}

// Save As renames the single entry instead of adding a second one. The caption follows the new
// name, and only the new path is stored.
TEST_F(RecentFileMenu, SaveAsRenamesTheEntry) {
    const QString a = Document("one/a.Wyndle");
    MainForm& window = MakeForm(a);
    EXPECT_EQ(MenuCaptions(), std::vector<QString>{QStringLiteral("&1 a.Wyndle")});
    const QString renamed = QString::fromStdString((Home() / "docs/one/renamed.Wyndle").string());
    prompts.AnswerFile(FileAnswer{renamed, 1});
    Item("mnuFileSaveAs")->trigger();
    EXPECT_EQ(MenuCaptions(), std::vector<QString>{QStringLiteral("&1 renamed.Wyndle")});
    EXPECT_EQ(window.RecentFiles()->Entries(), QStringList{renamed});
}

}  // namespace
}  // namespace frametest
