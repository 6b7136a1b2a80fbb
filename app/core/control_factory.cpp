/*
 * Maps class names to creator functions; Create looks one up, builds the control inside the parent
 * and names it.
 */
#include "app/core/control_factory.h"

#include <QWidget>

void ControlFactory::Register(const QString& className, Creator creator) {
    // Registering a name again replaces its creator.
    creators_[className] = std::move(creator);
}

QWidget* ControlFactory::Create(const QString& className, const QString& controlName, QWidget* parent) const {
    const auto it = creators_.find(className);
    if (it == creators_.end()) {
        return nullptr;
    }
    QWidget* control = it->second(parent);
    control->setObjectName(controlName);
    return control;
}
