/*
 * Holds small helpers that share no state: a bounded remainder, two timers on the millisecond
 * clock, operating-system version queries, starting a program and opening links, repaint locking,
 * keyboard modifiers and a tolerant number reader. ParseDouble tries the locale first and falls
 * back to LeadingNumber, which builds its own ASCII copy of the text and passes only the matched
 * span to from_chars.
 */
#include "app/core/qv_utilities.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QUrl>
#include <QWidget>
#include <charconv>
#include <string>

#include "app/core/program_path.h"
#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_paths.h"
#include "platform/clock/ms_clock.h"

namespace QVMath {

double FMod(double x, double m) {
    QVDebug::Assert(x >= 0 && m > 0);
    const double quotient = x / m;
    // The fraction of the quotient times m is the remainder, and Min keeps rounding from going
    // above m. For example, FMod(7, 2) has quotient 3.5, fraction 0.5 and result 1.
    return Min(m * (quotient - std::trunc(quotient)), m);
}

}  // namespace QVMath

QVStopWatch::QVStopWatch() : resetTime_(qvclock::Now()) {}

int32_t QVStopWatch::TimeElapsed() const {
    // The clock readings are unsigned 32-bit values, and the difference is narrowed to int32_t.
    return static_cast<int32_t>(qvclock::Elapsed(resetTime_, qvclock::Now()));
}

void QVStopWatch::Reset() {
    resetTime_ = qvclock::Now();
}

QVFrameTimer::QVFrameTimer() : lastReading_(qvclock::Now()) {}

void QVFrameTimer::Update() {
    const uint32_t now = qvclock::Now();
    // The step covers only the time since the previous Update or Reset; the reading then moves on,
    // so the next step starts here.
    step_ = static_cast<int32_t>(qvclock::Elapsed(lastReading_, now));
    lastReading_ = now;
}

void QVFrameTimer::Reset() {
    lastReading_ = qvclock::Now();
    step_ = 0;
}

namespace QVOS {

void GetVersionInfo(qvos::OsVersionInfoA& record) {
    // The size field is filled in before the query runs.
    record.size = sizeof(qvos::OsVersionInfoA);
    qvos::GetVersionExA(&record);
}

namespace {

qvos::OsVersionInfoA QueryVersion() {
    qvos::OsVersionInfoA record{};
    GetVersionInfo(record);
    return record;
}

}  // namespace

bool IsWinNT() {
    return QueryVersion().platformId == qvos::kPlatformWinNT;
}

bool SupportsHandCursor() {
    const qvos::OsVersionInfoA record = QueryVersion();
    if (record.platformId == qvos::kPlatformWinNT) {
        return record.majorVersion >= 5;
    }
    // On NT only major version 5 and above counts. Otherwise 4.10 or later counts, so 4.10 gives
    // true and 4.0 gives false.
    return (record.majorVersion == 4 && record.minorVersion >= 10) || record.majorVersion >= 5;
}

QString PathInFolder(const QString& folder, const QString& name) {
    // An empty folder gives name alone. "a" + "b" and "a/" + "b" both give "a/b".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

bool RunBesideExe(const QString& name) {
    // GetDirectory keeps its trailing slash, so PathInFolder adds none here.
    const QString path = PathInFolder(QVIO::GetDirectory(QVIO::ProgramPath()), name);
    // An argument list and no shell: the path is started as it stands.
    if (!QProcess::startDetached(path, QStringList())) {
        Prompts::ShowMessage(QStringLiteral("Failed to start ") + path + QStringLiteral("."), QMessageBox::Ok,
                             PromptIcon::Critical, QStringLiteral("Error"));
        return false;
    }
    return true;
}

bool IsOpenableAddress(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    // StrictMode rejects a malformed address instead of repairing it, and the host check turns
    // away addresses without one.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void OpenDocument(const QString& target) {
    if (IsOpenableAddress(target)) {
        // The address is parsed again with the same mode the check used.
        QDesktopServices::openUrl(QUrl(target, QUrl::StrictMode));
    }
}

}  // namespace QVOS

namespace QVRedraw {

void LockRedraw(QWidget* window) {
    if (window) {
        window->setUpdatesEnabled(false);
    }
}

void UnlockRedraw(QWidget* window) {
    if (window) {
        window->setUpdatesEnabled(true);
    }
}

void UnlockRedrawAndRefresh(QWidget* window) {
    UnlockRedraw(window);
    if (window) {
        // repaint draws at once instead of queueing an update, so the window shows its new state
        // before control returns.
        window->repaint();
    }
}

}  // namespace QVRedraw

namespace QVKeyboard {

bool IsCtrlDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool IsShiftDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

}  // namespace QVKeyboard

namespace QVLib {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

double LeadingNumber(const QString& text) {
    std::string chars;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            continue;
        }
        // Characters outside ASCII become 0x7f, which matches no digit, sign, dot or exponent
        // letter, so the number ends there. Spaces and tabs are dropped anywhere, so "1 2" reads
        // 12.
        chars.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x7f');
    }
    size_t i = 0;
    bool negative = false;
    if (i < chars.size() && (chars[i] == '+' || chars[i] == '-')) {
        negative = chars[i] == '-';
        ++i;
    }
    // start lies after the sign, so from_chars sees an unsigned number and the sign is applied at
    // the end.
    const size_t start = i;
    size_t digits = 0;
    while (i < chars.size() && IsDigit(chars[i])) {
        ++i;
        ++digits;
    }
    if (i < chars.size() && chars[i] == '.') {
        ++i;
        while (i < chars.size() && IsDigit(chars[i])) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or dot, such as "-" or ".", has no digits and reads 0.
    if (digits == 0) {
        return 0;
    }
    size_t end = i;
    // The exponent is used only when a digit follows its optional sign. "2e" and "2e+" stop before
    // the "e" and read 2.
    if (i < chars.size() && (chars[i] == 'e' || chars[i] == 'E')) {
        size_t j = i + 1;
        if (j < chars.size() && (chars[j] == '+' || chars[j] == '-')) {
            ++j;
        }
        if (j < chars.size() && IsDigit(chars[j])) {
            while (j < chars.size() && IsDigit(chars[j])) {
                ++j;
            }
            end = j;
        }
    }
    // from_chars takes no leading "+"; an exponent sign "+" it does take.
    double value = 0;
    const auto result = std::from_chars(chars.data() + start, chars.data() + end, value);
    // An out-of-range number such as "1e999" reports an error here, and any error reads as 0.
    if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

double ParseDouble(const QString& text) {
    bool ok = false;
    const double localeValue = QLocale().toDouble(text, &ok);
    // A NaN the locale accepts falls through to LeadingNumber, which finds no digits in it and
    // returns 0.
    if (ok && !std::isnan(localeValue)) {
        return localeValue;
    }
    return LeadingNumber(text);
}

}  // namespace QVLib
