/*
 * Runs the main window, which hosts the current editor in a client area above a software update
 * band. A QVInterface decides which editor is current. Its swap request makes the window build the
 * editor from the factory and collect the editor's clipboard messenger, options list, debugger
 * hook and suggested size. Its change notice hands over the editor's History, which drives the
 * File items, the undo items and the caption. A 50 ms timer steps the communication link, and menu
 * commands are deferred through RunFromEventLoop. Closing asks the history first, after which
 * Unload tears the parts down in order.
 */
#include "app/shell/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/event_entry.h"
#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_paths.h"
#include "app/core/qv_utilities.h"
#include "app/core/twips.h"
#include "app/history/history.h"
#include "app/history/menu_list.h"
#include "app/history/messenger.h"
#include "app/link/editor_control.h"
#include "app/link/editor_factory.h"
#include "app/link/link_chip_identity.h"
#include "app/link/qv_comm_link.h"
#include "app/link/qv_interface.h"
#include "app/link/qv_products.h"
#include "app/qvlib/qvlib.h"
#include "app/shell/about_form.h"
#include "app/shell/mru_list.h"
#include "app/shell/qv_options.h"
#include "app/shell/software_update_band.h"
#include "app/shell/startup.h"
#include "app/shell/update_band.h"

namespace {

// tmrUpdate_Timer steps the link at this period.
constexpr int kUpdateIntervalMs = 50;
// This is the single entry of the fallback options list, used while the editor offers none.
const QString kNoOptions = QStringLiteral("(No Options)");
// This is the program name that the Reinstall Drivers item runs beside the executable.
const QString kDriverInstaller = QStringLiteral("drvsetup");

// Runs an optional member of the editor; a member that fails leaves its feature off.
template <typename Body>
void IgnoringErrors(Body&& body) {
    // Only std::exception is caught here; an exception of any other type still leaves the call.
    try {
        body();
    } catch (const std::exception&) {
    }
}

// Menu text treats & as a mnemonic marker, and doubling it shows the character literally, so
// A&B.qv becomes A&&B.qv.
QString DoubledAmpersands(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Makes items[1..n] exist (visible) in front of `before`, dropping any above n.
template <typename Connect>
void ResizeItemArray(QMenu* menu, std::vector<QAction*>& items, int n, QAction* before, Connect connectItem) {
    // items[0] is the hidden template from BuildMenus, so size - 1 is the count of live items.
    // Growing from 2 to 4 adds indices 3 and 4.
    while (static_cast<int>(items.size()) - 1 < n) {
        auto* item = new QAction(menu);
        const int index = static_cast<int>(items.size());
        // Each new item is named after the template with its index, as in mnuFileMRU_3.
        item->setObjectName(items.front()->objectName() + QLatin1Char('_') + QString::number(index));
        // A null before appends the item at the end of the menu, which is what the options list
        // uses.
        menu->insertAction(before, item);
        connectItem(item, index);
        items.push_back(item);
    }
    // Shrinking takes items off the end, so indices 1..n keep their actions and connections.
    while (static_cast<int>(items.size()) - 1 > n) {
        QAction* item = items.back();
        items.pop_back();
        menu->removeAction(item);
        item->deleteLater();
    }
}

}  // namespace

// The menus are built before the debugger, interface and lists are wired, because SetOptionsMenu
// and the MRU list's Changed handler fill those menus. The timer starts last, once every part it
// may reach exists.
MainForm::MainForm(const EditorFactory& editors, BandMaker makeBand) : editors_(editors) {
    setObjectName(QStringLiteral("MainForm"));
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);
    // The filter sees the client area's resizes, and eventFilter answers each one with a deferred
    // ArrangeMainWindow.
    client_->installEventFilter(this);

    // A caller may supply its own band; otherwise the software update band is used. The band stays
    // hidden until ArrangeMainWindow finds a negative desired top.
    band_ = makeBand ? makeBand(client_) : new ::SoftwareUpdateBand(client_);
    band_->setObjectName(QStringLiteral("SoftwareUpdateBand"));
    band_->hide();
    // A move request is handled from the event loop rather than inside the band's signal.
    connect(band_, &UpdateBand::MoveRequested, this,
            [this] { RunFromEventLoop([this] { ArrangeMainWindow(); }); });
    connect(band_, &UpdateBand::UnloadRequested, this, [this] { close(); });

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(kUpdateIntervalMs);
    connect(tmrUpdate, &QTimer::timeout, this, &MainForm::tmrUpdate_Timer);

