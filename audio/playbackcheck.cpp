#include "playbackcheck.h"

#include <algorithm>
#include <cmath>

namespace {
// How far below the floor of the arrivals near a frame another block's may
// lie and still time it: more than the scatter of that near floor (0.5 ms
// seen on PipeWire), less than a stretch the source stood still (a missed
// cycle is a quantum, some ms).
constexpr double kFloorSlackNs = 1e6;
// How far a block's offset may have drifted from the one of the frame it
// times, per second between them: a sound card's clock runs some ppm off the
// monotonic one (a null sink's is the monotonic clock). More would lift the
// floor on a null sink by as much (10 ppm: 0.05 ms at 5 s).
constexpr double kDriftPpm = 2;
} // namespace

double recordedFrameNs(const Recording &r, qint64 frame, qint64 windowFrames)
{
    if (r.chunks.isEmpty() || r.rate <= 0)
        return 0;
    const auto offsetOf = [&](const RecordedChunk &c) {
        return double(c.arrivalNs) - double(c.endFrame) * 1e9 / r.rate;
    };
    double near = 1e300, all = 1e300;
    for (const RecordedChunk &c : r.chunks) {
        all = std::min(all, offsetOf(c));
        if (c.endFrame >= frame && c.endFrame <= frame + windowFrames)
            near = std::min(near, offsetOf(c));
    }
    if (near > 1e299)
        return all + double(frame) * 1e9 / r.rate;
    // Arrivals only lag the capture, and by a little only now and then: the
    // lowest offset (arrival less its frames' duration) over some seconds is
    // the capture's clock, each block's allowed to have drifted from it by
    // kDriftPpm of the time between (a card's clock against the monotonic
    // one). Blocks from before a stretch the source stood still lie lower
    // by that stretch, and are left out.
    const qint64 reach = qint64(kClockFitSeconds) * r.rate;
    const double driftNsPerFrame = kDriftPpm * 1e-6 * 1e9 / r.rate;
    double floor = near;
    for (const RecordedChunk &c : r.chunks) {
        const double o = offsetOf(c);
        const double apart = std::abs(double(c.endFrame - frame));
        if (apart <= reach && o >= near - kFloorSlackNs)
            floor = std::min(floor, o + apart * driftNsPerFrame);
    }
    return floor + double(frame) * 1e9 / r.rate;
}

namespace {
// Arrivals within half a second after a frame time it: enough blocks that
// the earliest is close to the capture, few enough that a stretch the source
// stood still a while before or after does not mix in.
double windowFrames(int rate)
{
    return rate / 2;
}
// Differences of the recording's time against its frames smaller than this
// are the arrivals' scatter, not frames the source missed: a block arrives
// up to a fragment late, and more so in the first second after a sink
// resumed (20 ms seen on PulseAudio on a run's first trial).
constexpr double kStepNs = MonitorRecorder::kFragmentMs * 1e6;

struct Matcher
{
    const QVector<float> &rec;
    const QVector<double> &built;
    int count;
    double tolerance; // per sample, against gain x built

    // The residual of the built samples [0, length) at recording index
    // `at`, relative to their energy, after the least-squares gain; 1 when
    // it does not fit.
    double misfit(qint64 at, int length, double *gain) const
    {
        if (at < 0 || at + length > rec.size() || length <= 0)
            return 1;
        double rt = 0, rr = 0, tt = 0;
        for (int i = 0; i < length; ++i) {
            const double r = rec[int(at + i)], t = built[i];
            rt += r * t;
            rr += r * r;
            tt += t * t;
        }
        if (rt <= 0 || rr <= 0 || tt <= 0)
            return 1;
        if (gain)
            *gain = rt / tt;
        return 1 - rt * rt / (rr * tt);
    }

    // The recording index in [from, to] where the interval's first
    // `length` samples fit best, or -1 when none fits within `limit`.
    qint64 best(qint64 from, qint64 to, int length, double limit, double *gain) const
    {
        qint64 at = -1;
        double fit = limit;
        for (qint64 q = std::max<qint64>(0, from); q <= to; ++q) {
            const double m = misfit(q, length, nullptr);
            if (m < fit)
                fit = m, at = q;
        }
        if (at >= 0)
            misfit(at, length, gain);
        return at;
    }

