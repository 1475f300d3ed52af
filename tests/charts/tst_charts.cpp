/*
 * Checks the numbers behind the charts: transform lengths, amplitude spectra, point lists, axis
 * ranges, ticks and labels, with nothing drawn. Where a test has a _data method, its rows hold
 * inputs and expected results, and the test fetches them by column name, so names and types must
 * agree on both sides. Several spectrum tests fill their output vectors with a marker such as -1
 * or 7 first, so that entries left unwritten can be told from computed ones. A SpectrumTransform
 * is created inside the test function, so no plan carries over from one row to the next.
 */
#include "chartdata.h"
#include "spectrum.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <limits>

// Test columns travel through Qt's metatype system, which needs this type known. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(QVector<double>)

namespace {
// Samples of a sine at i / fs seconds. It holds whole cycles in n samples when freq is a multiple
// of fs / n, which is what keeps its energy in one bin.
QVector<double> tone(int n, double fs, double freq, double amplitude, double phase = 0.0)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2 * M_PI * freq * i / fs + phase);
    return v;
}

// Largest |amp[k]| over the bins other than `except`.
double largestOther(const QVector<double> &amp, int bins, int except)
{
    // Starting from 0 gives 0 when there is no other bin. The absolute value matters for vectors
    // prefilled with -1: a bin that was never written counts as 1 and fails a small tolerance.
    double m = 0.0;
    for (int k = 0; k < bins; ++k)
        if (k != except)
            m = std::max(m, std::abs(amp[k]));
    return m;
}

// Fifteen significant digits, so that a miss close to the 1e-9 or 1e-12 tolerances is visible in a
// failure message; the default of six would print 1.000000002 as 1.
QString fmt(double v)
{
    return QString::number(v, 'g', 15);
}
} // namespace

// QtTest runs the private slots in declaration order. A slot named like a test with _data added is
// not a test itself: it runs first and supplies that test's rows.
class TestCharts : public QObject
{
    Q_OBJECT
private slots:
    void trialAxisLabels_data();
    void trialAxisLabels();
    void transformLengths_data();
    void transformLengths();
    void layout_data();
    void layout();
    void halfcomplexMatchesDft_data();
    void halfcomplexMatchesDft();
    void toneOnBin_data();
    void toneOnBin();
    void constantAtZeroHz_data();
    void constantAtZeroHz();
    void tooFewSamplesGiveZeros_data();
    void tooFewSamplesGiveZeros();
    void spectraAxisAndResolution_data();
    void spectraAxisAndResolution();

    void points_data();
    void points();
    void ranges_data();
    void ranges();
    void timeAxisEnd_data();
    void timeAxisEnd();
    void trendRange_data();
    void trendRange();
    void trendLabels();
    void logAxisTicks_data();
    void logAxisTicks();
    void logTickLabels();
};

void TestCharts::transformLengths_data()
{
    QTest::addColumn<int>("nSamples");
    QTest::addColumn<qint64>("n");
    QTest::newRow("defaults 24000") << 24000 << qint64(32768);
    // An exact power of two is kept, while one sample more doubles the length; the next row pins
    // that step.
    QTest::newRow("power of two") << 32768 << qint64(32768);
    QTest::newRow("one above") << 32769 << qint64(65536);
    QTest::newRow("one sample") << 1 << qint64(1);
    // Zero samples still give length 1, so a caller never receives an empty transform.
    QTest::newRow("none") << 0 << qint64(1);
}

void TestCharts::transformLengths()
{
    QFETCH(int, nSamples);
    QFETCH(qint64, n);
    QCOMPARE(transformLength(nSamples), n);
}

