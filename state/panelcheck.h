#pragma once

#include <QString>
#include <QStringList>

// The numbers of the parameter panel in the units the panel shows them in
// (ms, Hz, %), as parsed: text that does not parse is 0.
struct PanelValues
{
    double fs = 0.0;
    double cfStd = 0.0, cfDev = 0.0;
    double fmStd = 0.0, fmDev = 0.0;
    double mdStdPercent = 0.0, mdDevPercent = 0.0;
    double fdStdHz = 0.0, fdDevHz = 0.0;
    double durStdMs = 0.0, durDevMs = 0.0;
    int nReversals = 0;
    int nReversalsToCalc = 0;
    double silentIntervalMs = 0.0;
    double rampsMs = 0.0;
    double levelDbFs = 0.0;
    // 1: the level field holds levelDbSpl, judged instead of levelDbFs.
    int levelUnit = 0;
    double levelDbSpl = 0.0;
    // With "Reset md/fd" ticked the deviant's depth and difference fields are
    // overwritten, not read, so they are not judged.
    bool resetMdFd = true;
    // The fields judged whose text is not a number at all (a decimal comma,
    // a word, nothing), by the names the messages use, in the panel's order;
    // each with its text.
    QStringList notNumbers;
    QStringList notNumberTexts;
    // The session number as typed, and the subject code: both go into the
    // results file's name.
    QString sesNumText = QStringLiteral("1");
    QString subCode = QStringLiteral("SUB001");
};

// Whether `text` reads as a number (C locale, as the panel reads it).
bool isNumber(const QString &text);

// The message when `text`, a field that becomes part of a file name, would
// name another folder or a file the system treats apart: a "/" or "\", a
// control character, or the whole text being "." or "..". `field` names it
// in the message. Empty when it may be used.
QString fileNameFieldProblem(const QString &field, const QString &text);

// Allowed ranges of the panel's fields.
namespace PanelLimits {
constexpr double fsMin = 8000.0;
constexpr double fsMax = 192000.0;
constexpr double durMaxMs = 10000.0;
constexpr double silentIntervalMaxMs = 60000.0;
constexpr int nReversalsMax = 100;
// 0 dB FS is the device's full scale; -100 dB FS lies below hearing on any
// sound system a lab would use.
constexpr double levelMinDbFs = -100.0;
constexpr double levelMaxDbFs = 0.0;
// A level in dB SPL from the threshold of hearing to that of pain; what
// would exceed full scale on the chain is refused by the peak check.
constexpr double levelMinDbSpl = 0.0;
constexpr double levelMaxDbSpl = 130.0;
} // namespace PanelLimits

// The message for the first field that is not a number, else for the first
// out of its range, else for a session number or subject code that cannot be
// part of a file name (an empty or blank code included); an empty string when every field may be
// used.
QString checkPanel(const PanelValues &v);

// Whether lo <= v <= hi; false for NaN.
bool inClosedRange(double v, double lo, double hi);

// A limit as the range messages show it: six significant digits.
QString rangeNumber(double v);
