#include "app/core/busy_input.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

// Window-system and posted events only: a timer (the link's step, the simulator's tick) or a socket
// (a later start handing a document over) could start work inside the caller. Qt's glib dispatcher
// keeps timers waiting under X11ExcludeTimers, but serves socket notifiers all the same; what they
// deliver waits for the top level (top_level.h), which the caller still holds.
constexpr QEventLoop::ProcessEventsFlags kQueuedEvents =
    QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

// How long the mark is waited for. A mark is lost only with its window (destroyed meanwhile); the
// drain then ends with what has come.
constexpr int kMarkWaitMs = 5000;

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Close:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
    }
}

// Eats the user input that the window system delivers to the program's windows. Moves and crossings
// go through: they act on nothing, and they keep the toolkit's idea of the pointer true.
class InputEater final : public QObject {
  public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWindowType()) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // A key press is offered to its window as an override before the shortcuts (a menu's
            // Ctrl+S) see it; taken here, no shortcut runs, and the press itself is eaten next.
            event->accept();
            return true;
        }
        return event->spontaneous() && IsUserInput(event->type());
    }
};

// What the program asks of its X connection once: the mark's message type and the input
// extension's events.
struct XNames {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t mark = XCB_ATOM_NONE;
    uint8_t inputOpcode = 0;  // 0: the server has no input extension
};

const XNames& NamesOf(xcb_connection_t* connection) {
    static XNames names;
    if (names.connection != connection) {
        static const char kMark[] = "_QV_BUSY_INPUT_MARK";
        static const char kInput[] = "XInputExtension";
        const xcb_intern_atom_cookie_t atom = xcb_intern_atom(connection, 0, sizeof(kMark) - 1, kMark);
        const xcb_query_extension_cookie_t input =
            xcb_query_extension(connection, sizeof(kInput) - 1, kInput);
        xcb_intern_atom_reply_t* atomReply = xcb_intern_atom_reply(connection, atom, nullptr);
        xcb_query_extension_reply_t* inputReply = xcb_query_extension_reply(connection, input, nullptr);
        names.connection = connection;
        names.mark = atomReply != nullptr ? atomReply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        names.inputOpcode = inputReply != nullptr && inputReply->present != 0 ? inputReply->major_opcode : 0;
        std::free(atomReply);
        std::free(inputReply);
    }
    return names;
}

// The input extension's button and touch events (XI_ButtonPress, XI_ButtonRelease, XI_TouchBegin
// to XI_TouchEnd).
bool IsInputButton(uint16_t type) {
    return type == 4 || type == 5 || (type >= 18 && type <= 20);
}

// The X connection during a drain. It drops the pointer's buttons (the wheel's too) and touches as
// they come, before the toolkit sees them: one it saw would count towards a double click with the next
// press after the wait. And it reads the mark: a client message the program sends to one of its own
// windows through the server, which queues it behind every event it queued for the program before.
class XQueue final : public QAbstractNativeEventFilter {
  public:
    explicit XQueue(xcb_connection_t* connection) : connection_(connection), names_(NamesOf(connection)) {}

    // Sends a mark to window; false when the server cannot be asked.
    bool SendMark(xcb_window_t window) {
        if (names_.mark == XCB_ATOM_NONE) {
            return false;
        }
        serial_ = ++LastSerial();
        xcb_client_message_event_t mark{};
        mark.response_type = XCB_CLIENT_MESSAGE;
        mark.format = 32;
        mark.window = window;
        mark.type = names_.mark;
        mark.data.data32[0] = serial_;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&mark));
        xcb_flush(connection_);
        return true;
    }

    bool MarkArrived() const { return arrived_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE:
                return true;
            case XCB_GE_GENERIC: {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                return names_.inputOpcode != 0 && generic->extension == names_.inputOpcode &&
                       IsInputButton(generic->event_type);
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (names_.mark == XCB_ATOM_NONE || client->type != names_.mark) {
                    return false;
                }
                // A mark of an earlier drain that was given up on is only eaten.
                if (client->data.data32[0] == serial_) {
                    arrived_ = true;
                }
                return true;
            }
            default:
                return false;
        }
    }

  private:
    static uint32_t& LastSerial() {
        static uint32_t serial = 0;
        return serial;
    }

    xcb_connection_t* connection_;
    const XNames& names_;
    uint32_t serial_ = 0;
    bool arrived_ = false;
};

// A window of the program's that the X server knows (the mark's address), or 0.
xcb_window_t MarkWindow() {
    if (QWindow* focus = QGuiApplication::focusWindow(); focus != nullptr && focus->handle() != nullptr) {
        return static_cast<xcb_window_t>(focus->winId());
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr) {
            return static_cast<xcb_window_t>(window->winId());
        }
    }
    return 0;
}

// Takes what the window system queued: on X up to the mark, elsewhere what has come.
void TakeQueuedEvents() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    const xcb_window_t window = connection != nullptr ? MarkWindow() : 0;
    if (window == 0) {
        // No X server, or no window of the program's on it yet, so none was given input.
        QCoreApplication::processEvents(kQueuedEvents);
        return;
    }
    XQueue queue(connection);
    QCoreApplication::instance()->installNativeEventFilter(&queue);
    if (queue.SendMark(window)) {
        // The mark reaches the queue through Qt's reader thread, a moment after the server sent it.
        const QDeadlineTimer deadline(kMarkWaitMs);
        QCoreApplication::processEvents(kQueuedEvents);
        while (!queue.MarkArrived() && !deadline.hasExpired()) {
            QThread::usleep(200);
            QCoreApplication::processEvents(kQueuedEvents);
        }
    }
    // What the last X events became (a key, a close request) is delivered after them.
    QCoreApplication::processEvents(kQueuedEvents);
    QCoreApplication::instance()->removeNativeEventFilter(&queue);
}

}  // namespace

namespace BusyInput {

void DropQueued() {
    static bool dropping = false;
    if (dropping || qGuiApp == nullptr || QThread::currentThread() != qGuiApp->thread()) {
        return;
    }
    dropping = true;
    InputEater eater;
    qGuiApp->installEventFilter(&eater);
    try {
        TakeQueuedEvents();
    } catch (const std::exception&) {
        // An entry the posted events ran has reported it already; the caller's wait is over all the same.
    }
    qGuiApp->removeEventFilter(&eater);
    dropping = false;
}

}  // namespace BusyInput
