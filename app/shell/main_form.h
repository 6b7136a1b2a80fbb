#pragma once

// The program's main window. It hosts one editor control at a time (the one QVInterface chooses),
// lays it out above the update band, ticks the device link every 50 ms and offers the File, Edit,
// Options and Help menus: document commands go to the hosted editor's history, clipboard commands to
// the editor, Options items to the editor's menu list, and Help holds the about box and three
// troubleshooting commands for the link.
//
// Every menu item, menu and separator carries its name as its object name ("mnuFileNew", ...); the
// item arrays are "mnuFileMRU" and "mnuOptionsList", element 0 of each never shown.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AboutForm;
class DebugForm;
class EditorControl;
class EditorFactory;
class History;
class MRUList;
class MenuList;
class Messenger;
class QAction;
class QMenu;
class QTimer;
class QVDebugger;
class QVInterface;
class QVInterfaceChanger;
class UpdateBand;

class MainForm : public QMainWindow {
    Q_OBJECT
  public:
    using BandMaker = std::function<UpdateBand*(QWidget* parent)>;

    // Editors are made from editors, which must outlive the window. makeBand makes the band (by
    // default the program's own).
    explicit MainForm(const EditorFactory& editors, BandMaker makeBand = {});
    ~MainForm() override;

    // Picks the first editor (by the file's type, else the link's) and opens the file when one is named.
    void Initialize(const QString& fileToOpen);
    // Opens a document in the hosted editor's history; nothing without a history. An empty name
    // shows the open dialog.
    void OpenFile(const QString& fileToOpen);
    History* historyObject() const;
    void setHistoryObject(History* h);

    // The window's parts.
    EditorControl* UI() const;
    QVInterface* Interface() const;
    MRUList* RecentFiles() const { return MyMRUList.get(); }
    MenuList* OptionsList() const;
    UpdateBand* SoftwareUpdateBand() const { return band_; }
    QWidget* ClientArea() const { return client_; }
    QTimer* UpdateTimer() const { return tmrUpdate; }
    DebugForm* DebugWindow() const;
    AboutForm* AboutBox() const;
    QAction* MenuItem(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    // The recent-file and Options items shown, from index 1.
    std::vector<QAction*> RecentFileItems() const;
    std::vector<QAction*> OptionsItems() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                     void (MainForm::*command)());
    QAction* AddSeparator(QMenu* menu, const char* name);
    void Command(void (MainForm::*command)());

    void MyInterface_InterfaceChanged();
    void MyInterface_InterfaceSwapRequested(const QString& name, EditorControl*& ui);
    void MyInterfaceChanger_FormNeeded(QWidget*& rootForm);
    void MyMRUList_Changed();
    void MyOptionsMenu_Changed();
    void CurrentClipboardMessenger_MessageReceived(const QString& messageType);
    void tmrUpdate_Timer();

    void ArrangeMainWindow();
    // Makes the window's inner area width x height pixels.
    void ResizeInnerArea(int width, int height);
    void RefreshMenus();
    void RefreshClipboardItems();
    void RefreshUndoItems();
    void RefreshCaption();
    void RefreshAutopatchCheck();
    void SetOptionsMenu(MenuList* list);
    void Unload();

    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileExit_Click();
    void mnuEditUndo_Click();
    void mnuEditRedo_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditDelete_Click();
    void mnuOptionsAutopatch_Click();
    void mnuHelpAbout_Click();
    void mnuHelpTroubleshootingPowerCycle_Click();
    void mnuHelpTroubleshootingReinstallTavrelDrivers_Click();
    void mnuHelpTroubleshootingReprogramTavrelEEPROM_Click();

    const EditorFactory& editors_;
    QWidget* client_;
    UpdateBand* band_;
    QTimer* tmrUpdate;
    bool ticking_ = false;
    bool shown_ = false;
    bool unloaded_ = false;

    QPointer<QVDebugger> MyDebugger;
    QPointer<DebugForm> debugForm_;
    QPointer<QVInterface> MyInterface;
    QPointer<QVInterfaceChanger> MyInterfaceChanger;
    QPointer<History> MyHistory;
    std::unique_ptr<MRUList> MyMRUList;
    MenuList* noOptions_;
    QPointer<MenuList> MyOptionsMenu;
    QPointer<Messenger> CurrentClipboardMessenger;
    QPointer<AboutForm> about_;

    QMenu* mnuFile;
    QMenu* mnuEdit;
    QMenu* mnuOptions;
    QMenu* mnuHelp;
    QMenu* mnuHelpTroubleshooting;
    QAction* mnuFileNew;
    QAction* mnuFileSep1;
    QAction* mnuFileOpen;
    QAction* mnuFileSave;
    QAction* mnuFileSaveAs;
    QAction* mnuFileSep2;
    std::vector<QAction*> mnuFileMRU;
    QAction* mnuFileMRUSeparator;
    QAction* mnuFileExit;
    QAction* mnuEditUndo;
    QAction* mnuEditRedo;
    QAction* mnuEditCutPasteSeparator;
    QAction* mnuEditCut;
    QAction* mnuEditCopy;
    QAction* mnuEditPaste;
    QAction* mnuEditDelete;
    QAction* mnuOptionsAutopatch;
    QAction* mnuOptionsSeparator;
    std::vector<QAction*> mnuOptionsList;
    QAction* mnuHelpTroubleshootingPowerCycle;
    QAction* mnuHelpTroubleshootingReinstallTavrelDrivers;
    QAction* mnuHelpTroubleshootingReprogramTavrelEEPROM;
    QAction* mnuHelpAbout;
};
