#pragma once

#include "data.h"
#include "trackmethods.h"

#include <QString>
#include <QVector>

#include <memory>

// The run's method beside the weighted up-down track (which advanceTrack and
// moveDeviant drive as ever) applied to a run's Data: after each answer, and
// before a run's first trial, it puts the next trial's value into md[1], or
// fd[1] with cf[1], and for the transformed rule its reversals into
// reversalCount and reversalValues, so that runFinished, the journal and the
// results read them as the weighted track's. The method's state follows from
// the records alone (with the run's seed for constant stimuli's order): a
// resumed run, or an interleaved track swapped in, is replayed; the object
// keeps the last run's state so that the next answer costs one step.
class MethodTrack
{
public:
    MethodTrack();
    ~MethodTrack();

    // True for the methods this object drives (all but the weighted up-down).
    static bool drives(const Data &data);
    // The method's state after data.records, into data (the next value only
    // while the run goes on). seed: the run's (constant stimuli's order).
    void place(Data &data, quint32 seed);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The start value of the transformed rule: the first record's value, else
// the deviant's value now (md[1] or fd[1]).
double methodStartValue(const Data &data);

// Constant stimuli's values within what mainParameter allows (a depth up to
// 100 %, a frequency difference below the standard's carrier cf0); empty
// when they are, else a sentence for the "Warning" box. Other methods: empty.
QString constantValuesProblem(const TrackRule &rule, int mainParameter, double cf0);
