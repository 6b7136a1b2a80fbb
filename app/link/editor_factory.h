#pragma once

// The editor controls the main window can host, by class name.
//
// The program fills the table in its main: the shell's own screens and every editor folder it links,
// each through its registration function; tests register editors of their own. A class name with
// no entry hosts nothing.

#include <QString>
#include <functional>
#include <map>

class EditorControl;
class QWidget;

class EditorFactory {
  public:
    using Maker = std::function<EditorControl*(QWidget* parent)>;

    // Replaces any entry of the same name.
    void Register(const QString& className, Maker make);
    bool Has(const QString& className) const;
    // A new editor of the class inside parent; null for a class with no entry.
    EditorControl* Create(const QString& className, QWidget* parent) const;

  private:
    std::map<QString, Maker> makers_;
};
