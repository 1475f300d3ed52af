/*
 * Turns a finished run into a threshold by the rule its track used, in two forms. methodEstimate
 * works in dB and leaves either a problem text or numbers, which methodEstimateObject and
 * methodEstimateText then scale to the shown unit for JSON and for reading. estimateMethodResults
 * instead writes a plain value into the run itself. Both routes replay psi through psiEstimateOf,
 * but they treat constant stimuli without a usable fit differently: the first reports the problem,
 * the second falls back to a presented value.
 */
#include "methodestimate.h"

#include "runprogress.h"

#include "staircase.h"
#include "trackmethods.h"
#include "trackrule.h"

#include <QJsonArray>
#include <QMap>

#include <cmath>

PsiEstimate psiEstimateOf(const QVector<Record> &records, int mainParameter, double targetPercent,
                          double guess)
{
    const double p = targetProbability(targetPercent);
    PsiMethod psi(psiGridFor(mainParameter, p), p, guess);
    // The logarithm needs a positive value, so a trial at zero or below is skipped and its answer
    // does not count.
    for (const Record &r : records)
        if (r.parameterValue > 0)
            psi.update(20.0 * std::log10(r.parameterValue), r.correctness);
    return psi.estimate();
}

MethodEstimate methodEstimate(const Data &run, const PsychometricFit &fit)
{
    // Every number starts as not a number; a branch fills only what its method yields, and the
    // output functions test for that.
    MethodEstimate e;
    e.method = run.track.method;
    if (run.records.isEmpty()) {
        e.problem = QStringLiteral("No trials.");
        return e;
    }
    switch (run.track.method) {
    case TrackMethod::WeightedUpDown:
    case TrackMethod::TransformedUpDown: {
        QVector<double> reversals;
        if (run.track.method == TrackMethod::WeightedUpDown) {
            // Only the first reversalCount entries are used. The clamp matters because mid() takes
            // a length of -1 as everything to the end.
            reversals = run.reversalValues.mid(0, std::max(run.reversalCount, 0));
        } else {
            // The reversals are rebuilt by replaying the answers in trial order from the first
            // presented value, not read from the run.
            TransformedUpDown m(run.track, run.records.first().parameterValue,
                                valueCap(run.mainParameter), run.nReversals);
            for (const Record &r : run.records)
                m.answer(r.correctness);
            reversals = m.reversalValues();
        }
        const ReversalSummary s = summarizeReversals(reversals, reversals.size(),
                                                     run.nReversalsToCalc, run.mainParameter);
        // Written as a negation so that a mean that is not a number is refused too; log10 below
        // needs a positive one. A mean of 0.1 gives -20 dB.
        if (s.used == 0 || !(s.mean > 0))
            e.problem = QStringLiteral("No reversal to average.");
        else
            e.thresholdDb = 20.0 * std::log10(s.mean);
        break;
    }
    case TrackMethod::ConstantStimuli:
        if (!fit.ok()) {
            e.problem = fit.fitProblem;
        } else {
            e.thresholdDb = fit.thresholdDb;
            e.lowDb = fit.ciLowDb;
            e.highDb = fit.ciHighDb;
            e.slopePerDb = fit.function.slopePerDb;
            e.lapse = fit.function.lapse;
        }
        break;
    case TrackMethod::Psi: {
        const PsiEstimate p = psiEstimateOf(run.records, run.mainParameter, run.track.targetPercent,
                                            chanceRate(run.intervals));
        e.thresholdDb = p.thresholdDb;
        e.lowDb = p.lowDb;
        e.highDb = p.highDb;
        e.slopePerDb = p.slopePerDb;
        e.lapse = p.lapse;
        break;
    }
    }
    return e;
}

namespace {
double shownOf(double db, double scale)
{
    // For example, -20 dB at scale 100 gives 0.1 * 100 = 10.
    return std::pow(10.0, db / 20.0) * scale;
}

QJsonValue number(double v)
{
    // JSON has no infinity or not-a-number, so these become null. Going through text rounds to six
    // significant digits: 8.1234567 becomes 8.12346.
    return std::isfinite(v) ? QJsonValue(QString::number(v, 'g', 6).toDouble()) : QJsonValue();
}
} // namespace