    BuildMenus();

    MyDebugger = new QVDebugger(this);
    QVDebug::SetDebugger(MyDebugger);
    debugForm_ = new DebugForm(this);
    debugForm_->SetDebugger(MyDebugger);

    MyInterface = new QVInterface(editors_, this);
    MyInterfaceChanger = MyInterface->InterfaceChanger();
    connect(MyInterface, &QVInterface::InterfaceChanged, this, &MainForm::MyInterface_InterfaceChanged);
    // These two connections are direct because their handlers answer through reference parameters.
    // A queued call could not write the answer back before the emit returns.
    connect(MyInterface, &QVInterface::InterfaceSwapRequested, this,
            &MainForm::MyInterface_InterfaceSwapRequested, Qt::DirectConnection);
    connect(MyInterfaceChanger, &QVInterfaceChanger::FormNeeded, this,
            &MainForm::MyInterfaceChanger_FormNeeded, Qt::DirectConnection);

    MyMRUList = std::make_unique<MRUList>();
    connect(MyMRUList.get(), &MRUList::Changed, this, &MainForm::MyMRUList_Changed);
    // Changed is connected before Initialize, so any change that Initialize reports already
    // reaches the File menu.
    MyMRUList->Initialize(MyInterface);

    // noOptions_ is the fallback list that the options menu returns to whenever the editor offers
    // none.
    noOptions_ = new MenuList(this);
    noOptions_->Add(kNoOptions);
    SetOptionsMenu(noOptions_);

    RefreshAutopatchCheck();
    tmrUpdate->start();
}

MainForm::~MainForm() {
    // The link outlives the window: nothing of it may be reached from the link any more.
    delete MyInterface.data();
}