void TestCharts::layout_data()
{
    QTest::addColumn<double>("fs");
    QTest::addColumn<int>("nStd");
    QTest::addColumn<int>("nDev");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<int>("points");
    // The bin width is 40000 / 24000 = 1.6667 Hz, so 2000 Hz is reached after 2000 * 24000 / 40000
    // = 1200 points. Unlike transformLength, the layout keeps 24000, as it has no prime factor
    // above 7.
    QTest::newRow("defaults: 24000, 1.6667 Hz bins")
        << 40000.0 << 24000 << 24000 << qint64(24000) << 1200;
    QTest::newRow("longer deviant sets the length")
        << 40000.0 << 12000 << 60000 << qint64(60000) << 3000;
    QTest::newRow("44100 Hz, 600 ms") << 44100.0 << 26460 << 26460 << qint64(26460) << 1200;
    QTest::newRow("8000 Hz, 1 ms: bins beyond 2000 Hz cut at n/2")
        << 8000.0 << 8 << 8 << qint64(8) << 2;
    // 1919998 = 2 x 643 x 1493 (10 s less 2 samples at 192000 Hz).
    QTest::newRow("large prime factor: next smooth length")
        << 192000.0 << 1919998 << 1919998 << smoothLength(1919998) << -1;
    QTest::newRow("one sample") << 40000.0 << 1 << 1 << qint64(1) << 0;
    // With a rate of 0 there is no bin width to divide by: the length is still chosen, but no
    // points are to be drawn.
    QTest::newRow("no rate") << 0.0 << 24000 << 24000 << qint64(24000) << 0;
}

void TestCharts::layout()
{
    QFETCH(double, fs);
    QFETCH(int, nStd);
    QFETCH(int, nDev);
    QFETCH(qint64, n);
    QFETCH(int, points);
    // Both curves get the same 2000 Hz limit, which is why one expected count serves points[0] and
    // points[1].
    const SpectrumLayout l = spectrumLayout(fs, nStd, nDev, {2000.0, 2000.0});
    QCOMPARE(l.n, n);
    // Truncation matches the fixed rows: one sample at 40000 Hz gives 2000 * 1 / 40000 = 0.05,
    // hence 0 points.
    if (points < 0)
        points = int(2000.0 * double(n) / fs);
    QCOMPARE(l.points[0], points);
    QCOMPARE(l.points[1], points);
    // Divides out every factor 2, 3, 5 and 7; a remainder of 1 proves that no larger prime is
    // left. For 26460 = 4 * 27 * 5 * 49 the loop ends at 1.
    qint64 r = l.n;
    for (qint64 p : {2, 3, 5, 7})
        while (r % p == 0)
            r /= p;
    QCOMPARE(r, qint64(1));
    // The transform must hold the longer of the two stimuli whole, or samples would be cut off.
    QVERIFY(l.n >= std::max(nStd, nDev));
}

void TestCharts::halfcomplexMatchesDft_data()
{
    QTest::addColumn<QVector<qint64>>("lengths"); // transformed in this order, one object
    QTest::newRow("one length, reused") << QVector<qint64>{8, 8, 8};
    // Returning to 16 after other lengths shows that a kept plan still works once others exist.
    // The seven calls use four distinct lengths, so four plans are expected. Lengths 1 and 2 are
    // the edge cases, having no bin with an imaginary part.
    QTest::newRow("lengths interleaved") << QVector<qint64>{16, 2, 16, 1, 2, 64, 16};
}

