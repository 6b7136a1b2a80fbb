#pragma once

// The one interface object of the main program: it decides which editor control the main window
// hosts, follows the link's editor class, forwards the link's packets to the hosted editor and keeps
// it told whether it may talk to the device.
//
// An editor is replaced only when it agrees (UnloadUI), so once a product editor is hosted it stays;
// while the link asks for another class it is told that it is not ready.

#include <QObject>
#include <QPointer>
#include <QString>

class EditorControl;
class EditorFactory;
class History;
class QVCommLink;
class QVPacket;
class QWidget;

// Lets a hosted editor ask for another editor, or for the window that hosts it.
class QVInterfaceChanger : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Asks the interface object to host the editor of newClass.
    void SetClass(const QString& newClass) { emit ClassChanging(newClass); }
    // The host window, as the handler of FormNeeded gives it; null when nobody answers.
    QWidget* Form();

  signals:
    void ClassChanging(const QString& newClass);
    // Connect directly: the handler puts the host window into rootForm.
    void FormNeeded(QWidget*& rootForm);
};

class QVInterface : public QObject {
    Q_OBJECT
  public:
    // Takes the program's link. editors names the classes that can be hosted: asking for any other
    // keeps the current editor, as when an editor refuses to be replaced.
    explicit QVInterface(const EditorFactory& editors, QObject* parent = nullptr);
    ~QVInterface() override;

    // Replaces the hosted editor with one of class name, when the hosted one agrees.
    void SelectUI(const QString& name);
    QWidget* Form();
    QVInterfaceChanger* InterfaceChanger() const { return changer_; }
    QString InterfaceClass() const { return interfaceClass_; }
    // The history the hosted editor offered; null for none.
    History* InterfaceHistory() const;
    // The hosted editor is the one the link asks for.
    bool InterfaceReady() const;
    QVCommLink& Link() const { return link_; }
    bool ready() const;
    // Hosts the editor of classToOpen, or of the link's class when classToOpen is empty.
    void Initialize(const QString& classToOpen);

    // The hosted editor; null for none.
    EditorControl* UI() const;

  signals:
    // A new editor is wired.
    void InterfaceChanged();
    // Connect directly: the host takes ui (the outgoing editor, or null) out of its window and puts
    // the new editor of class name there.
    void InterfaceSwapRequested(const QString& name, EditorControl*& ui);

  private:
    void NotifyReadyState();
    void FollowLinkClass();
    void MyCommLink_PacketReceived(QVPacket& packet);

    QVCommLink& link_;
    const EditorFactory& editors_;
    QVInterfaceChanger* changer_;
    QPointer<EditorControl> ui_;
    QString interfaceClass_;
    QPointer<History> history_;
    bool lastReadyState_ = false;
};