void MainForm::BuildMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileNew = AddItem(mnuFile, "mnuFileNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N),
                         &MainForm::mnuFileNew_Click);
    mnuFileSep1 = AddSeparator(mnuFile, "mnuFileSep1");
    mnuFileOpen = AddItem(mnuFile, "mnuFileOpen", QStringLiteral("&Open..."),
                          QKeySequence(Qt::CTRL | Qt::Key_O), &MainForm::mnuFileOpen_Click);
    mnuFileSave = AddItem(mnuFile, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                          &MainForm::mnuFileSave_Click);
    mnuFileSaveAs = AddItem(mnuFile, "mnuFileSaveAs", QStringLiteral("Save &As..."), QKeySequence(),
                            &MainForm::mnuFileSaveAs_Click);
    mnuFileSep2 = AddSeparator(mnuFile, "mnuFileSep2");
    // The first MRU entry is a hidden template with no command. ResizeItemArray clones it for each
    // recent file, and RecentFileItems skips it.
    mnuFileMRU.push_back(
        AddItem(mnuFile, "mnuFileMRU", QStringLiteral("MRU List Item"), QKeySequence(), nullptr));
    mnuFileMRU.front()->setVisible(false);
    mnuFileMRUSeparator = AddSeparator(mnuFile, "mnuFileMRUSeparator");
    mnuFileMRUSeparator->setVisible(false);
    mnuFileExit = AddItem(mnuFile, "mnuFileExit", QStringLiteral("E&xit"), QKeySequence(),
                          &MainForm::mnuFileExit_Click);
    // The File commands stay disabled until setHistoryObject receives a History.
    for (QAction* item : {mnuFileNew, mnuFileOpen, mnuFileSave, mnuFileSaveAs}) {
        item->setEnabled(false);
    }

    mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditUndo = AddItem(mnuEdit, "mnuEditUndo", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                          &MainForm::mnuEditUndo_Click);
    mnuEditRedo = AddItem(mnuEdit, "mnuEditRedo", QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                          &MainForm::mnuEditRedo_Click);
    mnuEditCutPasteSeparator = AddSeparator(mnuEdit, "mnuEditCutPasteSeparator");
    mnuEditCut = AddItem(mnuEdit, "mnuEditCut", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X),
                         &MainForm::mnuEditCut_Click);
    mnuEditCopy = AddItem(mnuEdit, "mnuEditCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
                          &MainForm::mnuEditCopy_Click);
    mnuEditPaste = AddItem(mnuEdit, "mnuEditPaste", QStringLiteral("&Paste"),
                           QKeySequence(Qt::CTRL | Qt::Key_V), &MainForm::mnuEditPaste_Click);
    mnuEditDelete = AddItem(mnuEdit, "mnuEditDelete", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete),
                            &MainForm::mnuEditDelete_Click);
    for (QAction* item : {mnuEditUndo, mnuEditRedo, mnuEditCut, mnuEditCopy, mnuEditPaste, mnuEditDelete}) {
        item->setEnabled(false);
    }

    mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    // The Options menu stays hidden until it has options or the autopatch item is visible;
    // MyOptionsMenu_Changed decides which.
    mnuOptions->menuAction()->setVisible(false);
    mnuOptionsAutopatch =
        AddItem(mnuOptions, "mnuOptionsAutopatch", QStringLiteral("Automatically Check for &Updates"),
                QKeySequence(), &MainForm::mnuOptionsAutopatch_Click);
    mnuOptionsAutopatch->setCheckable(true);
    mnuOptionsAutopatch->setVisible(false);
    mnuOptionsSeparator = AddSeparator(mnuOptions, "mnuOptionsSeparator");
    // This is the options template, handled like the MRU one: hidden at index 0 and cloned for
    // each option.
    mnuOptionsList.push_back(
        AddItem(mnuOptions, "mnuOptionsList", QStringLiteral("Options List"), QKeySequence(), nullptr));
    mnuOptionsList.front()->setVisible(false);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpTroubleshooting = mnuHelp->addMenu(QStringLiteral("&Troubleshooting"));
    mnuHelpTroubleshooting->setObjectName(QStringLiteral("mnuHelpTroubleshooting"));
    mnuHelpTroubleshooting->menuAction()->setObjectName(QStringLiteral("mnuHelpTroubleshootingItem"));
    // The three troubleshooting captions are empty here; Initialize fills them with the product
    // name.
    mnuHelpTroubleshootingPowerCycle =
        AddItem(mnuHelpTroubleshooting, "mnuHelpTroubleshootingPowerCycle", QString(), QKeySequence(),
                &MainForm::mnuHelpTroubleshootingPowerCycle_Click);
    mnuHelpTroubleshootingReinstallTavrelDrivers =
        AddItem(mnuHelpTroubleshooting, "mnuHelpTroubleshootingReinstallTavrelDrivers", QString(),
                QKeySequence(), &MainForm::mnuHelpTroubleshootingReinstallTavrelDrivers_Click);
    mnuHelpTroubleshootingReprogramTavrelEEPROM =
        AddItem(mnuHelpTroubleshooting, "mnuHelpTroubleshootingReprogramTavrelEEPROM", QString(),
                QKeySequence(), &MainForm::mnuHelpTroubleshootingReprogramTavrelEEPROM_Click);
    mnuHelpAbout = AddItem(mnuHelp, "mnuHelpAbout", QStringLiteral("&About..."), QKeySequence(),
                           &MainForm::mnuHelpAbout_Click);
}

QAction* MainForm::AddItem(QMenu* menu, const char* name, const QString& caption,
                           const QKeySequence& shortcut, void (MainForm::*command)()) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    item->setShortcut(shortcut);
    // Template items pass no command and get no connection.
    if (command) {
        connect(item, &QAction::triggered, this, [this, command] { Command(command); });
    }
    return item;
}

QAction* MainForm::AddSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(name));
    return separator;
}

// Every menu command is deferred through RunFromEventLoop rather than run inside the triggered
// signal.
void MainForm::Command(void (MainForm::*command)()) {
    RunFromEventLoop([this, command] { (this->*command)(); });
}