void TestCharts::halfcomplexMatchesDft()
{
    QFETCH(QVector<qint64>, lengths);
    SpectrumTransform t;
    QSet<qint64> distinct;
    for (int call = 0; call < lengths.size(); ++call) {
        const qint64 n = lengths[call];
        distinct.insert(n);
        // New content on every call, shorter than n so padding is exercised.
        QVector<double> x(int(std::max<qint64>(1, n - 3)));
        // The call number shifts both phase and offset, so a result or padding left over from an
        // earlier call of the same length would not match this call's DFT.
        for (int j = 0; j < x.size(); ++j)
            x[j] = std::sin(0.7 * j + call) + 0.1 * call;
        const double *f = t.transform(x, n);
        QVERIFY(f);
        // The output is compared with a directly summed DFT. Summing just the samples present
        // equals zero padding, since the missing terms would add nothing.
        for (qint64 k = 0; k <= n / 2; ++k) {
            std::complex<double> X = 0;
            for (int j = 0; j < x.size() && j < n; ++j)
                X += x[j] * std::polar(1.0, -2 * M_PI * double(j * k) / double(n));
            // Halfcomplex order keeps real parts at f[0] to f[n / 2] and imaginary parts backwards
            // from the end. For n = 8, bins 1, 2 and 3 have theirs at f[7], f[6] and f[5]. Bin 0
            // and bin n / 2 are purely real for real input and have no slot, so reading f[n - k]
            // there would be out of range or return the real part.
            const double im = (k == 0 || 2 * k == n) ? 0.0 : f[n - k];
            QVERIFY2(std::abs(f[k] - X.real()) < 1e-9 && std::abs(im - X.imag()) < 1e-9,
                     qPrintable(QString("call %1, n %2, bin %3: (%4, %5), DFT (%6, %7), tol 1e-9")
                                    .arg(call)
                                    .arg(n)
                                    .arg(k)
                                    .arg(fmt(f[k]), fmt(im), fmt(X.real()), fmt(X.imag()))));
        }
    }
    QCOMPARE(t.planCount(), distinct.size()); // one plan per length, kept
}

void TestCharts::toneOnBin_data()
{
    QTest::addColumn<double>("fs");
    QTest::addColumn<int>("nSamples");
    QTest::addColumn<int>("bin");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("leakTol"); // largest other bin allowed
    // A tone exactly on a bin sums to amplitude * n / 2, and dividing by half the sample count
    // gives back the amplitude: 16384 / 16384 = 1. In the cut row further down the sum is still
    // 16384 but the divisor is 20000, hence 0.8192.
    QTest::newRow("1 Hz bins, 1000 Hz, a 1") << 32768.0 << 32768 << 1000 << 1.0 << 1.0 << 1e-9;
    QTest::newRow("1 Hz bins, 1000 Hz, a 0.25") << 32768.0 << 32768 << 1000 << 0.25 << 0.25 << 1e-9;
    // 40000 samples cut to the 32768-point transform, divisor 20000.
    QTest::newRow("longer stimulus cut") << 40000.0 << 40000 << 819 << 1.0 << 0.8192 << 1e-9;
}

void TestCharts::toneOnBin()
{
    QFETCH(double, fs);
    QFETCH(int, nSamples);
    QFETCH(int, bin);
    QFETCH(double, amplitude);
    QFETCH(double, expected);
    QFETCH(double, leakTol);
    const qint64 n = 32768;
    SpectrumTransform t;
    // Bins 0 to n / 2 - 1 are stored; the one at n / 2 is left out. The -1 marks bins that were
    // not written.
    QVector<double> amp(int(n / 2), -1.0);
    // The frequency bin * fs / n fits exactly `bin` cycles into the n samples used, even when the
    // stimulus is longer. The phase of 0.3 gives the bin both a real and an imaginary part, so the
    // magnitude needs both.
    amplitudeSpectrum(&t, tone(nSamples, fs, bin * fs / n, amplitude, 0.3), nSamples, n, &amp);
    QVERIFY2(std::abs(amp[bin] - expected) < 1e-9,
             qPrintable(QString("bin %1: %2, expected %3 (tol 1e-9)")
                            .arg(bin)
                            .arg(fmt(amp[bin]))
                            .arg(expected)));
    const double other = largestOther(amp, amp.size(), bin);
    QVERIFY2(other < leakTol,
             qPrintable(QString("another bin at %1 (tol %2)").arg(fmt(other)).arg(leakTol)));
}

void TestCharts::constantAtZeroHz_data()
{
    QTest::addColumn<double>("c");
    QTest::addColumn<int>("nSamples");
    QTest::addColumn<qint64>("n");
    // Padding must not lower the value at 0 Hz: the sum is 24000 * 0.5 = 12000, and divided by
    // half the sample count, 12000, it gives 1, whatever the transform length.
    QTest::newRow("defaults: 24000 in 32768, c 0.5") << 0.5 << 24000 << qint64(32768);
    QTest::newRow("n equals N, c -0.3") << -0.3 << 16 << qint64(16);
    QTest::newRow("heavily padded, c 2") << 2.0 << 10 << qint64(1024);
}

