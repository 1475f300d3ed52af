/*
 * Runs the methods other than the weighted up-down by feeding a run's answers to a method object
 * and writing the value it chooses into the run's data. One call of place() rebuilds the kept
 * state if it no longer fits the run, feeds in the answers not yet taken, copies out the
 * transformed rule's reversals and sets the next deviant. An answer must be in the records before
 * that call; a repeated call without a new one feeds nothing twice.
 */
#include "methodtrack.h"

#include "intervallayout.h"
#include "trackrule.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <optional>

// At most one of the three optionals is filled, as rule.method decides. consumed holds the answers
// already fed to it, in the order of the run's records.
struct MethodTrack::State
{
    // What the state was built for; another run (or track) builds anew.
    TrackRule rule;
    int mainParameter = 1;
    double cf0 = 0.0;
    double guess = 0.5;
    int nReversals = 0;
    quint32 seed = 0;
    double start = 0.0;
    QVector<Record> consumed;

    std::optional<TransformedUpDown> transformed;
    std::optional<ConstantStimuli> constant;
    std::optional<PsiMethod> psi;

    bool builtFor(const Data &d, quint32 s) const
    {
        if (!(rule == d.track && mainParameter == d.mainParameter && cf0 == d.cf.value(0) &&
              guess == chanceRate(d.intervals) && nReversals == d.nReversals && seed == s &&
              consumed.size() <= d.records.size()))
            return false;
        // Only this rule steps from the start value; constant stimuli and psi are built without
        // it, so a changed deviant does not outdate them.
        if (rule.method == TrackMethod::TransformedUpDown && start != methodStartValue(d))
            return false;
        // With 5 consumed and 6 records, a match in the first 5 leaves one answer to feed; a
        // mismatch makes place() start over from the first record.
        for (int i = 0; i < consumed.size(); ++i)
            if (consumed[i].parameterValue != d.records[i].parameterValue ||
                consumed[i].correctness != d.records[i].correctness)
                return false;
        return true;
    }
};

// Defined here, where State is complete, because the unique_ptr has to be able to delete it.
MethodTrack::MethodTrack() = default;
MethodTrack::~MethodTrack() = default;

bool MethodTrack::drives(const Data &data)
{
    return data.track.method != TrackMethod::WeightedUpDown;
}

double methodStartValue(const Data &data)
{
    if (!data.records.isEmpty())
        return data.records.first().parameterValue;
    return data.mainParameter == 0 ? data.fd.value(1) : data.md.value(1);
}

namespace {
void setValue(Data &data, double value)
{
    if (data.mainParameter == 1) {
        data.md[1] = std::min(value, valueCap(1));
    } else if (data.mainParameter == 0) {
        data.fd[1] = std::min(value, valueCap(0));
        // The deviant's carrier lies below the standard's: 0.05 at 1000 Hz gives 950 Hz.
        data.cf[1] = (1 - data.fd[1]) * data.cf[0];
    }
}

double dbOf(double value)
{
    // Needs a value above 0, which place() checks first; 0.5 gives about -6.02 dB.
    return 20.0 * std::log10(value);
}
} // namespace

void MethodTrack::place(Data &data, quint32 seed)
{
    if (!drives(data))
        return;
    if (!m_state || !m_state->builtFor(data, seed)) {
        auto s = std::make_unique<State>();
        s->rule = data.track;
        s->mainParameter = data.mainParameter;
        s->cf0 = data.cf.value(0);
        s->guess = chanceRate(data.intervals);
        s->nReversals = data.nReversals;
        s->seed = seed;
        s->start = methodStartValue(data);
        switch (data.track.method) {
        case TrackMethod::TransformedUpDown:
            s->transformed.emplace(data.track, s->start, valueCap(data.mainParameter),
                                   data.nReversals);
            break;
        case TrackMethod::ConstantStimuli: {
            // The order from the run's seed alone: a resumed run finds it again.
            QRandomGenerator rng(seed);
            s->constant.emplace(
                constantValuesAsFractions(data.track.constantValues, data.mainParameter, s->cf0),
                data.track.presentations, rng);
            break;
        }
        case TrackMethod::Psi: {
            const double p = targetProbability(data.track.targetPercent);
            s->psi.emplace(psiGridFor(data.mainParameter, p), p, s->guess);
            break;
        }
        case TrackMethod::WeightedUpDown:
            break;
        }
        m_state = std::move(s);
    }
    State &s = *m_state;
    const int from = s.consumed.size();
    for (int i = from; i < data.records.size(); ++i) {
        const Record &r = data.records[i];
        if (s.transformed)
            s.transformed->answer(r.correctness);
        else if (s.constant)
            s.constant->answer(r.correctness);
        else if (s.psi && r.parameterValue > 0) {
            // Only the last answer's choice is wanted: the others update alone.
            if (i + 1 < data.records.size())
                s.psi->update(dbOf(r.parameterValue), r.correctness);
            else
                s.psi->answer(dbOf(r.parameterValue), r.correctness);
        }
        // Appended even where psi skipped a value of 0, so that consumed stays index for index
        // with data.records.
        s.consumed.append(r);
    }

    if (s.transformed) {
        const QVector<double> &rev = s.transformed->reversalValues();
        data.reversalCount = rev.size();
        data.reversalValues = rev;
        // Padded with zeros up to nReversals, so reversalCount, not the size, tells how many are
        // real: 3 reversals of 14 give 14 entries.
        data.reversalValues.resize(std::max(data.nReversals, int(rev.size())));
        if (!data.records.isEmpty()) {
            const double next = s.transformed->value(), last = data.records.last().parameterValue;
            data.stepDirection = next < last ? -1 : next > last ? +1 : 0;
        }
    }
    // A finished run keeps its last deviant, while the reversals above are already up to date.
    if (runFinished(data))
        return;
    if (s.transformed)
        setValue(data, s.transformed->value());
    else if (s.constant)
        setValue(data, s.constant->value());
    else if (s.psi)
        setValue(data, s.psi->value());
}

QString constantValuesProblem(const TrackRule &rule, int mainParameter, double cf0)
{
    if (rule.method != TrackMethod::ConstantStimuli)
        return QString();
    for (double v : rule.constantValues) {
        if (mainParameter == 1 && v > 100.0)
            return QStringLiteral("Values must each lie above 0 and at most 100 % depth.");
        // The negated comparison refuses the limit itself, and NaN too.
        if (mainParameter == 0 && !(v < cf0 * valueCap(0)))
            return QStringLiteral("Values must each lie above 0 Hz and below the standard's "
                                  "carrier frequency.");
    }
    return QString();
}
