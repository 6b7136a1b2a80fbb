/*
 * A second X client for tests. It opens its own connection, finds the root of the screen DISPLAY
 * names, requires XTEST, and creates a 1x1 window that selects button and property events. Pointer
 * and key input is faked through XTEST, and each such call ends with Sync, a round trip that also
 * drains the peer's own events, so the call returns after the server has acted. Atoms are interned
 * on demand. When construction stops early, unavailable_ says why, and root_ or window_ keep 0.
 */
#include "tools/testsupport/x_peer.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qvtest {

XPeer::XPeer() {
    int screenNumber = 0;
    // screenNumber is set to the screen that DISPLAY names.
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        unavailable_ = QStringLiteral("no X server at DISPLAY");
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Stepping the iterator screenNumber times reaches that screen; running out first leaves rem
    // at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        unavailable_ = QStringLiteral("no such screen");
        return;
    }
    root_ = screens.data->root;
    // The window is only created once XTEST is known to be present, so window_ stays 0 on every
    // unavailable path.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        unavailable_ = QStringLiteral("the X server has no XTEST extension");
        return;
    }
    window_ = xcb_generate_id(connection_);
    // Values follow the order of the mask bits: back pixel first, then the event mask. Property
    // changes are selected so that SyncWithWindowManager can wait for one.
    const uint32_t values[] = {screens.data->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS |
                                                              XCB_EVENT_MASK_BUTTON_RELEASE |
                                                              XCB_EVENT_MASK_PROPERTY_CHANGE};
    // The window is created at 1x1 and unmapped; ShowWindow gives it its real geometry and maps
    // it.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    Sync();
}

XPeer::~XPeer() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void XPeer::ShowWindow(const QRect& rect) {
    // Values go in the order of the mask bits: x, y, width, height.
    const uint32_t geometry[] = {static_cast<uint32_t>(rect.x()), static_cast<uint32_t>(rect.y()),
                                 static_cast<uint32_t>(rect.width()), static_cast<uint32_t>(rect.height())};
    xcb_configure_window(
        connection_, window_,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        geometry);
    xcb_map_window(connection_, window_);
    Sync();
}

void XPeer::MovePointer(QPoint root) {
    // Motion events take absolute root coordinates; Fake names the root window for them.
    Fake(XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(root.x()), static_cast<int16_t>(root.y()));
}

void XPeer::Press(int button) {
    Fake(XCB_BUTTON_PRESS, static_cast<uint8_t>(button));
}

void XPeer::Release(int button) {
    Fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button));
}

void XPeer::TakeFocus() {
    // POINTER_ROOT is where the focus reverts if the peer's window becomes unviewable.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    Sync();
}

uint8_t XPeer::Keycode(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const uint8_t first = setup->min_keycode;
    // The keymap request covers every keycode from min to max; for example, 8 to 255 gives a count
    // of 248.
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<uint8_t>(count)), nullptr);
    if (mapping == nullptr) {
        return 0;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perKeycode = mapping->keysyms_per_keycode;
    uint8_t found = 0;
    // Only the first keysym of each keycode, the unshifted one, is compared, and the lowest
    // matching keycode wins. A perKeycode of 0 skips the search and returns 0.
    for (int i = 0; i < count && found == 0 && perKeycode > 0; ++i) {
        if (keysyms[i * perKeycode] == keysym) {
            found = static_cast<uint8_t>(first + i);
        }
    }
    // xcb replies are allocated with malloc, so free releases them.
    std::free(mapping);
    return found;
}

void XPeer::Key(uint8_t keycode) {
    Fake(XCB_KEY_PRESS, keycode);
    Fake(XCB_KEY_RELEASE, keycode);
}

uint32_t XPeer::FocusedWindow() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    uint32_t focus = reply != nullptr ? reply->focus : 0;
    std::free(reply);
    // Both the root and POINTER_ROOT count as no focused client window.
    return focus == root_ || focus == XCB_INPUT_FOCUS_POINTER_ROOT ? 0 : focus;
}

void XPeer::RequestClose(uint32_t window) {
    // Zero-initialising the event leaves the unused data words at 0.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = Atom("WM_PROTOCOLS");
    request.data.data32[0] = Atom("WM_DELETE_WINDOW");
    request.data.data32[1] = XCB_CURRENT_TIME;
    // With propagate 0 and an empty event mask, the server sends the event to the client that
    // created window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
    Sync();
}

void XPeer::Mark(uint32_t window, uint32_t serial) {
    xcb_client_message_event_t mark{};
    mark.response_type = XCB_CLIENT_MESSAGE;
    mark.format = 32;
    mark.window = window;
    mark.type = MarkType();
    mark.data.data32[0] = serial;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&mark));
    Sync();
}

uint32_t XPeer::MarkType() {
    return Atom("_QV_TEST_HAND_MARK");
}

void XPeer::WaitForPointerFree() {
    for (;;) {
        xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_NO_EVENT, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        // Only a grab by the peer itself that succeeds proves that no other grab or freeze holds
        // the pointer.
        const bool free = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (free) {
            // The trial grab is released at once so that the test's clients can get the pointer
            // again.
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
            Sync();
            return;
        }
        // Another client's grab (a window manager's, or the implicit one of a press) ends by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

uint32_t XPeer::Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const uint32_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return atom;
}

bool XPeer::SyncWithWindowManager() {
    const xcb_atom_t request = Atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
    xcb_get_property_reply_t* supported = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr);
    bool answers = false;
    if (supported != nullptr) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported));
        // The value length is counted in bytes here; dividing by the atom size gives the number of
        // atoms.
        const int count = xcb_get_property_value_length(supported) / static_cast<int>(sizeof(xcb_atom_t));
        for (int i = 0; i < count && !answers; ++i) {
            answers = atoms[i] == request;
        }
        std::free(supported);
    }
    if (!answers) {
        return false;
    }
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = request;
    // The message goes to the root with the substructure masks, which is where a window manager
    // receives client requests.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // The flush sends the request out before the blocking wait begins.
    xcb_flush(connection_);
    // The manager answers by setting the property, which it does even to the value it had.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The top bit of response_type marks events that came through SendEvent; masking it off
        // accepts those events too.
        const bool answered = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                              change->window == window_ && change->atom == extents;
        std::free(event);
        if (answered) {
            return true;
        }
    }
    // A broken connection ends the wait without an answer.
    return false;
}

void XPeer::Fake(uint8_t type, uint8_t detail, int16_t x, int16_t y) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                        type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, x, y, 0);
    Sync();
}

void XPeer::Sync() {
    // A round trip: every request sent before it has been done when its reply comes.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // The peer's own events (its presses and releases) are read and dropped.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::free(event);
    }
}

}  // namespace qvtest