void TestCharts::constantAtZeroHz()
{
    QFETCH(double, c);
    QFETCH(int, nSamples);
    QFETCH(qint64, n);
    SpectrumTransform t;
    QVector<double> amp(int(n / 2), 0.0);
    amplitudeSpectrum(&t, QVector<double>(nSamples, c), nSamples, n, &amp);
    // A constant shows at 0 Hz as twice its size, because the factor 2 meant for tones applies
    // here too. The sign is lost: -0.3 gives 0.6.
    QVERIFY2(std::abs(amp[0] - 2 * std::abs(c)) < 1e-12,
             qPrintable(QString("0 Hz: %1, expected %2").arg(fmt(amp[0])).arg(2 * std::abs(c))));
    // Only an unpadded constant is confined to bin 0. Padding turns it into a rectangular pulse,
    // which spreads into the other bins, so they are checked just when the lengths are equal.
    if (nSamples == n) {
        const double other = largestOther(amp, amp.size(), 0);
        QVERIFY2(other < 1e-12, qPrintable(QString("other bin %1 (tol 1e-12)").arg(fmt(other))));
    }
}

void TestCharts::tooFewSamplesGiveZeros_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<qint64>("n");
    // Length 1 has n / 2 = 0 bins, so nothing at all may be written and all 16384 markers must
    // survive.
    QTest::newRow("one sample") << QVector<double>{0.8} << qint64(1);
    QTest::newRow("one sample, start-up length") << QVector<double>{0.8} << qint64(32768);
    QTest::newRow("no samples") << QVector<double>{} << qint64(32768);
}

void TestCharts::tooFewSamplesGiveZeros()
{
    QFETCH(QVector<double>, samples);
    QFETCH(qint64, n);
    SpectrumTransform t;
    // The 7.0 tells a bin set to zero from one left alone; a prefill of 0 could not.
    QVector<double> amp(16384, 7.0);
    amplitudeSpectrum(&t, samples, samples.size(), n, &amp);
    const int written = int(std::min<qint64>(n / 2, amp.size()));
    for (int k = 0; k < amp.size(); ++k)
        QVERIFY2(amp[k] == (k < written ? 0.0 : 7.0),
                 qPrintable(QString("bin %1: %2").arg(k).arg(amp[k])));
}

void TestCharts::spectraAxisAndResolution_data()
{
    QTest::addColumn<double>("fs");
    QTest::addColumn<QVector<int>>("nSamples");
    QTest::addColumn<QVector<qint64>>("nFFT");
    QTest::addColumn<double>("axisStep"); // freqAxis[k] = axisStep * k
    QTest::addColumn<int>("axisBins");    // entries of freqAxis written
    QTest::newRow("defaults") << 40000.0 << QVector<int>{24000, 24000}
                              << QVector<qint64>{32768, 32768} << 1.220703125 << 16384;
    QTest::newRow("48000 Hz, start-up length kept")
        << 48000.0 << QVector<int>{28800, 28800} << QVector<qint64>{32768, 32768} << 1.46484375
        << 16384;
    QTest::newRow("longer deviant: its bins")
        << 40000.0 << QVector<int>{12000, 24000} << QVector<qint64>{16384, 32768} << 1.220703125
        << 16384;
    QTest::newRow("longer standard: its bins")
        << 40000.0 << QVector<int>{24000, 12000} << QVector<qint64>{32768, 16384} << 1.220703125
        << 16384;
    // The axis follows the stimulus with more samples, and a tie goes to the standard. Here that
    // picks the 8192-point transform, though the deviant's is longer: steps of 40000 / 8192 =
    // 4.8828125 Hz over 4096 entries, with the rest of the axis untouched.
    QTest::newRow("equal counts, shorter deviant transform")
        << 40000.0 << QVector<int>{8000, 8000} << QVector<qint64>{8192, 32768} << 4.8828125 << 4096;
    // Without a usable rate the axis is still written, as zeros, and both durations and
    // resolutions are 0.
    QTest::newRow("unusable rate")
        << 0.0 << QVector<int>{0, 0} << QVector<qint64>{32768, 32768} << 0.0 << 16384;
}

