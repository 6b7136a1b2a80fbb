#pragma once

// Creates controls of a class named at run time, as the members of a control array: each gets a
// control name by which its owner finds it again.

#include <QString>
#include <functional>
#include <map>

class QWidget;

class ControlFactory {
  public:
    using Creator = std::function<QWidget*(QWidget* parent)>;

    void Register(const QString& className, Creator creator);
    bool Knows(const QString& className) const { return creators_.count(className) != 0; }
    // A new control of that class inside parent, named controlName; null for an unknown class.
    QWidget* Create(const QString& className, const QString& controlName, QWidget* parent) const;

  private:
    std::map<QString, Creator> creators_;
};