void MainForm::Initialize(const QString& fileToOpen) {
    setWindowTitle(Branding::ProductName);
    setWindowIcon(BrandingForm::Get().Icon());
    mnuOptionsAutopatch->setVisible(false);

    const QString& p = Branding::ProductName;
    mnuHelpTroubleshootingPowerCycle->setText(QStringLiteral("Power &Cycle ") + p +
                                              QStringLiteral("-Attached Device"));
    mnuHelpTroubleshootingReinstallTavrelDrivers->setText(QStringLiteral("Reinstall ") + p +
                                                          QStringLiteral(" &Drivers"));
    mnuHelpTroubleshootingReprogramTavrelEEPROM->setText(QStringLiteral("Reprogram ") + p +
                                                         QStringLiteral(" &EEPROM"));

    // The editor is the one of the name's type. A name ending in "/" names a folder, but its type is
    // read from the name before it all the same, so that its editor says the file is not found.
    QString typed = fileToOpen;
    while (typed.endsWith(QLatin1Char('/'))) {
        typed.chop(1);
    }
    // An unknown extension, or no extension, yields no row, and the interface then gets an empty
    // class name.
    const QVProductProfile* row = QVProducts::ProductList().ByExtension(QVIO::GetExtension(typed));
    MyInterface->Initialize(row ? row->Class() : QString());
    RefreshMenus();
    // OpenFile does nothing unless a History has been set by this point.
    if (!fileToOpen.isEmpty()) {
        OpenFile(fileToOpen);
    }
}

void MainForm::OpenFile(const QString& fileToOpen) {
    if (MyHistory) {
        MyHistory->OpenHistory(fileToOpen);
    }
}

History* MainForm::historyObject() const {
    return MyHistory;
}

// The old history's connections are dropped first, so its signals no longer reach the window.
void MainForm::setHistoryObject(History* h) {
    if (MyHistory) {
        disconnect(MyHistory, nullptr, this, nullptr);
    }
    MyHistory = h;
    if (h) {
        connect(h, &History::FileOpened, this, [this](const QString& f) { MyMRUList->AddFile(f); });
        connect(h, &History::FileOpenFailed, this, [this](const QString& f) { MyMRUList->RemoveFile(f); });
        // Example: saving a.qv as b.qv renames the MRU entry a.qv to b.qv. A first save with no
        // previous name, or a save under the same name, adds the file instead.
        connect(h, &History::FileSaved, this, [this](const QString& f, const QString& previous) {
            if (f != previous && !previous.isEmpty()) {
                MyMRUList->RenameFile(previous, f);
            } else {
                MyMRUList->AddFile(f);
            }
        });
        connect(h, &History::SaveStateChanged, this, &MainForm::RefreshCaption);
        connect(h, &History::UndoStateChanged, this, &MainForm::RefreshUndoItems);
    }
    // Without a history, the File commands from New to the second separator are hidden and
    // disabled. Exit and the recent files stay.
    const bool b = h != nullptr;
    for (QAction* item : {mnuFileNew, mnuFileSep1, mnuFileOpen, mnuFileSave, mnuFileSaveAs, mnuFileSep2}) {
        item->setVisible(b);
    }
    for (QAction* item : {mnuFileNew, mnuFileOpen, mnuFileSave, mnuFileSaveAs}) {
        item->setEnabled(b);
    }
    RefreshMenus();
}

EditorControl* MainForm::UI() const {
    return MyInterface ? MyInterface->UI() : nullptr;
}

QVInterface* MainForm::Interface() const {
    return MyInterface;
}

DebugForm* MainForm::DebugWindow() const {
    return debugForm_;
}

MenuList* MainForm::OptionsList() const {
    return MyOptionsMenu;
}

AboutForm* MainForm::AboutBox() const {
    return about_;
}

QAction* MainForm::MenuItem(const QString& name) const {
    return findChild<QAction*>(name);
}

QMenu* MainForm::Menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

// Index 0 is the hidden template, so only the live items are returned; OptionsItems below works
// the same way.
std::vector<QAction*> MainForm::RecentFileItems() const {
    return std::vector<QAction*>(mnuFileMRU.begin() + 1, mnuFileMRU.end());
}

std::vector<QAction*> MainForm::OptionsItems() const {
    return std::vector<QAction*>(mnuOptionsList.begin() + 1, mnuOptionsList.end());
}