    bool same(qint64 q, int j, double gain) const
    {
        return q >= 0 && q < rec.size() && j >= 0 && j < count &&
               std::abs(double(rec[int(q)]) - gain * built[j]) <= tolerance;
    }
};

double rms(const double *v, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    return n > 0 ? std::sqrt(s / n) : 0;
}

// The trial's worst onset error and its latencies' mean and spread, from its
// intervals found.
void summariseOnsets(TrialCheck &check)
{
    double latencySum = 0, latencyMin = 1e300, latencyMax = -1e300;
    int found = 0;
    check.worstOnsetErrorMs = 0;
    for (const IntervalCheck &c : check.intervals) {
        if (!c.found)
            continue;
        ++found;
        latencySum += c.latencyMs;
        latencyMin = std::min(latencyMin, c.latencyMs);
        latencyMax = std::max(latencyMax, c.latencyMs);
        if (std::abs(c.onsetErrorMs) > std::abs(check.worstOnsetErrorMs))
            check.worstOnsetErrorMs = c.onsetErrorMs;
    }
    if (found > 0) {
        check.latencyMeanMs = latencySum / found;
        check.latencySpreadMs = latencyMax - latencyMin;
    }
}
} // namespace

TrialCheck checkTrial(const BuiltTrial &built, const Recording &r, CheckSource source)
{
    TrialCheck check;
    const int rate = built.rate;
    const int n = built.intervals.size();
    if (rate <= 0 || r.rate != rate || n == 0 || r.samples.isEmpty() || r.chunks.isEmpty()) {
        check.problem = "nothing was recorded";
        return check;
    }
    const bool input = source == CheckSource::Input;
    const double levelLimit = input ? kInputLevelDb : kMonitorLevelDb;
    const qint64 window = qint64(windowFrames(rate));
    const qint64 firstOnset = built.intervals[0].onsetFrame;
    const auto offsetNs = [&](qint64 frame) {
        return recordedFrameNs(r, frame, window) - double(frame) * 1e9 / rate;
    };

    QVector<double> offsets(n, 0.0);
    qint64 expected = -1;   // the recording's index where the next interval should start
    qint64 previousEnd = 0; // the recording's index after the last interval found
    for (int k = 0; k < n; ++k) {
        const TrialInterval &iv = built.intervals[k];
        const int count = std::clamp(iv.count, 0, iv.samples.size());
        IntervalCheck c;
        double peak = 0;
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(iv.samples[i]));
        Matcher m{r.samples, iv.samples, count, 0};
        const int length = std::min(count, 512);
        const double limit = input ? 0.1 : 0.01;
        const double dueNs =
            double(built.firstDueNs) + double(iv.onsetFrame - firstOnset) * 1e9 / rate;
        double gain = 1;
        qint64 at = -1;
        if (expected >= 0)
            at = m.best(expected - 1024, expected + 1024, length, limit, &gain);
        // Its beginning lost (a dropout as it began): a later stretch of it
        // near where that stretch should be; the samples that were not
        // played are counted below.
        for (int off = 256; at < 0 && expected >= 0 && off + length <= count; off += 256) {
            const QVector<double> rest = iv.samples.mid(off);
            const Matcher later{r.samples, rest, count - off, 0};
            const qint64 p =
                later.best(expected + off - 1024, expected + off + 1024, length, limit, &gain);
            if (p >= off)
                at = p - off;
        }
        if (at < 0 && count > 0 && peak > 0) {
            // Where it was due (or played), anywhere from 0.3 s before to 1 s after:
            // first where the recording rises to a quarter of its peak as
            // the interval does to a quarter of its own, then to the sample.
            const double playedNs = built.playedFirstNs > 0
                                        ? dueNs + double(built.playedFirstNs - built.firstDueNs)
                                        : dueNs;
            const qint64 due =
                expected >= 0
                    ? expected
                    : qint64(std::llround((playedNs - offsetNs(r.firstFrame)) * rate / 1e9)) -
                          r.firstFrame;
            // Not back into the trial before: at a short T its last interval
            // ended little more than an inter-onset interval before this one.
            const qint64 ioi = n > 1 ? built.intervals[1].onsetFrame - firstOnset : 0;
            const qint64 before = k == 0 && ioi > 0 ? std::min(qint64(rate) * 3 / 10, ioi / 2)
                                                    : qint64(rate) * 3 / 10;
            const qint64 from = std::max<qint64>(previousEnd, due - before);
            const qint64 to = std::min<qint64>(r.samples.size() - 1, due + rate);
            float peakRec = 0;
            for (qint64 q = from; q <= to; ++q)
                peakRec = std::max(peakRec, std::abs(r.samples[int(q)]));
            int rise = 0;
            while (rise < count && std::abs(iv.samples[rise]) < 0.25 * peak)
                ++rise;
            qint64 q = from;
            while (q <= to && std::abs(r.samples[int(q)]) < 0.25 * peakRec)
                ++q;
            if (peakRec > 0 && q <= to)
                at = m.best(q - rise - 1024, q - rise + 1024, length, limit, &gain);
            if (at < 0 && k == 0 && due - before < 0) {
                // A recording (re)started after the trial began: not a
                // claim about the sound.
                check.problem = "the recording begins after interval 1 was due";
                return check;
            }
            if (at < 0 && to < due + rate) {
                check.problem = QString("the recording ends before interval %1").arg(k + 1);
                return check;
            }
        }
        if (at < 0) {
            check.intervals.append(c);
            if (check.problem.isEmpty())
                check.problem = QString("interval %1 not found").arg(k + 1);
            expected = -1;
            continue;
        }
        if (at + count > r.samples.size()) {
            check.problem = QString("the recording ends inside interval %1").arg(k + 1);
            return check;
        }
        c.found = true;
        // The level as played: the middle ratio of the louder samples, which
        // a gap or a few clipped samples leave as it is.
        QVector<double> ratios;
        for (int i = 0; i < count; ++i)
            if (std::abs(iv.samples[i]) > 0.5 * peak)
                ratios.append(double(r.samples[int(at + i)]) / iv.samples[i]);
        if (!ratios.isEmpty()) {
            std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
            gain = ratios[ratios.size() / 2];
        }
        m.tolerance = input ? 0.05 * peak * std::abs(gain) : 1e-7 + 1e-5 * peak * std::abs(gain);

        // Sample for sample; where they part, the built samples that follow
        // are looked for near there (nearest first, so that a periodic sound
        // is not matched a period away), and what lay between is counted.
        qint64 s = 0; // recording index of built sample j is at + j + s
        int events = 0;
        for (int j = 0; j < count;) {
            if (m.same(at + j + s, j, gain)) {
                ++j;
                continue;
            }
            if (++events > 16 || at + j + s >= r.samples.size()) {
                c.missingSamples += count - j;
                break;
            }
            qint64 z = 0;
            const qint64 q0 = at + j + s;
            while (q0 + z < r.samples.size() && z < rate &&
                   std::abs(r.samples[int(q0 + z)]) <= m.tolerance)
                ++z;
            const int span = rate / 10;
            int found = -1;
            for (int d = 0; d <= span && found < 0; ++d) {
                for (int sign : {1, -1}) {
                    const qint64 cand = j + z + sign * d;
                    if (cand < j - span || cand >= count || (d == 0 && sign < 0))
                        continue;
                    const int len = int(std::min<qint64>(256, count - cand));
                    bool ok = cand >= 0;
                    for (int i = 0; ok && i < len; ++i)
                        ok = m.same(q0 + z + i, int(cand + i), gain);
                    if (ok) {
                        found = int(cand);
                        break;
                    }
                }
            }
            if (found < 0) {
                c.missingSamples += count - j;
                break;
            }
            const qint64 moved = z - (found - j);
            if (found >= j)
                c.missingSamples += found - j;
            else
                c.addedSamples += j - found;
            if (moved > 0 && found >= j)
                c.addedSamples += int(moved);
            s += moved;
            j = found;
        }
        // A stretch the source stood still (the sink suspended) leaves no
        // trace in the samples, only in their times.
        const qint64 onset = r.firstFrame + at;
        offsets[k] = offsetNs(onset);
        const double stepNs = offsetNs(onset + count + s) - offsets[k];
        if (std::abs(stepNs) > kStepNs) {
            const int frames = int(std::llround(std::abs(stepNs) * rate / 1e9));
            (stepNs > 0 ? c.addedSamples : c.missingSamples) += frames;
        }

        c.frame = onset;
        c.onsetNs = offsets[k] + double(onset) * 1e9 / rate;
        c.onsetErrorMs = (c.onsetNs - dueNs) / 1e6;
        c.latencyMs = built.playedFirstNs > 0
                          ? c.onsetErrorMs - double(built.playedFirstNs - built.firstDueNs) / 1e6
                          : c.onsetErrorMs;
        if (k > 0 && check.intervals[k - 1].found) {
            const IntervalCheck &p = check.intervals[k - 1];
            const double between = offsets[k] - offsets[k - 1];
            const qint64 heard =
                onset - p.frame +
                (std::abs(between) > kStepNs ? qint64(std::llround(between * rate / 1e9)) : 0);
            c.ioiErrorSamples = int(heard - (iv.onsetFrame - built.intervals[k - 1].onsetFrame));
        }
        const qint64 endAt =
            std::min<qint64>(r.samples.size(), at + count + std::max<qint64>(0, s));
        QVector<double> heard;
        for (qint64 q = at; q < endAt; ++q) {
            heard.append(r.samples[int(q)]);
            c.clippedSamples += std::abs(r.samples[int(q)]) >= 1.0f;
        }
        const double builtRms = rms(iv.samples.constData(), count);
        const double heardRms = rms(heard.constData(), heard.size());
        c.levelDb = builtRms > 0 && heardRms > 0 ? 20 * std::log10(heardRms / builtRms) : -200;
        previousEnd = endAt;
        expected =
            k + 1 < n ? at + count + s + (built.intervals[k + 1].onsetFrame - iv.onsetFrame - count)
                      : -1;
        check.intervals.append(c);
    }

    check.checked = true;
    summariseOnsets(check);
    for (int k = 0; k < n; ++k) {
        const IntervalCheck &c = check.intervals[k];
        if (!c.found)
            continue;
        if (std::abs(c.ioiErrorSamples) > std::abs(check.worstIoiErrorSamples))
            check.worstIoiErrorSamples = c.ioiErrorSamples;
        if (std::abs(c.levelDb) > std::abs(check.worstLevelDb))
            check.worstLevelDb = c.levelDb;
        QString p;
        if (c.clippedSamples > 0)
            p = QString("%1 samples at full scale in interval %2").arg(c.clippedSamples).arg(k + 1);
        else if (c.missingSamples > 0)
            p = QString("%1 samples missing in interval %2").arg(c.missingSamples).arg(k + 1);
        else if (c.addedSamples > 0)
            p = QString("%1 samples added in interval %2").arg(c.addedSamples).arg(k + 1);
        else if (std::abs(c.levelDb) > levelLimit)
            p = QString("interval %1 %2 dB from its built level")
                    .arg(k + 1)
                    .arg(c.levelDb, 0, 'f', 2);
        else if (std::abs(c.ioiErrorSamples) > 1)
            p = QString("onset %1 %2 samples off the period").arg(k + 1).arg(c.ioiErrorSamples);
        if (check.problem.isEmpty())
            check.problem = p;
    }
    if (input && check.problem.isEmpty() && check.latencySpreadMs > kInputSpreadMs)
        check.problem = QString("latency spread %1 ms").arg(check.latencySpreadMs, 0, 'f', 2);
    check.playedAsBuilt = check.problem.isEmpty();
    return check;
}

void retimeOnsets(TrialCheck &check, const Recording &r)
{
    if (!check.checked || r.chunks.isEmpty() || r.rate <= 0)
        return;
    const qint64 window = qint64(windowFrames(r.rate));
    for (IntervalCheck &c : check.intervals) {
        if (!c.found)
            continue;
        // More blocks can only lower the floor. A later time, or one lower
        // by more than the arrivals' scatter, is a recording of another
        // stretch, not of this onset.
        const double shiftNs = recordedFrameNs(r, c.frame, window) - c.onsetNs;
        if (shiftNs >= 0 || shiftNs < -kFloorSlackNs)
            continue;
        c.onsetNs += shiftNs;
        c.onsetErrorMs += shiftNs / 1e6;
        c.latencyMs += shiftNs / 1e6;
    }
    summariseOnsets(check);
}
