#pragma once

#include <QVector>
#include <QtGlobal>

#include <vector>

// Transform length for a stimulus of nSamples samples: the smallest power of
// two not below it (2^ceil(ln n / ln 2)), and 1 for fewer than two samples.
qint64 transformLength(int nSamples);

// How the spectra of a standard of nStd and a deviant of nDev samples, built at
// fs Hz, are laid out, derived anew for every build so that the chart follows
// the stimuli as built. One transform length n serves both, so that one
// frequency axis of fs / n Hz per bin holds both spectra (the shorter
// stimulus is padded with zeros): the longer stimulus's sample count when it
// has no prime factor above 7 (as with whole milliseconds at the usual rates),
// so that a component of a whole number of cycles lies on a bin with its
// amplitude; otherwise the next such length above it (smoothLength), as a
// length with a large prime factor takes FFTW up to ten times longer.
// points[i] is the number of bins below freqToPlot[i] Hz, at most n / 2. n is
// 1 for fewer than two samples; no points for a sampling rate that is not
// positive and finite.
struct SpectrumLayout
{
    qint64 n = 1;
    int points[2] = {0, 0};
};
SpectrumLayout spectrumLayout(double fs, int nStd, int nDev, const QVector<double> &freqToPlot);

// The smallest length not below n whose prime factors are all 2, 3, 5 or 7;
// 1 for n below 2.
qint64 smoothLength(qint64 n);

// Forward real DFT X[k] = sum_j x[j] e^(-2 pi i jk / N), unscaled, on FFTW's
// real-to-halfcomplex transform. One plan and one pair of aligned buffers per
// length are made on first use of that length and kept, since the spectra are
// recomputed after every answer. Not copyable; GUI thread only (FFTW's
// planner is not thread-safe).
class SpectrumTransform
{
public:
    SpectrumTransform() = default;
    ~SpectrumTransform();
    SpectrumTransform(const SpectrumTransform &) = delete;
    SpectrumTransform &operator=(const SpectrumTransform &) = delete;

    // Transforms the first n samples of x, zero-padded when x is shorter.
    // Returns n halfcomplex values, valid until the next call with the same n:
    // Re X[k] at k (0 <= k <= n/2), Im X[k] at n - k (0 < k < n/2). Null for
    // n < 1 or when FFTW cannot make a plan.
    const double *transform(const QVector<double> &x, qint64 n);

    // Lengths planned and kept (at most kKeptPlans, the most recently used).
    int planCount() const { return int(m_plans.size()); }
    // A plan and its buffers are kept per length; a long stimulus's take tens
    // of megabytes, so only the lengths of the last few layouts stay.
    static constexpr int kKeptPlans = 4;

private:
    struct Plan
    {
        qint64 n = 0;
        double *in = nullptr;
        double *out = nullptr;
        void *plan = nullptr; // fftw_plan
    };
    Plan *planFor(qint64 n);

    std::vector<Plan> m_plans;
};

// One-sided amplitude spectrum of samples on an n-point transform (zero
// padding, no window): amp[k] = |X[k]| / floor(nSamples / 2) for k = 0 ...
// n/2 - 1, written into the first min(n/2, amp->size()) entries; the others
// keep their values. The divisor is half the stimulus's real sample count, so
// padding does not lower the amplitudes. Fewer than two samples (divisor 0)
// give zeros.
void amplitudeSpectrum(SpectrumTransform *t, const QVector<double> &samples, int nSamples, qint64 n,
                       QVector<double> *amp);

// Both spectra as the main window shows them, standard pass first. For each
// stimulus i: fftDuration[i] = nFFT[i] / fs s, freqResolution[i] = 1 /
// fftDuration[i] Hz. freqAxis[k] = freqResolution[0] * k from the standard;
// the deviant's pass rewrites it only when wavDev holds more samples than
// wavStd. All output vectors keep their sizes (set at start-up); a sampling
// rate that is not positive and finite gives a zero resolution.
struct SpectraOutputs
{
    QVector<double> *fftDuration = nullptr;    // 2 entries, s
    QVector<double> *freqResolution = nullptr; // 2 entries, Hz per bin
    QVector<double> *freqAxis = nullptr;       // Hz
    QVector<double> *ampSpectrumStd = nullptr; // linear
    QVector<double> *ampSpectrumDev = nullptr; // linear
};
void computeSpectra(SpectrumTransform *t, double fs, const QVector<int> &nSamples,
                    const QVector<qint64> &nFFT, const QVector<double> &wavStd,
                    const QVector<double> &wavDev, const SpectraOutputs &out);