// ui is both input and output. It arrives as the current editor, if there is one, and leaves as
// the new editor, or as null when the factory makes none for name.
void MainForm::MyInterface_InterfaceSwapRequested(const QString& name, EditorControl*& ui) {
    if (ui) {
        // The outgoing editor may be running the handler that asked for this swap: it leaves the
        // window now and is deleted once control is back in the event loop.
        ui->hide();
        ui->setObjectName(QString());
        ui->deleteLater();
        ui = nullptr;
    }
    ui = editors_.Create(name, client_);
    if (ui) {
        ui->setObjectName(QStringLiteral("UI"));
        ui->move(0, 0);
    }

    // The previous messenger's connection is dropped before the new editor's messenger is looked
    // up, so only the current editor can refresh the Edit menu.
    if (CurrentClipboardMessenger) {
        disconnect(CurrentClipboardMessenger, nullptr, this, nullptr);
    }
    CurrentClipboardMessenger = nullptr;
    // These defaults stand when there is no editor or when a member throws: the fallback options
    // and no suggested size.
    MenuList* options = noOptions_;
    int32_t width = 0;
    int32_t height = 0;
    if (ui) {
        IgnoringErrors([&] { CurrentClipboardMessenger = ui->Clipboard_Messenger(); });
        IgnoringErrors([&] {
            if (MenuList* offered = ui->OptionsMenu()) {
                options = offered;
            }
        });
    }
    // A direct connection runs the Edit menu refresh within the messenger's own emit.
    if (CurrentClipboardMessenger) {
        connect(
            CurrentClipboardMessenger, &Messenger::MessageReceived, this,
            [this](const QString& messageType, QObject*, QVariant&) {
                CurrentClipboardMessenger_MessageReceived(messageType);
            },
            Qt::DirectConnection);
    }
    SetOptionsMenu(options);
    if (ui) {
        IgnoringErrors([&] { ui->SetDebugger(MyDebugger); });
        IgnoringErrors([&] { ui->GetSuggestedClientSize(width, height); });
    }

    // The editor's size counts only for the window's first layout, before it is shown.
    if (!shown_ && width >= 1 && height >= 1) {
        // Example: a suggestion of 6000 by 4500 twips before the first show sets the client area
        // to the pixel equivalents of those twips, whatever the window's current size.
        ResizeInnerArea(Twips::ToPixels(width), Twips::ToPixels(height));
    } else if (ui && (width < 1 || height < 1)) {
        // A screen that suggests no size (the no-device and programmer screens) is shown whole: the
        // window grows to what the screen needs, also when it replaces another one while shown.
        const QSize needed = ui->sizeHint();
        // This only grows the window: each side is the larger of the screen's need and the client
        // area's current size, so the window never shrinks here.
        if (needed.isValid()) {
            ResizeInnerArea(std::max(needed.width(), client_->width()),
                            std::max(needed.height(), client_->height()));
        }
    }
}

// Sets the client area, not the window, to the given pixel size by adding the window's frame
// around it. Example: with the window at 400x300 and the client at 400x250, asking for 500x200
// sets the height to 250, then the width to 500.
void MainForm::ResizeInnerArea(int width, int height) {
    // Activating the layout first makes client_'s size current for the arithmetic below.
    // Activating it again afterwards applies the new size to the client area.
    if (QLayout* frame = layout()) {
        frame->activate();
    }
    const QSize outer = size();
    const QSize inner = client_->size();
    resize(outer.width(), std::max(0, outer.height() - inner.height() + height));
    // The width step reads the height left by the first resize, so the two steps do not undo each
    // other.
    resize(std::max(0, outer.width() - inner.width() + width), size().height());
    if (QLayout* frame = layout()) {
        frame->activate();
    }
}

// The history is set first, so the File menu and caption match the new editor before it is laid
// out.
void MainForm::MyInterface_InterfaceChanged() {
    setHistoryObject(MyInterface->InterfaceHistory());
    ArrangeMainWindow();
}

// Editors that need a parent window for their forms are given the main window.
void MainForm::MyInterfaceChanger_FormNeeded(QWidget*& rootForm) {
    rootForm = this;
}

// The new list's Changed signal is tied to MyOptionsMenu_Changed, and the menu is rebuilt at once.
// A null list gives an empty menu.
void MainForm::SetOptionsMenu(MenuList* list) {
    if (MyOptionsMenu) {
        disconnect(MyOptionsMenu, nullptr, this, nullptr);
    }
    MyOptionsMenu = list;
    if (list) {
        connect(list, &MenuList::Changed, this, &MainForm::MyOptionsMenu_Changed);
    }
    MyOptionsMenu_Changed();
}

