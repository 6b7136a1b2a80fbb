/*
 * Keeps the item texts in order and emits Changed after each Add and Reset; SelectItem hands a
 * chosen text to the messenger that Initialize stored.
 */
#include "app/history/menu_list.h"

#include <QVariant>

#include "app/core/qv_debug.h"

MenuList::MenuList(QObject* parent) : QObject(parent) {
    Reset();
}

int32_t MenuList::Count() const {
    return static_cast<int32_t>(items_.size());
}

// Turns the 1-based index into the list's 0-based one, after the range assertion.
QString MenuList::Item(int32_t index) const {
    QVDebug::Assert(index >= 1 && index <= Count(), QString());
    return items_.at(index - 1);
}

void MenuList::Add(const QString& s) {
    items_.append(s);
    emit Changed();
}

void MenuList::Reset() {
    items_.clear();
    emit Changed();
}

void MenuList::SelectItem(const QString& s) {
    if (!messenger_) {
        return;
    }
    QVariant e(s);
    messenger_->Notify(QStringLiteral("MenuItemSelected"), this, e);
}

void MenuList::Initialize(Messenger* m) {
    messenger_ = m;
}