void TestCharts::spectraAxisAndResolution()
{
    QFETCH(double, fs);
    QFETCH(QVector<int>, nSamples);
    QFETCH(QVector<qint64>, nFFT);
    QFETCH(double, axisStep);
    QFETCH(int, axisBins);
    // The shared vectors are sized for the longer transform, so the shorter one fills only the
    // first part of its own vector.
    const int half = int(std::max(nFFT[0], nFFT[1]) / 2);
    QVector<double> fftDuration{0, 0}, freqResolution{0, 0};
    QVector<double> freqAxis(half, -1.0), ampStd(half, -1.0), ampDev(half, -1.0);
    SpectrumTransform t;
    const QVector<double> wavStd(nSamples[0], 0.25), wavDev(nSamples[1], -0.5);
    computeSpectra(&t, fs, nSamples, nFFT, wavStd, wavDev,
                   {&fftDuration, &freqResolution, &freqAxis, &ampStd, &ampDev});
    for (int i = 0; i < 2; ++i) {
        // Duration covers the padded transform, not the stimulus: 32768 / 40000 = 0.8192 s, whose
        // inverse is the bin width of 1.2207 Hz. A duration of 0 must give resolution 0 instead of
        // a division by zero.
        const double duration = fs > 0 ? nFFT[i] / fs : 0.0;
        QCOMPARE(fftDuration[i], duration);
        QCOMPARE(freqResolution[i], duration > 0 ? 1.0 / duration : 0.0);
    }
    QCOMPARE(freqAxis.size(), half);
    for (int k = 0; k < half; ++k) {
        const double expected = k < axisBins ? axisStep * k : -1.0;
        QVERIFY2(std::abs(freqAxis[k] - expected) < 1e-9,
                 qPrintable(QString("freqAxis[%1] %2, expected %3")
                                .arg(k)
                                .arg(fmt(freqAxis[k]), fmt(expected))));
    }
    // Bins beyond a shorter transform keep their earlier values.
    QCOMPARE(ampStd[int(nFFT[0] / 2) - 1] == -1.0, false);
    // With 16384 points against 32768, the standard writes bins 0 to 8191, so entry 16383 must
    // still hold the marker.
    if (nFFT[0] < half)
        QCOMPARE(ampStd[half - 1], -1.0);
    // The constants 0.25 and -0.5 appear doubled and unsigned at 0 Hz. The row without a rate has
    // no samples, so it is left out of this check.
    if (fs > 0) {
        QVERIFY2(std::abs(ampStd[0] - 0.5) < 1e-12 && std::abs(ampDev[0] - 1.0) < 1e-12,
                 qPrintable(QString("0 Hz: %1 and %2, expected 0.5 and 1")
                                .arg(fmt(ampStd[0]), fmt(ampDev[0]))));
    }
}

void TestCharts::points_data()
{
    QTest::addColumn<int>("xSize");
    QTest::addColumn<int>("ySize");
    QTest::addColumn<int>("nPoints");
    QTest::addColumn<int>("count");
    QTest::newRow("defaults: first 2000 of 24000") << 2000 << 24000 << 2000 << 2000;
    QTest::newRow("spectrum: 1638 of 16384") << 16384 << 16384 << 1638 << 1638;
    // The count is the smallest of the points wanted and the two vector sizes, so neither vector
    // is read past its end: min(2205, 2000, 26460) = 2000.
    QTest::newRow("more wanted than the time axis holds") << 2000 << 26460 << 2205 << 2000;
    QTest::newRow("more wanted than the stimulus holds") << 2205 << 100 << 2205 << 100;
    QTest::newRow("empty stimulus") << 2000 << 0 << 2000 << 0;
    // A negative request counts as 0 and must not reach the resize as a negative size.
    QTest::newRow("negative count") << 10 << 10 << -1 << 0;
}

