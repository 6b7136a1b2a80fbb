/*
 * Keeps one maker per class name in an ordered map: registering a name again replaces its maker,
 * and Create runs the maker found with the parent given.
 */
#include "app/link/editor_factory.h"

void EditorFactory::Register(const QString& className, Maker make) {
    makers_[className] = std::move(make);
}

bool EditorFactory::Has(const QString& className) const {
    return makers_.count(className) != 0;
}

EditorControl* EditorFactory::Create(const QString& className, QWidget* parent) const {
    const auto found = makers_.find(className);
    return found == makers_.end() ? nullptr : found->second(parent);
}