void MainForm::MyMRUList_Changed() {
    const int n = MyMRUList->Count();
    ResizeItemArray(mnuFile, mnuFileMRU, n, mnuFileMRUSeparator, [this](QAction* item, int index) {
        connect(item, &QAction::triggered, this, [this, index] {
            RunFromEventLoop([this, index] {
                // The index is checked again when the deferred command runs, because the list may
                // have shrunk by then.
                if (MyMRUList && index <= MyMRUList->Count()) {
                    OpenFile(MyMRUList->filename(index));
                }
            });
        });
    });
    mnuFileMRUSeparator->setVisible(n >= 1);

    // Example: /shows/a.qv and /shows/b.qv are listed as &1 a.qv and &2 b.qv. Once one file lies
    // in another folder, every entry shows its full path. A single file always counts as one
    // folder.
    bool sameFolder = true;
    if (n > 0) {
        const QString first = QVIO::GetDirectory(MyMRUList->filename(1));
        for (int i = 2; i <= n && sameFolder; ++i) {
            sameFolder = QVIO::GetDirectory(MyMRUList->filename(i)) == first;
        }
    }
    for (int i = 1; i <= n; ++i) {
        const QString path = MyMRUList->filename(i);
        const QString text = sameFolder ? QVIO::GetFileName(path) : path;
        mnuFileMRU[i]->setText(QStringLiteral("&") + QString::number(i) + QStringLiteral(" ") +
                               DoubledAmpersands(text));
        mnuFileMRU[i]->setVisible(true);
    }
}

void MainForm::MyOptionsMenu_Changed() {
    const int n = MyOptionsMenu ? MyOptionsMenu->Count() : 0;
    ResizeItemArray(mnuOptions, mnuOptionsList, n, nullptr, [this](QAction* item, int) {
        connect(item, &QAction::triggered, this, [this, item] {
            RunFromEventLoop([this, item] {
                if (MyOptionsMenu) {
                    // The chosen item is passed to the list by its text, not by its index.
                    MyOptionsMenu->SelectItem(item->text());
                }
            });
        });
    });
    // The separator divides two groups, so it shows only when there are options and the autopatch
    // item is visible. The menu itself shows when either one is there.
    const bool autopatch = mnuOptionsAutopatch->isVisible();
    mnuOptionsSeparator->setVisible(n >= 1 && autopatch);
    for (int i = 1; i <= n; ++i) {
        mnuOptionsList[i]->setText(MyOptionsMenu->Item(i));
        mnuOptionsList[i]->setVisible(true);
    }
    mnuOptions->menuAction()->setVisible(n >= 1 || autopatch);
}

// Only Update messages from the editor refresh the Edit menu; other messages are ignored.
void MainForm::CurrentClipboardMessenger_MessageReceived(const QString& messageType) {
    if (messageType == QLatin1String("Update")) {
        RefreshClipboardItems();
    }
}

void MainForm::RefreshMenus() {
    RefreshClipboardItems();
    RefreshUndoItems();
    RefreshCaption();
}

// Asks the editor for all four clipboard states before enabling any item. A query that throws
// therefore leaves every item disabled rather than half updated.
void MainForm::RefreshClipboardItems() {
    EditorControl* ui = UI();
    bool answered = false;
    if (ui && ui->HasClipboard()) {
        try {
            const bool cut = ui->Clipboard_CanCut();
            const bool copy = ui->Clipboard_CanCopy();
            const bool paste = ui->Clipboard_CanPaste();
            const bool del = ui->Clipboard_CanDelete();
            mnuEditCut->setEnabled(cut);
            mnuEditCopy->setEnabled(copy);
            mnuEditPaste->setEnabled(paste);
            mnuEditDelete->setEnabled(del);
            mnuEdit->menuAction()->setVisible(true);
            answered = true;
        } catch (const std::exception&) {
            answered = false;
        }
    }
    if (!answered) {
        for (QAction* item : {mnuEditCut, mnuEditCopy, mnuEditPaste, mnuEditDelete}) {
            item->setEnabled(false);
        }
        // Without clipboard answers, Edit stays visible only for Undo and Redo, which need a
        // history.
        mnuEdit->menuAction()->setVisible(MyHistory != nullptr);
    }
}

void MainForm::RefreshUndoItems() {
    if (!MyHistory) {
        mnuEditRedo->setEnabled(false);
        mnuEditUndo->setEnabled(false);
        return;
    }
    mnuEditRedo->setEnabled(MyHistory->CanRedo());
    mnuEditUndo->setEnabled(MyHistory->CanUndo());
}

void MainForm::RefreshCaption() {
    const QString caption =
        MyHistory ? MyHistory->GetCaption(Branding::ProductName, false) : Branding::ProductName;
    // The title is set only when the caption has changed.
    if (windowTitle() != caption) {
        setWindowTitle(caption);
    }
}

