#pragma once

// A small lighting-editor stand-in that hosts the simulator view the way the editor does: it owns a
// History and the tracks, hands the model its tracks and the view its history, routes every setting
// whose name begins with "Sim " to the view, and makes a text record for every change the view
// asks for.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "app/history/history.h"
#include "app/history/undoable_change.h"
#include "app/lighting_editor/simulator/lumet_simulator.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"

namespace simtest {

class TestHost;

// One setting of one channel changed as text, read back through the host's data before it is applied.
class TextChange final : public UndoableChange {
  public:
    TextChange(TestHost& host, int32_t channel, const QString& name, const QString& newValue);
    void Redo() override;
    void Undo() override;
    void Serialize(QString& prefix, QStringList& args) override {
        prefix = "LumetText";
        args = {QString::number(channel_), name_, oldValue_, newValue_};
    }
    bool Deserialize(History&, QString&, QStringList&) override { return false; }

    int32_t Channel() const { return channel_; }
    const QString& PropertyName() const { return name_; }
    const QString& OldValue() const { return oldValue_; }
    const QString& NewValue() const { return newValue_; }

  private:
    TestHost& host_;
    int32_t channel_;
    QString name_;
    QString oldValue_;
    QString newValue_;
};

class TestHost final : public QWidget, public LumetSimulatorHost {
  public:
    explicit TestHost(int32_t trackCount = 12) : history(this), tracks(new LumetScrollableTracks(this)) {
        // Tests read the lights' own pictures: the window is laid out and shown but never painted,
        // so Qt's painting threads, which outlive a test, stay out of the leak checks.
        setUpdatesEnabled(false);
        tracks->Initialize(&history);
        tracks->SetTrackCount(trackCount);
        tracks->hide();
        view = new LumetSimulatorControl(this);
        view->data()->Initialize(tracks);
        view->Initialize(&history, this);
        resize(640, 480);
        view->resize(640, 480);
    }

    std::shared_ptr<UndoableChange> MakeTextChange(int32_t channel, const QString& name,
                                                   const QString& text) override {
        auto record = std::make_shared<TextChange>(*this, channel, name, text);
        records.push_back(record);
        return record;
    }

    // The editor's data property, for the simulator's settings only.
    QString data(int32_t channel, const QString& name) const {
        return name.startsWith("Sim ") ? view->Changes(channel, name) : QString();
    }
    void SetData(int32_t channel, const QString& name, const QString& value) {
        if (name.startsWith("Sim ")) {
            view->SetChanges(channel, name, value);
        }
    }

    // Records a text change the way a document replay does.
    void RecordText(int32_t channel, const QString& name, const QString& value) {
        history.Record(MakeTextChange(channel, name, value), true);
    }

    History history;
    LumetScrollableTracks* tracks;
    LumetSimulatorControl* view;
    std::vector<std::shared_ptr<TextChange>> records;
};

inline TextChange::TextChange(TestHost& host, int32_t channel, const QString& name, const QString& newValue)
    : host_(host), channel_(channel), name_(name), oldValue_(host.data(channel, name)), newValue_(newValue) {}

inline void TextChange::Redo() {
    host_.SetData(channel_, name_, newValue_);
}

inline void TextChange::Undo() {
    host_.SetData(channel_, name_, oldValue_);
}

}  // namespace simtest
