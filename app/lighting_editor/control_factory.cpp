/*
 * Builds widgets by class name: each registered creator makes a widget under the given parent, and
 * Create names it. Lumet() returns one shared factory that knows the two track classes.
 */
#include "app/lighting_editor/control_factory.h"

#include <QWidget>

#include "app/lighting_editor/lumet_track.h"
#include "app/lighting_editor/lumet_track_element.h"

void ControlFactory::Register(const QString& className, Creator creator) {
    // operator[] replaces any creator already registered under the same name.
    creators_[className] = std::move(creator);
}

QWidget* ControlFactory::Create(const QString& className, const QString& controlName, QWidget* parent) const {
    const auto it = creators_.find(className);
    // An unknown class name gives null and calls no creator.
    if (it == creators_.end()) {
        return nullptr;
    }
    QWidget* control = it->second(parent);
    control->setObjectName(controlName);
    return control;
}

const ControlFactory& ControlFactory::Lumet() {
    // A function-local static is initialized once, on the first call, and that is thread-safe in
    // C++11. Every later call returns the same factory.
    static const ControlFactory factory = [] {
        ControlFactory f;
        f.Register(LumetTrackElement::kClassName,
                   [](QWidget* parent) { return new LumetTrackElement(parent); });
        f.Register(LumetTrack::kClassName, [](QWidget* parent) { return new LumetTrack(parent); });
        return f;
    }();
    return factory;
}