void MainForm::RefreshAutopatchCheck() {
    mnuOptionsAutopatch->setChecked(QVOptions::GetAutopatch());
}

// Splits the client area, in twips, between the editor on top and the update band at the bottom. A
// negative DesiredTop is the band's offset up from the bottom: with a client of 6000 twips and
// DesiredTop -600, the band moves to 5400 and the editor gets 5400 twips of height. A DesiredTop
// of 0 or more hides the band, and the editor takes the full height.
void MainForm::ArrangeMainWindow() {
    History* history = MyHistory;
    // The history is frozen for the whole rearrangement. It is unfrozen on every exit, including a
    // thrown exception, which is then rethrown.
    if (history) {
        history->Freeze();
    }
    try {
        if (EditorControl* ui = UI()) {
            const int innerWidth = client_->width();
            int h = Twips::FromPixels(client_->height());
            const int d = band_->DesiredTop();
            if (d < 0) {
                h += d;
                const int top = Twips::ToPixels(h);
                if (band_->y() != top) {
                    band_->move(0, top);
                }
            }
            const int bandHeight = Twips::ToPixels(band_->DesiredHeight());
            // The band always spans the client's width, and it is resized only when its size
            // differs.
            if (band_->height() != bandHeight || band_->width() != innerWidth) {
                band_->resize(innerWidth, bandHeight);
            }
            band_->setVisible(d < 0);
            // The max keeps a band taller than the client from giving the editor a negative
            // height.
            ui->setGeometry(0, 0, innerWidth, Twips::ToPixels(std::max(0, h)));
        }
    } catch (...) {
        if (history) {
            history->Unfreeze();
        }
        throw;
    }
    if (history) {
        history->Unfreeze();
    }
}

