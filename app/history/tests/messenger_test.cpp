/*
 * Tests that Messenger passes each notification's type, sender and changeable payload to its
 * handlers. They also check that MenuList keeps 1-based items, emits Changed once per Add and once
 * per Reset, fails an assertion for an index out of range, and tells only the messenger it was
 * initialized with about a selected item.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariant>

#include "app/core/qv_debug.h"
#include "app/core/scripted_prompt_service.h"
#include "app/history/menu_list.h"
#include "app/history/messenger.h"

namespace {

TEST(Messenger, HandlersSeeTheNoteAndMayAnswerThroughE) {
    Messenger messenger;
    QObject sender;
    std::vector<QString> seen;
    QObject::connect(&messenger, &Messenger::MessageReceived,
                     [&](const QString& type, QObject* from, QVariant& e) {
                         seen.push_back(type);
                         EXPECT_EQ(from, &sender);
                         EXPECT_EQ(e.toInt(), 5);
                         // The payload arrives by reference, so this assignment replaces the
                         // caller's QVariant, and Notify's caller reads "answer" afterwards.
                         e = QStringLiteral("answer");
                     });
    QVariant e(5);
    messenger.Notify(QStringLiteral("PasteStateRequested"), &sender, e);
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("PasteStateRequested")});
    EXPECT_EQ(e.toString(), QStringLiteral("answer"));
}

TEST(MenuList, AddResetAndItems) {
    ScriptedPromptService prompts;
    // The scripted service stands in for dialogs while it is installed, so the failed assertions
    // below are collected as message texts and do not wait for a user.
    ScopedPromptService installed(prompts);
    MenuList list;
    QSignalSpy changed(&list, &MenuList::Changed);
    EXPECT_EQ(list.Count(), 0);
    list.Add(QStringLiteral("A"));
    list.Add(QStringLiteral("B"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1), QStringLiteral("A"));
    EXPECT_EQ(list.Item(2), QStringLiteral("B"));
    // Items run from 1 to Count(): 0 and 3 lie just outside a two-item list, and -1 is outside
    // too.
    for (int32_t outside : {0, 3, -1}) {
        EXPECT_THROW(list.Item(outside), QVDebug::AssertionFailure) << outside;
    }
    // One message for each of the three out-of-range indexes tried above.
    EXPECT_EQ(prompts.MessageTexts().size(), 3u);
    // Only Reset's signals are counted from here. Reset emits Changed once, even though it removes
    // two items.
    changed.clear();
    list.Reset();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changed.count(), 1);
}

TEST(MenuList, SelectItemNotifiesTheMessengerWithTheExactText) {
    MenuList list;
    Messenger messenger;
    int notes = 0;
    QObject::connect(&messenger, &Messenger::MessageReceived,
                     [&](const QString& type, QObject* sender, QVariant& e) {
                         ++notes;
                         EXPECT_EQ(type, QStringLiteral("MenuItemSelected"));
                         EXPECT_EQ(sender, &list);
                         EXPECT_EQ(e.toString(), QStringLiteral("Configure &Controller..."));
                     });
    // Without a messenger nobody hears of it.
    list.SelectItem(QStringLiteral("Configure &Controller..."));
    EXPECT_EQ(notes, 0);
    // Once initialized, the same call reaches the handler exactly once, with the list as sender.
    list.Initialize(&messenger);
    list.SelectItem(QStringLiteral("Configure &Controller..."));
    EXPECT_EQ(notes, 1);
}

}  // namespace
