#pragma once

// Runs a test's body once, at the first event of one type that a widget of class W receives: a point
// inside a command that opens a window and holds the thread (the programming run's first paint of
// its window, for example).

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace qvtest {

template <typename W>
class AtFirstEvent : public QObject {
  public:
    AtFirstEvent(QEvent::Type type, std::function<void()> body) : type_(type), body_(std::move(body)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~AtFirstEvent() override { QApplication::instance()->removeEventFilter(this); }
    AtFirstEvent(const AtFirstEvent&) = delete;
    AtFirstEvent& operator=(const AtFirstEvent&) = delete;

    bool Ran() const { return ran_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!ran_ && event->type() == type_ && qobject_cast<W*>(watched)) {
            ran_ = true;
            body_();
        }
        return false;
    }

  private:
    QEvent::Type type_;
    std::function<void()> body_;
    bool ran_ = false;
};

}  // namespace qvtest
