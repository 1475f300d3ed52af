/*
 * Computes the amplitude spectra of the standard and the deviant with FFTW. spectrumLayout()
 * chooses one transform length for both and the number of bins to plot; computeSpectra() then
 * takes each stimulus through amplitudeSpectrum() and writes the durations, resolutions and
 * frequency axis. SpectrumTransform keeps a few plans with their buffers, found by length. The
 * pointer that transform() returns leads into such a buffer, so it must be read before the next
 * transform.
 */
#include "spectrum.h"

#include <QDebug>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

qint64 transformLength(int nSamples)
{
    if (nSamples < 2)
        return 1;
    // Rounds up to a power of two: 1000 samples give 1024.
    return qint64(std::pow(2.0, std::ceil(std::log(double(nSamples)) / 0.6931471805599453)));
}

qint64 smoothLength(qint64 n)
{
    if (n < 2)
        return 1;
    // Searches upwards for a length whose prime factors are 2, 3, 5 and 7 at most, which FFTW
    // handles fast. 121 becomes 125, shorter than the 128 of a power of two. The next power of two
    // qualifies, so the search ends.
    for (qint64 m = n;; ++m) {
        qint64 r = m;
        for (qint64 p : {2, 3, 5, 7})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

SpectrumLayout spectrumLayout(double fs, int nStd, int nDev, const QVector<double> &freqToPlot)
{
    SpectrumLayout l;
    l.n = smoothLength(std::max(nStd, nDev));
    if (!(fs > 0.0) || !std::isfinite(fs))
        return l;
    for (int i = 0; i < 2; ++i) {
        // Bins are fs / n apart: with n = 24000 at 48000 Hz they lie 2 Hz apart, and 4000 Hz gives
        // 2000 points. A missing frequency counts as 0 and plots none.
        const double bins = std::floor(freqToPlot.value(i) * double(l.n) / fs);
        l.points[i] = bins > 0.0 ? int(std::min<double>(bins, double(l.n / 2))) : 0;
    }
    return l;
}

SpectrumTransform::~SpectrumTransform()
{
    for (Plan &p : m_plans) {
        fftw_destroy_plan(static_cast<fftw_plan>(p.plan));
        fftw_free(p.in);
        fftw_free(p.out);
    }
}

SpectrumTransform::Plan *SpectrumTransform::planFor(qint64 n)
{
    for (size_t i = 0; i < m_plans.size(); ++i) {
        if (m_plans[i].n != n)
            continue;
        // Most recently used last, so the oldest goes first when one is dropped.
        std::rotate(m_plans.begin() + long(i), m_plans.begin() + long(i) + 1, m_plans.end());
        return &m_plans.back();
    }
    // FFTW takes the length as an int.
    if (n < 1 || n > std::numeric_limits<int>::max())
        return nullptr;
    Plan p;
    p.n = n;
    p.in = fftw_alloc_real(size_t(n));
    p.out = fftw_alloc_real(size_t(n));
    if (p.in && p.out)
        // Estimated, not measured: at 32768 points measuring costs about a
        // quarter second at start (and in every test that opens a window) to
        // save about 0.08 ms per transform, which the answer's budget does
        // not need.
        p.plan = fftw_plan_r2r_1d(int(n), p.in, p.out, FFTW_R2HC, FFTW_ESTIMATE);
    if (!p.plan) {
        qWarning() << "SpectrumTransform: no plan for length" << n;
        fftw_free(p.in);
        fftw_free(p.out);
        return nullptr;
    }
    // Room is made only after the new plan has succeeded, so a failure costs no kept plan.
    if (int(m_plans.size()) >= kKeptPlans) {
        Plan &old = m_plans.front();
        fftw_destroy_plan(static_cast<fftw_plan>(old.plan));
        fftw_free(old.in);
        fftw_free(old.out);
        m_plans.erase(m_plans.begin());
    }
    m_plans.push_back(p);
    // Points into the vector, so it holds only until the next planFor() reorders or changes it.
    return &m_plans.back();
}

const double *SpectrumTransform::transform(const QVector<double> &x, qint64 n)
{
    Plan *p = planFor(n);
    if (!p)
        return nullptr;
    const qint64 copied = std::min<qint64>(n, x.size());
    if (copied > 0)
        std::memcpy(p->in, x.constData(), size_t(copied) * sizeof(double));
    // The buffer still holds the previous stimulus; without the zeros its tail would enter a
    // shorter one's spectrum.
    std::fill(p->in + copied, p->in + n, 0.0);
    // The buffers are the ones the plan was made for, so their alignment
    // matches what the new-array execute call requires.
    fftw_execute_r2r(static_cast<fftw_plan>(p->plan), p->in, p->out);
    return p->out;
}

void amplitudeSpectrum(SpectrumTransform *t, const QVector<double> &samples, int nSamples, qint64 n,
                       QVector<double> *amp)
{
    if (!amp || n < 1)
        return;
    const int bins = int(std::min<qint64>(n / 2, amp->size()));
    double *a = amp->data();
    // A sine of peak A sums to A times half its samples in its bin, so this division gives back A.
    // The padding zeros add nothing, hence the stimulus length and not n.
    const int divisor = nSamples / 2;
    const double *f = (t && divisor > 0) ? t->transform(samples, n) : nullptr;
    if (!f) {
        // Fewer than two samples: no amplitude can be scaled, show silence.
        std::fill(a, a + bins, 0.0);
        return;
    }
    const double d = double(divisor);
    for (int k = 0; k < bins; ++k) {
        const double re = f[k];
        // FFTW stores the real parts upwards from 0 and the imaginary parts downwards from the
        // end: for n = 8, bin 3 uses f[3] and f[5]. Bin 0 has no imaginary part, and f[n] would
        // lie past the buffer.
        const double im = k == 0 ? 0.0 : f[n - k];
        a[k] = std::sqrt(re * re + im * im) / d;
    }
}

void computeSpectra(SpectrumTransform *t, double fs, const QVector<int> &nSamples,
                    const QVector<qint64> &nFFT, const QVector<double> &wavStd,
                    const QVector<double> &wavDev, const SpectraOutputs &out)
{
    const bool usableRate = fs > 0.0 && std::isfinite(fs);
    const QVector<double> *wav[2] = {&wavStd, &wavDev};
    QVector<double> *amp[2] = {out.ampSpectrumStd, out.ampSpectrumDev};
    for (int i = 0; i < 2; ++i) {
        const qint64 n = nFFT.value(i);
        amplitudeSpectrum(t, *wav[i], nSamples.value(i), n, amp[i]);

        const double duration = usableRate ? double(n) / fs : 0.0;
        const double resolution = duration > 0.0 ? 1.0 / duration : 0.0;
        // Only entries that exist are written; the vectors keep their sizes.
        if (out.fftDuration && out.fftDuration->size() > i)
            (*out.fftDuration)[i] = duration;
        if (out.freqResolution && out.freqResolution->size() > i)
            (*out.freqResolution)[i] = resolution;

        // One axis serves both spectra: the longer stimulus's bins win.
        const bool writeAxis = i == 0 || wavDev.size() > wavStd.size();
        if (writeAxis && out.freqAxis) {
            // Stays within the axis as sized by the caller, and a negative length gives no bins.
            const int bins =
                int(std::min<qint64>(std::max<qint64>(n / 2, 0), out.freqAxis->size()));
            double *axis = out.freqAxis->data();
            for (int k = 0; k < bins; ++k)
                axis[k] = resolution * k;
        }
    }
}
