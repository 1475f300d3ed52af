/*
 * Turns the panel's values into one message, or an empty string when all pass. checkPanel goes
 * through the fields in order and returns at the first failure, so later checks rest on earlier
 * ones: the sampling rate is known to be in range before half of it bounds the frequencies, and
 * the standard's carrier before it bounds the differences. The helpers test a range, format a
 * limit and judge text meant for a file name. Nothing is kept between calls.
 */
#include "panelcheck.h"

#include "data.h"

#include <algorithm>

// 'g' drops trailing zeros: 8000.0 reads "8000", and one sample at 44100 Hz, 1000 / 44100 ms,
// reads "0.0226757".
QString rangeNumber(double v)
{
    return QString::number(v, 'g', 6);
}

// Comparisons are written so that NaN fails every one of them.
bool inClosedRange(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

QString fileNameFieldProblem(const QString &field, const QString &text)
{
    const QString why = QStringLiteral(" (it becomes part of the results file's name).");
    // Just the whole text counts here: "a.b" passes.
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        return QString("%1 must not be \"%2\"").arg(field, text) + why;
    for (const QChar c : text) {
        if (c == '/' || c == '\\')
            return QString("%1 must not contain \"%2\"").arg(field, QString(c)) + why;
        // A control character cannot be seen in a message, so its code is shown, padded to four
        // digits: a tab gives U+0009.
        if (c.category() == QChar::Other_Control)
            return QString("%1 must not contain the control character U+%2")
                       .arg(field,
                            QString::number(c.unicode(), 16).toUpper().rightJustified(4, '0')) +
                   why;
    }
    return QString();
}

namespace {
const auto num = rangeNumber;
const auto inClosed = inClosedRange;
} // namespace

// Long but flat: one check a field, in the panel's order, each with its text.
QString checkPanel(const PanelValues &v)
{
    using namespace PanelLimits;
    // This comes before the ranges because text that does not parse is held as 0, which would
    // otherwise be reported as out of range or even pass. Both texts go into one arg call, so a
    // "%1" the user typed is shown as it stands.
    if (!v.notNumbers.isEmpty())
        return QString("%1 is not a number (\"%2\").")
            .arg(v.notNumbers.first(), v.notNumberTexts.value(0));
    if (!inClosed(v.fs, fsMin, fsMax))
        return QString("Sampling rate must be from %1 to %2 Hz.").arg(num(fsMin), num(fsMax));
    // Both ends are strict for the carriers: at 44100 Hz the bound is 22050 Hz, and 22050 itself
    // is refused.
    const double nyquist = v.fs / 2;
    const struct
    {
        double value;
        const char *which;
    } cfs[] = {{v.cfStd, "standard"}, {v.cfDev, "deviant"}};
    for (const auto &c : cfs)
        if (!(c.value > 0 && c.value < nyquist))
            return QString("Carrier frequency (Hz) of the %1 must be above 0 and below %2 Hz "
                           "(half the sampling rate).")
                .arg(c.which, num(nyquist));
    // Unlike a carrier, a modulation frequency may be 0. decltype reuses the unnamed struct's
    // array type, so this table has the same two rows.
    const decltype(cfs) fms = {{v.fmStd, "standard"}, {v.fmDev, "deviant"}};
    for (const auto &f : fms)
        if (!(f.value >= 0 && f.value < nyquist))
            return QString("Modulation frequency (Hz) of the %1 must be from 0 to below %2 Hz "
                           "(half the sampling rate).")
                .arg(f.which, num(nyquist));
    if (!inClosed(v.mdStdPercent, 0, 100))
        return QString("Modulation depth (%) of the standard must be from 0 to 100 %.");
    if (!v.resetMdFd && !inClosed(v.mdDevPercent, 0, 100))
        return QString("Modulation depth (%) of the deviant must be from 0 to 100 %.");
    // The standard's carrier bounds both differences, the deviant's too, which keeps that carrier
    // minus the difference above 0.
    const auto fdMessage = [&](const char *which) {
        return QString("Frequency difference (Hz) of the %1 must be from 0 to below %2 Hz "
                       "(the standard's carrier frequency).")
            .arg(which, num(v.cfStd));
    };
    if (!(v.fdStdHz >= 0 && v.fdStdHz < v.cfStd))
        return fdMessage("standard");
    if (!v.resetMdFd && !(v.fdDevHz >= 0 && v.fdDevHz < v.cfStd))
        return fdMessage("deviant");
    const decltype(cfs) durs = {{v.durStdMs, "standard"}, {v.durDevMs, "deviant"}};
    // The upper limit is tested first and in negated form, so a NaN stops there and does not reach
    // sampleCount. The lower limit is one sample, not a fixed time: the message gives 0.125 ms at
    // 8000 Hz.
    for (const auto &d : durs)
        if (!(d.value <= durMaxMs) || sampleCount(v.fs, d.value / 1000.0) < 1)
            return QString("Duration (ms) of the %1 must be from %2 ms (one sample) to %3 ms.")
                .arg(d.which, num(1000.0 / v.fs), num(durMaxMs));
    // Onset and offset ramps may meet in the middle of the shorter stimulus but
    // not overlap.
    const double rampsMaxMs = std::min(v.durStdMs, v.durDevMs) / 2;
    // With durations of 200 and 300 ms the ramps may take up to 100 ms each.
    if (!inClosed(v.rampsMs, 0, rampsMaxMs))
        return QString("Ramps (ms) must be from 0 to %1 ms (half the shorter duration).")
            .arg(num(rampsMaxMs));
    if (v.nReversals < 1 || v.nReversals > nReversalsMax)
        return QString("Number of reversals must be a whole number from 1 to %1.")
            .arg(nReversalsMax);
    if (v.nReversalsToCalc < 1)
        return QString("Reversals to calculate must be a whole number of at least 1.");
    if (!inClosed(v.silentIntervalMs, 0, silentIntervalMaxMs))
        return QString("Silent interval (ms) must be from 0 to %1 ms.")
            .arg(num(silentIntervalMaxMs));
    // Any unit other than 1 is judged as dB FS.
    if (v.levelUnit == 1) {
        if (!inClosed(v.levelDbSpl, levelMinDbSpl, levelMaxDbSpl))
            return QString("Level (dB SPL) must be from %1 to %2 dB SPL.")
                .arg(num(levelMinDbSpl), num(levelMaxDbSpl));
    } else if (!inClosed(v.levelDbFs, levelMinDbFs, levelMaxDbFs))
        return QString("Level (dB FS) must be from %1 to %2 dB FS.")
            .arg(num(levelMinDbFs), num(levelMaxDbFs));
    bool whole = false;
    const int sesNum = v.sesNumText.toInt(&whole, 10);
    if (!isNumber(v.sesNumText))
        return QString("Session is not a number (\"%1\").").arg(v.sesNumText);
    if (!whole || sesNum < 0)
        return QString("Session must be a whole number of at least 0.");
    // A results file named "_test001_..." says nobody's run.
    if (v.subCode.trimmed().isEmpty())
        return QString("Subject code must not be empty (it becomes part of the results file's "
                       "name).");
    // The code is trimmed just for the test above; here it is judged as typed. This last check's
    // result is the whole function's, empty when it passes.
    return fileNameFieldProblem("Subject code", v.subCode);
}
