/*
 * Helpers for tests that read and write line files. Bzip2Decompress inflates a whole bzip2 stream
 * and reports a failure when it does not end cleanly. EncodedLine builds the expected uncompressed
 * bytes of one line. SaveLineFile drives the shared library's writer, clearing it, setting each
 * argument of each line, adding the line, then saving.
 */
#include "tools/testsupport/line_files.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <QFile>
#include <fstream>
#include <iterator>

#include "app/qvlib/qvlib.h"
#include "platform/strings/bstr.h"

namespace qvtest {

std::string Bzip2Decompress(const std::string& compressed) {
    bz_stream stream{};
    EXPECT_EQ(BZ2_bzDecompressInit(&stream, 0, 0), BZ_OK);
    // The stream needs a mutable input pointer, so the input is copied.
    std::string input = compressed;
    stream.next_in = input.data();
    stream.avail_in = static_cast<unsigned>(input.size());
    std::string out;
    int result = BZ_OK;
    while (result == BZ_OK) {
        char chunk[4096];
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = BZ2_bzDecompress(&stream);
        out.append(chunk, sizeof chunk - stream.avail_out);
        // A return of BZ_OK with all input used and output room to spare means the data ended
        // without its end marker. Breaking here stops an endless loop, and the check below then
        // fails.
        if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            break;
        }
    }
    EXPECT_EQ(result, BZ_STREAM_END);
    BZ2_bzDecompressEnd(&stream);
    return out;
}

std::string DecompressedFile(const QString& path) {
    std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
    return Bzip2Decompress(std::string(std::istreambuf_iterator<char>(file), {}));
}

std::string EncodedLine(const std::vector<std::string>& args) {
    std::string body;
    for (const std::string& arg : args) {
        // The lengths are single bytes, so only short arguments fit. For example, {"ab"} gives the
        // body "\x02\0ab" and the whole line "\x04\x02\0ab".
        body += static_cast<char>(arg.size());
        body += '\0';
        body += arg;
    }
    return static_cast<char>(body.size()) + body;
}

bool SaveLineFile(const QString& path, const LineFileLines& lines) {
    // The writer is cleared before and after, so no lines from an earlier call are carried over or
    // left behind.
    QVLib::SerWriteClear();
    for (const auto& line : lines) {
        QVLib::SerLineClear();
        for (size_t i = 0; i < line.size(); ++i) {
            // The QString's UTF-16 units are passed through unchanged.
            qvstr::OwnedBstr argument(std::u16string(reinterpret_cast<const char16_t*>(line[i].utf16()),
                                                     static_cast<size_t>(line[i].size())));
            QVLib::SerLineArgSet(static_cast<int32_t>(i), argument.address());
        }
        QVLib::SerWriteAddLine();
    }
    // SerWriteSave returns 0 on success.
    const bool saved = QVLib::SerWriteSave(QFile::encodeName(path).constData()) == 0;
    QVLib::SerWriteClear();
    return saved;
}

void WriteLineFile(const QString& path, const LineFileLines& lines) {
    // In a void helper, a failed ASSERT_TRUE returns only from this function, not from the test.
    ASSERT_TRUE(SaveLineFile(path, lines));
}

}  // namespace qvtest