void MainForm::tmrUpdate_Timer() {
    // A prompt shown inside a step runs the event loop; the timer does not step the link again meanwhile.
    if (ticking_) {
        return;
    }
    ticking_ = true;
    try {
        // An assertion failure is dropped, and stepping goes on at the next tick; only a binding
        // error stops the timer.
        QVComm::CommLink().Update();
    } catch (const QVDebug::AssertionFailure&) {
    } catch (const QVLib::BindingError& e) {
        // Without the library there is no link to step: said once, not every 50 ms.
        tmrUpdate->stop();
        Prompts::ShowError(QString::fromStdString(e.what()));
    }
    ticking_ = false;
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        // The arrangement is deferred so the layout reacts after the resize event has finished.
        RunFromEventLoop([this] { ArrangeMainWindow(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainForm::showEvent(QShowEvent* event) {
    shown_ = true;
    QMainWindow::showEvent(event);
}

void MainForm::closeEvent(QCloseEvent* event) {
    // After Unload, any further close, such as one from the band's unload request or from Exit, is
    // accepted without asking again.
    if (unloaded_) {
        event->accept();
        return;
    }
    bool cancel = false;
    // An assertion while asking keeps the window: nothing is lost.
    const bool asked = RunFromEventLoop([this, &cancel] {
        if (MyHistory && !MyHistory->ExitHistory()) {
            cancel = true;
        }
    });
    // The close is refused when the history declines to exit or when the deferred question did not
    // complete.
    if (cancel || !asked) {
        event->ignore();
        return;
    }
    Unload();
    event->accept();
}

// Tears the window down in an order each step relies on. The flag comes first so later close calls
// go straight through. The timer stops before the device closes, so no step reaches a closed
// device. The editor and messenger go before the debugger and interface, and Startup::Shutdown
// runs last.
void MainForm::Unload() {
    unloaded_ = true;
    tmrUpdate->stop();
    RunFromEventLoop([] { QVLib::CloseDevice(); });
    if (debugForm_) {
        debugForm_->Done();
    }
    if (EditorControl* ui = UI()) {
        ui->hide();
        ui->deleteLater();
    }
    if (CurrentClipboardMessenger) {
        disconnect(CurrentClipboardMessenger, nullptr, this, nullptr);
    }
    CurrentClipboardMessenger = nullptr;
    delete MyDebugger.data();
    delete MyInterface.data();
    MyInterfaceChanger = nullptr;
    if (MyHistory) {
        disconnect(MyHistory, nullptr, this, nullptr);
    }
    MyHistory = nullptr;
    // Writes the recent files when they changed.
    MyMRUList.reset();
    Startup::Shutdown();
}

void MainForm::mnuFileNew_Click() {
    if (MyHistory) {
        MyHistory->NewHistory();
    }
}

// An empty name is passed on to History::OpenHistory.
void MainForm::mnuFileOpen_Click() {
    OpenFile(QString());
}

void MainForm::mnuFileSave_Click() {
    if (MyHistory) {
        MyHistory->SaveHistory();
    }
}

void MainForm::mnuFileSaveAs_Click() {
    if (MyHistory) {
        MyHistory->SaveHistoryAs();
    }
}

void MainForm::mnuFileExit_Click() {
    close();
}

void MainForm::mnuEditUndo_Click() {
    if (MyHistory) {
        MyHistory->Undo(false);
    }
}

void MainForm::mnuEditRedo_Click() {
    if (MyHistory) {
        MyHistory->Redo(false);
    }
}

void MainForm::mnuEditCut_Click() {
    if (EditorControl* ui = UI()) {
        ui->Clipboard_Cut();
    }
}

void MainForm::mnuEditCopy_Click() {
    if (EditorControl* ui = UI()) {
        ui->Clipboard_Copy();
    }
}

void MainForm::mnuEditPaste_Click() {
    if (EditorControl* ui = UI()) {
        ui->Clipboard_Paste();
    }
}

void MainForm::mnuEditDelete_Click() {
    if (EditorControl* ui = UI()) {
        ui->Clipboard_Delete();
    }
}

// Toggles the stored option and reads it back for the check mark, so the mark shows what was
// stored.
void MainForm::mnuOptionsAutopatch_Click() {
    QVOptions::SetAutopatch(!QVOptions::GetAutopatch());
    RefreshAutopatchCheck();
}

// A visible box is raised rather than opened twice. Otherwise a box is created when about_ holds
// none, and then shown.
void MainForm::mnuHelpAbout_Click() {
    if (about_ && about_->isVisible()) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    if (!about_) {
        about_ = new AboutForm(this);
    }
    about_->show();
}

// The hourglass stays on while the device is disconnected, reset and its ready state checked
// again. DefaultPointerAtEnd covers the pointer at the method's end.
void MainForm::mnuHelpTroubleshootingPowerCycle_Click() {
    DefaultPointerAtEnd pointer;
    PromptService::Current().SetHourglass(true);
    QVCommLink& link = QVComm::CommLink();
    link.DisconnectAndBlock(true);
    link.ResetDevice();
    link.UpdateReadyState();
}

void MainForm::mnuHelpTroubleshootingReinstallTavrelDrivers_Click() {
    // A start that fails has shown its own message; the restart is needed only once the installer runs.
    if (QVOS::RunBesideExe(kDriverInstaller)) {
        Prompts::ShowMessage(QStringLiteral("You will need to restart ") + Branding::ProductName +
                                 QStringLiteral(" to use the newly installed drivers."),
                             QMessageBox::Ok, PromptIcon::Information, QStringLiteral("Restart Needed"));
    }
}

void MainForm::mnuHelpTroubleshootingReprogramTavrelEEPROM_Click() {
    const QString& p = Branding::ProductName;
    QVCommLink& link = QVComm::CommLink();
    // Without a connected device, nothing is reprogrammed.
    if (!link.IsConnected()) {
        Prompts::ShowMessage(QStringLiteral("No ") + p + QStringLiteral(" is connected."), QMessageBox::Ok,
                             PromptIcon::Critical, QStringLiteral("Error"));
        return;
    }
    // The pointer guard lives in its own block, so it ends before any message box is shown.
    bool programmed = false;
    {
        DefaultPointerAtEnd pointer;
        PromptService::Current().SetHourglass(true);
        programmed = QVFlash::ReprogramEEPROM();
    }
    if (!programmed) {
        Prompts::ShowMessage(
            QStringLiteral("An error occured reprogramming the ") + p + QStringLiteral(" EEPROM."),
            QMessageBox::Ok, PromptIcon::Information, QStringLiteral("Error"));
        return;
    }
    Prompts::ShowMessage(
        p + QStringLiteral(" EEPROM reprogramming complete.\r\n\r\nPlease disconnect and reconnect the ") +
            p + QStringLiteral(" for the change to take effect."),
        QMessageBox::Ok, PromptIcon::Information, QStringLiteral("Success"));
}