QJsonObject methodEstimateObject(const MethodEstimate &e, double scale)
{
    QJsonObject o{{"method", trackMethodNames().value(int(e.method))}};
    if (!e.ok()) {
        o["threshold"] = QJsonValue();
        o["problem"] = e.problem;
        return o;
    }
    o["threshold"] = number(shownOf(e.thresholdDb, scale));
    // An interval with one open end is written as null, never as a half-filled pair.
    o["interval"] = std::isfinite(e.lowDb) && std::isfinite(e.highDb)
                        ? QJsonValue(QJsonArray{number(shownOf(e.lowDb, scale)),
                                                number(shownOf(e.highDb, scale))})
                        : QJsonValue();
    // Constant stimuli also carry a slope and lapse in the estimate, but only psi's are written
    // out.
    if (e.method == TrackMethod::Psi) {
        o["slope"] = number(e.slopePerDb);
        o["lapse"] = number(e.lapse);
    }
    return o;
}

QString methodEstimateText(const MethodEstimate &e, double scale, const QString &unit)
{
    const QString name = trackMethodNames().value(int(e.method));
    if (!e.ok())
        return QStringLiteral("%1: no threshold: %2").arg(name, e.problem);
    const auto shown = [&](double db) {
        return shownValueText(shownOf(db, scale), unit == "Hz" ? 0 : 1);
    };
    QString text = QStringLiteral("%1: threshold %2").arg(name, shown(e.thresholdDb));
    if (std::isfinite(e.lowDb) && std::isfinite(e.highDb))
        text += QStringLiteral(" (95 % %1 interval %2 to %3)")
                    .arg(e.method == TrackMethod::Psi ? "credible" : "confidence", shown(e.lowDb),
                         shown(e.highDb));
    if (e.method == TrackMethod::Psi)
        text += QStringLiteral(", slope %1 per dB, lapse %2 %")
                    .arg(QString::number(e.slopePerDb, 'g', 3))
                    .arg(QString::number(e.lapse * 100, 'f', 1));
    return text + '.';
}

namespace {
// Constant stimuli without a fit: the lowest value answered at or above the
// target, else the highest presented.
double constantFallback(const QVector<Record> &records, double target)
{
    // The map iterates in ascending order, so the first hit below is the lowest value. Keys are
    // compared exactly: values differing in their last bits count as separate levels.
    QMap<double, QPair<int, int>> byValue; // correct, presented
    for (const Record &r : records) {
        auto &c = byValue[r.parameterValue];
        c.first += r.correctness ? 1 : 0;
        ++c.second;
    }
    // With a target of 0.75, 3 of 4 correct passes (3 >= 3) and 2 of 3 does not (2 < 2.25). A
    // single lucky answer at a low value is enough to pass.
    for (auto it = byValue.cbegin(); it != byValue.cend(); ++it)
        if (it.value().first >= target * it.value().second)
            return it.key();
    return byValue.isEmpty() ? 0.0 : byValue.lastKey();
}
} // namespace

void estimateMethodResults(Data &run)
{
    // Must run first: the branches below overwrite its threshold for constant stimuli and psi,
    // while the up-down methods keep what it set.
    estimateRunResults(run);
    if (run.records.isEmpty())
        return;
    const double guess = chanceRate(run.intervals);
    if (run.track.method == TrackMethod::ConstantStimuli) {
        // Fitted here without resampling, since only the threshold is needed and not its interval.
        const PsychometricFit fit =
            fitPsychometricOnce(run.records, run.track.targetPercent, guess);
        run.threshold =
            fit.ok() && std::isfinite(fit.threshold())
                ? fit.threshold()
                : constantFallback(run.records, targetProbability(run.track.targetPercent));
    } else if (run.track.method == TrackMethod::Psi) {
        const PsiEstimate p =
            psiEstimateOf(run.records, run.mainParameter, run.track.targetPercent, guess);
        run.threshold = std::pow(10.0, p.thresholdDb / 20.0);
    }
}
