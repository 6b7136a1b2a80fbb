#include "app/core/busy_input.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The input extension's events that are the user's input: XI_KeyPress to XI_Motion (2 to 6) and the
// touches (XI_TouchBegin to XI_TouchEnd, 18 to 20). A wheel turns through motion events too.
bool IsInputExtensionInput(uint16_t type) {
    return (type >= 2 && type <= 6) || (type >= 18 && type <= 20);
}

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The program's X connection while input is dropped. It reads every event before the toolkit does
// and drops the user's: keys, the pointer's buttons, moves and wheel, touches, and the window
// manager's requests to close a window.
class XInputDropper final : public QAbstractNativeEventFilter {
  public:
    explicit XInputDropper(xcb_connection_t* connection) : connection_(connection) {
        markType_ = Intern(connection, "_QV_BUSY_INPUT_MARK");
        protocols_ = Intern(connection, "WM_PROTOCOLS");
        deleteWindow_ = Intern(connection, "WM_DELETE_WINDOW");
        const xcb_query_extension_cookie_t input = xcb_query_extension(connection, 15, "XInputExtension");
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, input, nullptr)) {
            inputOpcode_ = reply->present != 0 ? reply->major_opcode : 0;
            std::free(reply);
        }
        // The mark's address: a window of its own that is never mapped, so it lives as long as the
        // connection, whichever of the program's windows come and go.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        markWindow_ = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, markWindow_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    xcb_connection_t* Connection() const { return connection_; }

    void Begin() { busy_ = true; }

    // The server delivers a client message sent to a window with no event mask to the window's
    // creator, behind every event it queued for it before.
    void End() {
        busy_ = false;
        if (markType_ == XCB_ATOM_NONE) {
            return;
        }
        awaited_ = ++lastMark_;
        xcb_client_message_event_t mark{};
        mark.response_type = XCB_CLIENT_MESSAGE;
        mark.format = 32;
        mark.window = markWindow_;
        mark.type = markType_;
        mark.data.data32[0] = awaited_;
        xcb_send_event(connection_, 0, markWindow_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&mark));
        // A round trip: the server has queued the mark before this returns, so what another client
        // asks of it afterwards (a window manager, a program faking input) comes after the mark.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->type == markType_ && client->window == markWindow_) {
                // A mark of an earlier End is passed by: the input before the last one still goes.
                if (client->data.data32[0] == awaited_) {
                    awaited_ = 0;
                }
                return true;
            }
            return Dropping() && client->type == protocols_ && client->data.data32[0] == deleteWindow_;
        }
        if (!Dropping()) {
            return false;
        }
        switch (type) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE:
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE:
            case XCB_MOTION_NOTIFY:
                return true;
            case XCB_GE_GENERIC: {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                return inputOpcode_ != 0 && generic->extension == inputOpcode_ &&
                       IsInputExtensionInput(generic->event_type);
            }
            default:
                return false;
        }
    }

  private:
    bool Dropping() const { return busy_ || awaited_ != 0; }

    xcb_connection_t* connection_;
    xcb_atom_t markType_ = XCB_ATOM_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
    uint8_t inputOpcode_ = 0;  // 0: the server has no input extension
    xcb_window_t markWindow_ = 0;
    bool busy_ = false;
    uint32_t awaited_ = 0;  // the mark that ends the dropping, 0 when none is on its way
    uint32_t lastMark_ = 0;
};

// The dropper of the program's X connection, made at the first busy time; null without one.
XInputDropper* Dropper() {
    if (qGuiApp == nullptr || QThread::currentThread() != qGuiApp->thread()) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return nullptr;
    }
    // One per connection, for the life of the program: its filter is cheap while nothing is dropped.
    static XInputDropper* dropper = nullptr;
    if (dropper == nullptr || dropper->Connection() != connection) {
        dropper = new XInputDropper(connection);
    }
    return dropper;
}

}  // namespace

namespace BusyInput {

void Begin() {
    if (XInputDropper* dropper = Dropper()) {
        dropper->Begin();
    }
}

void End() {
    if (XInputDropper* dropper = Dropper()) {
        dropper->End();
    }
}

}  // namespace BusyInput