void TestCharts::points()
{
    QFETCH(int, xSize);
    QFETCH(int, ySize);
    QFETCH(int, nPoints);
    QFETCH(int, count);
    QVector<double> x(xSize), y(ySize);
    for (int j = 0; j < xSize; ++j)
        x[j] = j * 0.025;
    for (int j = 0; j < ySize; ++j)
        y[j] = std::sin(j * 0.1);
    // Starts longer than any expected count, so the test also shows that old points are dropped
    // when the list shrinks.
    QVector<QPointF> points(5000);
    QCOMPARE(fillPoints(&points, x, y, nPoints), count);
    QCOMPARE(points.size(), count);
    // A stride of 97 samples the list cheaply; the last point is checked separately because the
    // stride usually misses it.
    for (int j = 0; j < count; j += 97)
        QCOMPARE(points[j], QPointF(x[j], y[j]));
    if (count > 0)
        QCOMPARE(points.last(), QPointF(x[count - 1], y[count - 1]));
}

void TestCharts::ranges_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<double>>("range");
    QTest::addColumn<QVector<double>>("shown"); // axis range given to Qt
    const double nan = std::nan("");
    QTest::newRow("mixed") << QVector<double>{0.2, -0.5, 0.7, 0.1} << QVector<double>{-0.5, 0.7}
                           << QVector<double>{-0.5, 0.7};
    QTest::newRow("all zero") << QVector<double>(100, 0.0) << QVector<double>{0, 0}
                              << QVector<double>{-1, 1};
    QTest::newRow("empty") << QVector<double>{} << QVector<double>{0, 0} << QVector<double>{-1, 1};
    // Equal ends have no width, so the shown range is widened by the value's own size on both
    // sides: 0.5 becomes 0 to 1 and -0.3 becomes -0.6 to 0. For 0 that would add nothing, so the
    // all-zero and empty rows expect -1 to 1.
    QTest::newRow("constant 0.5") << QVector<double>(3, 0.5) << QVector<double>{0.5, 0.5}
                                  << QVector<double>{0, 1};
    QTest::newRow("constant -0.3")
        << QVector<double>(3, -0.3) << QVector<double>{-0.3, -0.3} << QVector<double>{-0.6, 0};
    // NaN compares false with everything, so a search that took the leading NaN as its start would
    // never leave it. That is why one stands first here.
    QTest::newRow("NaN skipped") << QVector<double>{nan, 0.3, nan, -0.1}
                                 << QVector<double>{-0.1, 0.3} << QVector<double>{-0.1, 0.3};
}

void TestCharts::ranges()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<double>, range);
    QFETCH(QVector<double>, shown);
    QCOMPARE(valueRange(values), range);
    const QPair<double, double> r = displayRange(range[0], range[1]);
    QCOMPARE(r.first, shown[0]);
    QCOMPARE(r.second, shown[1]);
}

void TestCharts::timeAxisEnd_data()
{
    QTest::addColumn<int>("nPoints");
    QTest::addColumn<double>("fs");
    QTest::addColumn<double>("endMs");
    QTest::newRow("defaults") << 2000 << 40000.0 << 50.0;
    QTest::newRow("30 ms stimulus") << 1200 << 40000.0 << 30.0;
    // 2205 / 44100 s is 50 ms, the same end as the defaults reach with 2000 points at 40000 Hz.
    QTest::newRow("44100 Hz") << 2205 << 44100.0 << 50.0;
    QTest::newRow("no rate") << 2000 << 0.0 << 0.0;
}

void TestCharts::timeAxisEnd()
{
    QFETCH(int, nPoints);
    QFETCH(double, fs);
    QFETCH(double, endMs);
    const double end = timeAxisEndMs(nPoints, fs);
    QVERIFY2(std::abs(end - endMs) < 1e-12,
             qPrintable(QString("%1 ms, expected %2").arg(fmt(end)).arg(endMs)));
}

