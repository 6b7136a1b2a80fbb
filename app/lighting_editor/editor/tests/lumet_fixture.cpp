/*
 * Test helpers for the lighting editor. They append segments to a track through a single undo
 * record, decode a decompressed document file into lines of strings, write lines back through the
 * test-support line-file writer, and set the selection and tab on the fixture's editor. ReadLines
 * reads each line as a byte-length prefix followed by its arguments. Each argument is a length, a
 * flag byte whose low bit picks two-byte or one-byte code units, and then the units.
 */
#include "app/lighting_editor/editor/tests/lumet_fixture.h"

#include <QTabBar>

#include "app/lighting_editor/editor/lumet_records.h"

namespace lumettest {

namespace {

// A length: one byte below 255, else 255 and four bytes little-endian.
size_t ReadLength(const std::string& data, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(data.at(i)); };
    // A first byte of 10 yields 10. A first byte of 255 takes the next four bytes instead, so 00
    // 01 00 00 yields 256.
    const size_t first = byte(at++);
    if (first < 255) {
        return first;
    }
    // The fourth byte is widened to size_t before the 24-bit shift, so a byte of 0x80 or more does
    // not overflow int.
    const size_t value = byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16) | (size_t(byte(at + 3)) << 24);
    at += 4;
    return value;
}

}  // namespace

void AppendSegments(LumetControl* editor, int32_t channel, bool isOn, const Segments& segments) {
    std::vector<int32_t> positions;
    std::vector<int32_t> brightness;
    std::vector<double> times;
    // Positions are 1-based and continue after the existing segments. A track with 3 segments that
    // gets 2 more receives positions 4 and 5.
    const int32_t start = editor->Channel(channel, isOn)->GetTrackCount() + 1;
    for (size_t i = 0; i < segments.size(); ++i) {
        positions.push_back(start + static_cast<int32_t>(i));
        brightness.push_back(segments[i].first);
        times.push_back(segments[i].second);
    }
    auto record = std::make_shared<LumetUndoableTrackChange>();
    record->InitializeGroup(editor, true, channel, isOn, positions, brightness, times);
    editor->historyObject()->Record(record);
}

std::vector<Line> ReadLines(const QString& path) {
    const std::string data = DecompressedFile(path);
    std::vector<Line> lines;
    size_t at = 0;
    while (at < data.size()) {
        const size_t body = ReadLength(data, at);
        // The body length counts bytes, so the inner loop stops at the end of this line's
        // arguments.
        const size_t end = at + body;
        Line line;
        while (at < end) {
            const size_t units = ReadLength(data, at);
            const bool wide = (data.at(at++) & 1) != 0;
            std::u16string text;
            for (size_t i = 0; i < units; ++i) {
                if (wide) {
                    // Wide units are high byte first: bytes 00 41 give 'A'.
                    text += static_cast<char16_t>((static_cast<unsigned char>(data.at(at)) << 8) |
                                                  static_cast<unsigned char>(data.at(at + 1)));
                    at += 2;
                } else {
                    text += static_cast<char16_t>(static_cast<unsigned char>(data.at(at++)));
                }
            }
            line.push_back(QString::fromStdU16String(text).toStdString());
        }
        lines.push_back(line);
    }
    return lines;
}

void WriteLines(const QString& path, const std::vector<Line>& lines) {
    qvtest::LineFileLines texts;
    for (const Line& line : lines) {
        texts.emplace_back();
        for (const std::string& argument : line) {
            texts.back().push_back(QString::fromStdString(argument));
        }
    }
    qvtest::WriteLineFile(path, texts);
}

void EditorTest::Select(int32_t t, std::initializer_list<int32_t> positions) {
    editor->Tracks()->SetSelectedIndex(t);
    LumetTrack* track = editor->Tracks()->track(t);
    // With an empty list, the track's selected index becomes 0 and no segment is marked selected.
    track->SetSelectedIndex(positions.size() == 0 ? 0 : *positions.begin());
    for (const int32_t p : positions) {
        track->GetTrack(p)->SetSelected(true);
    }
}

void EditorTest::ShowTab(int index) {
    editor->TabStrip1()->setCurrentIndex(index);
}

}  // namespace lumettest
