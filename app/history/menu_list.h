#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/history/messenger.h"

// The item texts an editor offers for the main window's Options menu. Choosing one sends
// "MenuItemSelected" with the item text through the editor's Messenger.
class MenuList : public QObject {
    Q_OBJECT
  public:
    explicit MenuList(QObject* parent = nullptr);

    int32_t Count() const;
    // Item index, counted from 1; index must lie in 1..Count().
    QString Item(int32_t index) const;
    void Add(const QString& s);
    void Reset();
    // Does nothing while the list has no messenger.
    void SelectItem(const QString& s);
    void Initialize(Messenger* m);

  signals:
    // After every Add and Reset.
    void Changed();

  private:
    QStringList items_;
    QPointer<Messenger> messenger_;
};