void TestCharts::trendRange_data()
{
    QTest::addColumn<QVector<double>>("values"); // appended one by one from a reset trend
    QTest::addColumn<QVector<bool>>("sets");     // whether each one sets the axis range
    QTest::addColumn<double>("yMin");
    QTest::addColumn<double>("yMax");
    // The first value replaces both ends of the reset range, yet returns false: a range from 50 to
    // 50 has no width to show. Without that replacement, 50 would sit inside 0 to 100 and the
    // trend would never zoom in.
    QTest::newRow("first value leaves the axis")
        << QVector<double>{50} << QVector<bool>{false} << 50.0 << 50.0;
    QTest::newRow("first at 200, outside 0-100")
        << QVector<double>{200} << QVector<bool>{false} << 200.0 << 200.0;
    QTest::newRow("second lower") << QVector<double>{50, 30} << QVector<bool>{false, true} << 30.0
                                  << 50.0;
    QTest::newRow("second higher")
        << QVector<double>{50, 60} << QVector<bool>{false, true} << 50.0 << 60.0;
    // An equal second value leaves the range without width, so the axis is still not set.
    QTest::newRow("two equal") << QVector<double>{40, 40} << QVector<bool>{false, false} << 40.0
                               << 40.0;
    QTest::newRow("inside the range")
        << QVector<double>{50, 30, 40} << QVector<bool>{false, true, false} << 30.0 << 50.0;
}

void TestCharts::trendRange()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<bool>, sets);
    QFETCH(double, yMin);
    QFETCH(double, yMax);
    double lo = 0.0, hi = 100.0; // as after a reset
    // The second argument counts the values including the current one, so it starts at 1; that is
    // how the first value after a reset is recognised. The range is carried from call to call
    // through lo and hi.
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(updateTrendRange(values[i], i + 1, &lo, &hi), sets[i]);
    QCOMPARE(lo, yMin);
    QCOMPARE(hi, yMax);
}

void TestCharts::trendLabels()
{
    // Index 1 turns the depth 0.35 into 35 percent, while index 0 multiplies 0.05 by 1000 to get
    // 50 Hz. Other indexes take the title passed in, as the third title check shows.
    QCOMPARE(trendValue(1, 0.35, 0.05, 1000.0), 35.0);
    QVERIFY(std::abs(trendValue(0, 0.35, 0.05, 1000.0) - 50.0) < 1e-12);
    QCOMPARE(trendAxisTitle(0, "x"), QString("Frequency difference (Hz)"));
    QCOMPARE(trendAxisTitle(1, "x"), QString("Modulation Depth (%)"));
    QCOMPARE(trendAxisTitle(2, "x"), QString("x"));
    QCOMPARE(trialAxis(1).max, 1.0);
    QCOMPARE(trialAxis(1).tickCount, 2);
    // One tick per trial plus one at zero, so the tick count is the maximum plus 1.
    QCOMPARE(trialAxis(7).max, 7.0);
    QCOMPARE(trialAxis(7).tickCount, 8);
    QCOMPARE(trialAxis(0).max, 1.0); // never an empty range
    QCOMPARE(trialAxis(0).tickCount, 2);
}

void TestCharts::trialAxisLabels_data()
{
    QTest::addColumn<int>("trials");
    QTest::addColumn<int>("step");
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("each of 20") << 20 << 1;
    QTest::newRow("21: every second") << 21 << 2;
    QTest::newRow("40") << 40 << 2;
    // The step is the smallest of 1, 2, 5, 10, 20, 50 and so on for which 20 steps reach the trial
    // count. Step 2 reaches 40, so 41 needs 5; step 5 reaches 100, so 101 needs 10.
    QTest::newRow("41") << 41 << 5;
    QTest::newRow("100") << 100 << 5;
    QTest::newRow("101") << 101 << 10;
    QTest::newRow("1000") << 1000 << 50;
    QTest::newRow("1001") << 1001 << 100;
}

// The trend's trial axis is numbered; a long run's labels are spaced so that
// no more than 21 show, on round numbers.
void TestCharts::trialAxisLabels()
{
    QFETCH(int, trials);
    QFETCH(int, step);
    QCOMPARE(trialAxis(trials).labelStep, step);
    // This bounds the labels for any row, but the division truncates (41 / 2 is 20), so the exact
    // switching points rest on the comparison above.
    QVERIFY(trials / trialAxis(trials).labelStep <= kTrialsLabelledOneByOne);
}

