#pragma once

// Another program on the X server that a test's windows are on: a client with a connection and a
// window of its own. It moves, presses and releases the server's real pointer through the XTEST
// extension, as a user's hand does, so that the server's grabs decide which client gets each event,
// and it can take the input focus from the test's windows. For runs on the xcb platform only.

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

struct xcb_connection_t;

namespace qvtest {

class XPeer {
  public:
    // Connects to the server that DISPLAY names.
    XPeer();
    ~XPeer();
    XPeer(const XPeer&) = delete;
    XPeer& operator=(const XPeer&) = delete;

    // Empty when connected to a server with XTEST; otherwise why not.
    QString Unavailable() const { return unavailable_; }

    // Maps the peer's window at rect (root coordinates). It takes presses and releases, so the server
    // gives it the ones made over it that no grab of another client's takes.
    void ShowWindow(const QRect& rect);

    // The real pointer: moved to root coordinates, and its buttons (1 left, 3 right) pressed and
    // released. Each returns once the server has done it.
    void MovePointer(QPoint root);
    void Press(int button);
    void Release(int button);

    // Gives the input focus to the peer's window.
    void TakeFocus();

    // The keyboard: the keycode that the server's keymap gives keysym unshifted (0 when none does),
    // and a key pressed and released on it, which goes where the server's focus or a grab sends it.
    // Key returns once the server has done it.
    uint8_t Keycode(uint32_t keysym);
    void Key(uint8_t keycode);

    // A round trip through the window manager: it returns once the manager has handled every request
    // the server had before this one (another client's activation request, say), by asking it for
    // the peer's frame extents and waiting for its answer. False when no manager that answers such a
    // request manages the screen.
    bool SyncWithWindowManager();

    // A client's window that has the server's input focus now (0: none, or the root).
    uint32_t FocusedWindow();
    // Asks window's client to close it, as a window manager does on a click on the window's close
    // button (WM_DELETE_WINDOW); returns once the server has queued the request for that client.
    void RequestClose(uint32_t window);
    // Returns once no client grabs the pointer and it is not frozen: the server has delivered every
    // press and release made so far (a window manager that took a press to focus its window has
    // replayed it to the window's client).
    void WaitForPointerFree();
    // Sends window's client a client message of the type MarkType() carrying serial; it reaches the
    // client behind every event the server queued for it before.
    void Mark(uint32_t window, uint32_t serial);
    uint32_t MarkType();

  private:
    void Fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);
    void Sync();
    uint32_t Atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    QString unavailable_;
};

}  // namespace qvtest