void TestCharts::logAxisTicks_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QVector<double>>("ticks"); // its first and last are the axis's ends
    const double inf = std::numeric_limits<double>::infinity();
    // The ends move outwards to the nearest 1, 2 or 5 times a power of ten: 1.2 down to 1 and 8.5
    // up to 10.
    QTest::newRow("a track near threshold, 1.2 to 8.5 %")
        << 1.2 << 8.5 << QVector<double>{1, 2, 5, 10};
    QTest::newRow("one decade, 3 to 30 Hz") << 3.0 << 30.0 << QVector<double>{2, 5, 10, 20, 50};
    QTest::newRow("round values are the ends") << 10.0 << 100.0 << QVector<double>{10, 20, 50, 100};
    QTest::newRow("below 1 Hz") << 0.3 << 4.0 << QVector<double>{0.2, 0.5, 1, 2, 5};
    QTest::newRow("small depths, 0.012 to 0.04 %")
        << 0.012 << 0.04 << QVector<double>{0.01, 0.02, 0.05};
    // 0.1 * 100 is 10.000000000000002: still the round 10.
    QTest::newRow("a product a hair above 10") << 0.1 * 100 << 20.0 << QVector<double>{10, 20};
    // A single round value would be both ends at once, so the axis takes the next tick on each
    // side. The value 12 already lies between 10 and 20 and needs no such step.
    QTest::newRow("one value, round") << 10.0 << 10.0 << QVector<double>{5, 10, 20};
    QTest::newRow("one value, between") << 12.0 << 12.0 << QVector<double>{10, 20};
    QTest::newRow("ends given the wrong way round")
        << 30.0 << 3.0 << QVector<double>{2, 5, 10, 20, 50};
    // 1, 2, 5 from 0.05 to 500 would be 13 ticks.
    QTest::newRow("four decades: powers of ten")
        << 0.05 << 400.0 << QVector<double>{0.01, 0.1, 1, 10, 100, 1000};
    // From 1 to 1000 there are exactly ten ticks, the most allowed. Reaching 2000 would add an
    // eleventh, so the next row falls back to powers of ten, and its upper end moves on to 10000.
    QTest::newRow("ten ticks: 1, 2, 5 still")
        << 1.0 << 1000.0 << QVector<double>{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    QTest::newRow("eleven would be too many")
        << 1.0 << 2000.0 << QVector<double>{1, 10, 100, 1000, 10000};
    // Infinity and minus infinity are what a minimum and maximum search leaves when it saw no
    // values. Both this and a lower end of 0, which has no logarithm, get the fixed axis from 1 to
    // 100.
    QTest::newRow("nothing to draw") << inf << -inf << QVector<double>{1, 2, 5, 10, 20, 50, 100};
    QTest::newRow("0 or below is not drawn")
        << 0.0 << 5.0 << QVector<double>{1, 2, 5, 10, 20, 50, 100};
}

void TestCharts::logAxisTicks()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QVector<double>, ticks);
    const LogAxis a = logAxis(lo, hi);
    QCOMPARE(a.ticks, ticks);
    // The ends must be ticks themselves, so that the outermost gridlines carry labels.
    QCOMPARE(a.min, ticks.first());
    QCOMPARE(a.max, ticks.last());
    QVERIFY(a.ticks.size() <= kLogTicksMost);
}

void TestCharts::logTickLabels()
{
    // Uses a tick computed by logAxis instead of a literal, so a rounding error in building 0.01
    // would show up in the label.
    QCOMPARE(logTickLabel(logAxis(0.012, 0.04).ticks.first()), QString("0.01"));
    QCOMPARE(logTickLabel(0.2), QString("0.2"));
    QCOMPARE(logTickLabel(5), QString("5"));
    QCOMPARE(logTickLabel(1000), QString("1000"));
}

// The guiless main needs no display, which suits tests that only compute values. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and must be visible
// to that code.
QTEST_GUILESS_MAIN(TestCharts)
#include "tst_charts.moc"
