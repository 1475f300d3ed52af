/*
 * Checks the tone, noise, ramp, RMS and random-number helpers and the builder that turns
 * StimulusSettings into a standard and a deviant waveform. Most tests take rows from a table, call
 * the code and compare the samples with numbers worked out by hand or with a reference put
 * together from the lower-level functions. Warnings go into one shared list, which is emptied
 * before each run, so a test can assert both their texts and their count. Noise comes from a
 * seeded, counting sequence handed to the builder by reference; two sequences with the same seed
 * let a test compare two builds sample by sample, and the draw count shows which waveforms were
 * made anew.
 */
#include "stimulus.h"
#include "toolkit.h"
#include "warning.h"

#include <QDateTime>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {
// Shared by the whole program: recordWarning appends, init() empties it, and the tests compare its
// contents or its size.
QStringList warnings;

void recordWarning(const QString &title, const QString &text)
{
    // The joined form is what the tests compare, so a title "Warning" and a text "x" must be
    // expected as "Warning: x".
    warnings << title + ": " + text;
}

// Takes the largest magnitude, so a trough of -2 counts as a peak of 2. An empty vector gives 0,
// and a NaN sample leaves the running maximum as it was, because std::max keeps its first argument
// when the comparison is false.
double peak(const QVector<double> &v)
{
    double p = 0.0;
    for (double x : v)
        p = std::max(p, std::abs(x));
    return p;
}

// True for an empty vector, so a caller that needs samples must check the size or contents as
// well.
bool allFinite(const QVector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Pearson correlation of two equally long vectors.
double correlation(const QVector<double> &a, const QVector<double> &b)
{
    // Surplus samples of the longer vector are ignored. With no samples, or with a constant
    // vector, the final division is 0 / 0 and the result is NaN, which fails the callers' "<" and
    // ">" checks instead of passing unnoticed.
    const int n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (int i = 0; i < n; ++i)
        ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    // The means must be complete before this second pass. Because they are subtracted and the
    // result is divided by both spreads, neither an offset nor a positive scale factor changes it.
    double sab = 0, saa = 0, sbb = 0;
    for (int i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// A deterministic stand-in for qrand: a 31-bit linear congruential sequence
// that also counts its draws.
struct Sequence
{
    // The fixed seed makes two fresh instances return the same values, which the tests use to run
    // a builder and a reference side by side. Pass it with std::ref, so that the state and the
    // count advance in this object and not in a copy.
    quint64 state = 12345;
    int draws = 0;
    int operator()()
    {
        ++draws;
        // The state stays below 2^31 and so does the multiplier, so the product fits in 64 bits.
        // The mask keeps the result in 0 to 2147483647, which makes the conversion to int
        // lossless. From the seed 12345 the first draw is 1406932606.
        state = (state * 1103515245 + 12345) & 0x7fffffff;
        return int(state);
    }
};

// Stored as int in the ramp table, since the column type there is int; the two dispatchers below
// turn it back into a function call.
enum Shape { Cos, Cos2, Linear };

// Picks the overload that returns a new vector. Linear has no case of its own, so a new shape
// without a case would silently be tested as a linear ramp.
QVector<double> rampByValue(int shape, const QVector<double> &v, int n)
{
    switch (shape) {
    case Cos:
        return cosRamp(v, n);
    case Cos2:
        return cos2Ramp(v, n);
    default:
        return linearRamp(v, n);
    }
}

// Must map shapes to functions exactly as rampByValue does, because ramps() expects both to give
// equal vectors for the same row.
void rampInPlace(int shape, QVector<double> *v, int n)
{
    switch (shape) {
    case Cos:
        cosRamp(v, n);
        break;
    case Cos2:
        cos2Ramp(v, n);
        break;
    default:
        linearRamp(v, n);
        break;
    }
}

// Base settings that the builder tests alter one field at a time. Index 0 is the unmodulated
// standard and index 1 the deviant with depth 0.5; 24000 samples at 40000 Hz last 0.6 s. Fields
// not assigned here keep the initial values of StimulusSettings.
StimulusSettings defaults(int soundType)
{
    StimulusSettings s;
    s.fs = 40000.0;
    s.soundType = soundType;
    s.nTimePoints = 2000;
    for (int k = 0; k < 2; ++k) {
        s.stimulus[k].nSamples = 24000;
        s.stimulus[k].fm = 40.0;
        // A phase of pi starts the envelope in its trough: 1 + 0.5 * cos(pi) = 0.5 for the
        // deviant. builderDefaults relies on this for its first sample.
        s.stimulus[k].fmPhase = M_PI;
        s.stimulus[k].cf = 1000.0;
    }
    s.stimulus[0].md = 0.0;
    s.stimulus[1].md = 0.5;
    return s;
}
} // namespace

Q_DECLARE_METATYPE(QVector<double>)
Q_DECLARE_METATYPE(QVector<bool>)

class TestSignal : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so warning
    // counts never carry over from one row to the next.
    void init()
    {
        warnings.clear();
        setWarningHandler(recordWarning);
    }

    // Qt Test pairs a slot with the one of the same name plus "_data": the latter fills the table,
    // and the former then runs once per row. Renaming one without the other breaks the pairing.
    void sampleCounts_data();
    void sampleCounts();
    void sinePhaseInDegrees_data();
    void sinePhaseInDegrees();
    void samPeak_data();
    void samPeak();
    void ramps_data();
    void ramps();
    void randomInteger_data();
    void randomInteger();
    void randomIntegersForcedBound();
    void whiteNoiseSameSecondSameValues();
    void rms_data();
    void rms();

    void builderDefaults();
    void builderScaling_data();
    void builderScaling();
    void builderRunKeepsStandard();
    void builderTimeAxis();
    void equalizeUndefinedRatio_data();
    void equalizeUndefinedRatio();

    void defaultOptionsChangeNothing_data();
    void defaultOptionsChangeNothing();
    void newNoiseInEveryInterval();
    void levelsFitTheAmplitude_data();
    void levelsFitTheAmplitude();
    void modulationDefaultsUnchanged_data();
    void modulationDefaultsUnchanged();
    void rampShape_data();
    void rampShape();
    void levelScalesEverything_data();
    void levelScalesEverything();
    void standardOrdinal_data();
    void standardOrdinal();
};

// The count is floor(fs * dur): 44100 * 0.00001 = 0.441 gives 0, and 1000 * 0.0105 = 10.5 gives
// 10, where rounding up would give 11. A negative duration or an infinite rate must give an empty
// vector, not a huge or undefined size.
void TestSignal::sampleCounts_data()
{
    QTest::addColumn<double>("fs");
    QTest::addColumn<double>("dur");
    QTest::addColumn<int>("count");
    QTest::newRow("below one sample") << 44100.0 << 0.00001 << 0;
    QTest::newRow("floor, not rounding") << 1000.0 << 0.0105 << 10;
    QTest::newRow("defaults") << 40000.0 << 0.6 << 24000;
    QTest::newRow("negative duration") << 40000.0 << -1.0 << 0;
    QTest::newRow("infinite rate") << std::numeric_limits<double>::infinity() << 0.5 << 0;
}

// The plain and the modulated tone must agree on the length, so one expected count serves both.
void TestSignal::sampleCounts()
{
    QFETCH(double, fs);
    QFETCH(double, dur);
    QFETCH(int, count);
    QCOMPARE(sine(fs, dur, 100.0, 1.0, 0.0).size(), count);
    QCOMPARE(sam(fs, dur, 100.0, 10.0, 0.5, 1.0, 0.0, 0.0, true).size(), count);
}

void TestSignal::sinePhaseInDegrees_data()
{
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("phaseDeg");
    QTest::addColumn<QVector<double>>("expected"); // first four samples at 8 Hz, 1 Hz tone
    // Eight samples per cycle are 45 degrees apart, and h is sin(45 degrees). The last row reads 2
    // * sin of 270, 315, 360 and 405 degrees, which is -2, -2h, 0 and 2h.
    const double h = std::sqrt(0.5);
    QTest::newRow("phase 0 starts at 0") << 1.0 << 0.0 << QVector<double>{0, h, 1, h};
    QTest::newRow("phase 90 starts at 1") << 1.0 << 90.0 << QVector<double>{1, h, 0, -h};
    QTest::newRow("amplitude 2, phase 270")
        << 2.0 << 270.0 << QVector<double>{-2, -2 * h, 0, 2 * h};
}

void TestSignal::sinePhaseInDegrees()
{
    QFETCH(double, amplitude);
    QFETCH(double, phaseDeg);
    QFETCH(QVector<double>, expected);
    // One second at 8 Hz gives exactly one cycle. The samples are compared with an absolute
    // tolerance because a computed sine at 180 or 360 degrees is tiny but not exactly 0, which a
    // relative comparison would reject.
    const QVector<double> v = sine(8, 1, 1, amplitude, phaseDeg);
    QCOMPARE(v.size(), 8);
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(v[i] - expected[i]) < 1e-12,
                 qPrintable(QString("sample %1: %2, expected %3 (tol 1e-12)")
                                .arg(i)
                                .arg(v[i], 0, 'g', 15)
                                .arg(expected[i], 0, 'g', 15)));
}

void TestSignal::samPeak_data()
{
    QTest::addColumn<bool>("normalise");
    QTest::addColumn<double>("expectedPeak");
    QTest::newRow("normalised") << true << 1.0;
    QTest::newRow("not normalised") << false << 2.0;
}

// With amplitude 1 and depth 1 the envelope reaches 1 * (1 + 1) = 2, and normalising divides that
// by 1 + m to give 1. The first sample is checked to sit at that value and the rest not to exceed
// it.
void TestSignal::samPeak()
{
    QFETCH(bool, normalise);
    QFETCH(double, expectedPeak);
    // Carrier phase 90 and modulation phase 0: the very first sample sits at
    // the carrier's and the envelope's peak, amplitude * (1 + m).
    const QVector<double> v = sam(40000, 0.1, 1000, 40, 1.0, 1.0, 90, 0, normalise);
    QVERIFY2(std::abs(v[0] - expectedPeak) < 1e-12, qPrintable(QString::number(v[0], 'g', 15)));
    QVERIFY2(peak(v) <= expectedPeak + 1e-12,
             qPrintable(QString("peak %1 above %2").arg(peak(v), 0, 'g', 15).arg(expectedPeak)));
}

// Ramp weights are a function of i / nPoints with i counted from 0, so the edge sample is 0 and
// the ramp's last point is still below 1: a linear ramp of 4 gives 0, 0.25, 0.5, 0.75, and the
// next sample is the first at 1.
void TestSignal::ramps_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("nPoints");
    QTest::addColumn<QVector<double>>("weights"); // the ramped vector of ones
    QTest::addColumn<bool>("warns");
    const double c1 = (1 - std::cos(M_PI / 4)) / 2, c3 = (1 - std::cos(3 * M_PI / 4)) / 2;
    QTest::newRow("cos 4 of 10") << int(Cos) << 10 << 4
                                 << QVector<double>{0, c1, 0.5, c3, 1, 1, c3, 0.5, c1, 0} << false;
    // Ties the computed constants to literal numbers, so that a slip in the formula above cannot
    // quietly shift the expected weights.
    QVERIFY(std::abs(c1 - 0.1464466) < 1e-7 && std::abs(c3 - 0.8535534) < 1e-7);
    // The cos2 weights are the squares of the cos weights, so the midpoint falls from 0.5 to 0.25.
    QTest::newRow("cos2 4 of 10") << int(Cos2) << 10 << 4
                                  << QVector<double>{0, c1 * c1, 0.25, c3 * c3, 1,
                                                     1, c3 * c3, 0.25, c1 * c1, 0}
                                  << false;
    QTest::newRow("linear 4 of 10")
        << int(Linear) << 10 << 4 << QVector<double>{0, 0.25, 0.5, 0.75, 1, 1, 0.75, 0.5, 0.25, 0}
        << false;
    // Samples covered by both ramps get the product of the two weights. With 6 points on 10
    // samples, sample 4 is 4/6 on the way in and 5/6 on the way out, giving 20/36. The ramps are
    // still applied although this row also warns.
    QTest::newRow("overlapping 6 of 10")
        << int(Linear) << 10 << 6
        << QVector<double>{0, 1. / 6, 2. / 6, 3. / 6, 20. / 36, 20. / 36, 3. / 6, 2. / 6, 1. / 6, 0}
        << true;
    // The ramp length stays at 15 although only 10 samples exist, so sample 1 is 1/15 * 8/15 =
    // 8/225 and the ramp never gets near 1.
    QTest::newRow("longer than vector: 15 of 10")
        << int(Linear) << 10 << 15
        << QVector<double>{0,         8. / 225,  14. / 225, 18. / 225, 20. / 225,
                           20. / 225, 18. / 225, 14. / 225, 8. / 225,  0}
        << true;
    // A warning is due when the size is below twice nPoints, here 0 < 6. The two rows after this
    // one show that a count of 0 or less changes nothing and raises no warning.
    QTest::newRow("empty vector") << int(Cos) << 0 << 3 << QVector<double>{} << true;
    QTest::newRow("nPoints 0") << int(Cos) << 4 << 0 << QVector<double>{1, 1, 1, 1} << false;
    QTest::newRow("nPoints negative")
        << int(Cos2) << 4 << -3 << QVector<double>{1, 1, 1, 1} << false;
}

// Runs one row through both forms of a ramp and expects identical vectors, so the weights need
// checking only once.
void TestSignal::ramps()
{
    QFETCH(int, shape);
    QFETCH(int, size);
    QFETCH(int, nPoints);
    QFETCH(QVector<double>, weights);
    QFETCH(bool, warns);
    const QVector<double> ones(size, 1.0);
    const QVector<double> byValue = rampByValue(shape, ones, nPoints);
    QVector<double> inPlace = ones;
    rampInPlace(shape, &inPlace, nPoints);

    // Comes before the loop because the loop indexes byValue by the length of weights.
    QCOMPARE(byValue.size(), weights.size());
    QCOMPARE(ones, QVector<double>(size, 1.0)); // the by-value form works on its own copy
    QCOMPARE(inPlace, byValue);
    for (int i = 0; i < weights.size(); ++i)
        QVERIFY2(std::abs(byValue[i] - weights[i]) < 1e-12,
                 qPrintable(QString("sample %1: %2, expected %3 (tol 1e-12)")
                                .arg(i)
                                .arg(byValue[i], 0, 'g', 15)
                                .arg(weights[i], 0, 'g', 15)));
    const QString box = "Warning: Vector size must be at least twice of nPoints";
    // Two entries, because each of the two forms warns once for itself.
    const QStringList expectedBoxes = warns ? QStringList{box, box} : QStringList{};
    QCOMPARE(warnings, expectedBoxes);
}

void TestSignal::randomInteger_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<bool>("warns");
    QTest::newRow("2 or 3") << 2 << 3 << 2 << 3 << false;
    QTest::newRow("5 only") << 5 << 5 << 5 << 5 << false;
    // When min exceeds max the result is pinned to max, so asking for 7 to 4 yields only 4.
    QTest::newRow("wrong order: forced to max") << 7 << 4 << 4 << 4 << true;
    // This range holds 2^32 values, a span that an int cannot express; the row guards against an
    // overflow in the range arithmetic.
    QTest::newRow("whole int range")
        << std::numeric_limits<int>::min() << std::numeric_limits<int>::max()
        << std::numeric_limits<int>::min() << std::numeric_limits<int>::max() << false;
}

void TestSignal::randomInteger()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(bool, warns);
    QSet<int> seen;
    for (int k = 0; k < 200; ++k) {
        // The test slot has the same name as the function under test and would hide it, hence the
        // leading colons. The same holds for rms, peak and standardOrdinal further down.
        const int v = ::randomInteger(min, max);
        QVERIFY2(v >= low && v <= high,
                 qPrintable(QString("%1 outside [%2, %3]").arg(v).arg(low).arg(high)));
        seen.insert(v);
    }
    // Widened to 64 bits because high - low overflows an int for the whole-range row. Only short
    // ranges are checked for completeness; 200 draws from two values are practically certain to
    // show both.
    if (qint64(high) - low < 10)
        QCOMPARE(seen.size(), high - low + 1); // every value turns up
    // One warning per call, with no suppression of repeats, so 200 calls leave 200 entries.
    QCOMPARE(warnings.size(), warns ? 200 : 0);
    if (warns)
        QCOMPARE(warnings.first(), QString("Warning: min cannot be larger than max"));
}

void TestSignal::randomIntegersForcedBound()
{
    // The arguments are count, min and max. A wrong order is reported once for the whole batch
    // rather than once per value, and with a text that differs from that of randomInteger.
    QCOMPARE(randomIntegers(3, 7, 4), (QVector<int>{4, 4, 4}));
    QCOMPARE(warnings, QStringList{"Warning: min cannot be larger than max; force min = max"});
    warnings.clear();
    QVERIFY(randomIntegers(0, 1, 6).isEmpty());
    const QVector<int> dice = randomIntegers(600, 1, 6);
    QCOMPARE(dice.size(), 600);
    // A fair die shows each face about 100 times in 600 throws with a standard deviation near 9,
    // so the limit of 50 leaves more than five deviations of room.
    for (int d = 1; d <= 6; ++d)
        QVERIFY2(dice.count(d) > 50,
                 qPrintable(QString("%1 drawn %2 times of 600").arg(d).arg(dice.count(d))));
    // Looks at the values just outside the range, where an off-by-one in the bounds would show.
    QCOMPARE(dice.count(0) + dice.count(7), 0);
    QVERIFY(warnings.isEmpty());
}

void TestSignal::whiteNoiseSameSecondSameValues()
{
    QVERIFY(whiteNoise(0).isEmpty());
    // Retry when the two calls straddle a change of second.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The noise repeats only within one clock second, so the second is read before both calls
        // and again after them; equal readings prove that no change fell in between.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QVector<double> a = whiteNoise(20000);
        const QVector<double> b = whiteNoise(20000);
        if (QDateTime::currentSecsSinceEpoch() != before)
            continue;
        QCOMPARE(a, b);
        double sum = 0.0;
        for (double x : a) {
            QVERIFY2(x >= 0.0 && x <= 1.0, qPrintable(QString::number(x)));
            sum += x;
        }
        // Uniform values in 0 to 1 have mean 0.5 and RMS 1 / sqrt(3) = 0.57735. With 20000 values
        // both estimates scatter by about 0.002, so the tolerance of 0.01 is close to five
        // deviations.
        const double mean = sum / a.size();
        const double r = ::rms(a);
        QVERIFY2(std::abs(mean - 0.5) < 0.01,
                 qPrintable(QString("mean %1, expected 0.5 +- 0.01").arg(mean)));
        QVERIFY2(std::abs(r - 0.57735) < 0.01,
                 qPrintable(QString("rms %1, expected 0.577 +- 0.01").arg(r)));
        // Leaves on the first attempt within one second; the failure below is reached only when
        // three attempts in a row straddled a change.
        return;
    }
    QFAIL("no two calls within one second");
}

void TestSignal::rms_data()
{
    QTest::addColumn<QVector<int>>("ints");
    QTest::addColumn<QVector<double>>("doubles");
    QTest::addColumn<double>("expected"); // NaN: expected NaN
    const int lowest = std::numeric_limits<int>::min();
    // sqrt((9 + 16) / 2) = sqrt(12.5).
    QTest::newRow("{3, 4}") << QVector<int>{3, 4} << QVector<double>{3, 4} << std::sqrt(12.5);
    // The only row whose two vectors differ in RMS: 1 for the ints and 0.5 for the doubles. rms()
    // recognises it by the expected value 1.0.
    QTest::newRow("alternating") << QVector<int>{1, -1, 1, -1} << QVector<double>{0.5, -0.5} << 1.0;
    // The lowest int squared is 2^62, and four of them add up to 2^64, one more than an unsigned
    // 64-bit integer can hold. The sum therefore has to be formed in floating point.
    QTest::newRow("squares beyond 64 bits")
        << QVector<int>(4, lowest) << QVector<double>(3, 2147483648.0) << 2147483648.0;
    QTest::newRow("empty") << QVector<int>{} << QVector<double>{} << std::nan("");
}

void TestSignal::rms()
{
    QFETCH(QVector<int>, ints);
    QFETCH(QVector<double>, doubles);
    QFETCH(double, expected);
    const double ri = ::rms(ints);
    // NaN compares unequal to everything, itself included, so the empty row needs its own branch
    // before the tolerance check.
    if (std::isnan(expected)) {
        QVERIFY(std::isnan(ri));
        QVERIFY(std::isnan(::rms(doubles)));
        return;
    }
    QVERIFY2(std::abs(ri - expected) <= 1e-12 * expected,
             qPrintable(
                 QString("int rms %1, expected %2").arg(ri, 0, 'g', 15).arg(expected, 0, 'g', 15)));
    // An expected value of exactly 1.0 stands for the alternating row, whose doubles have RMS 0.5.
    // Another row with expected 1.0 would land in the else branch and be held to 0.5 too.
    if (expected != 1.0) {
        const double rd = ::rms(doubles);
        QVERIFY2(std::abs(rd - expected) <= 1e-12 * expected,
                 qPrintable(QString("double rms %1, expected %2")
                                .arg(rd, 0, 'g', 15)
                                .arg(expected, 0, 'g', 15)));
    } else {
        QCOMPARE(::rms(doubles), 0.5);
    }
}

void TestSignal::builderDefaults()
{
    // A source that always gives its largest value makes the noise carrier 1,
    // so the samples show the envelope itself.
    QVector<double> time, wavStd, wavDev;
    buildStimuli(
        defaults(1), true, [] { return 2147483647; }, &time, &wavStd, &wavDev);
    QCOMPARE(wavStd.size(), 24000);
    QCOMPARE(wavDev.size(), 24000);
    // The envelope starts at 1 + 0.5 * cos(pi) = 0.5 and is divided by its peak 1.5, giving 1/3.
    QVERIFY2(
        std::abs(wavDev[0] - 0.5 / 1.5) < 1e-12,
        qPrintable(
            QString("deviant starts at %1, expected 1/3 of its peak").arg(wavDev[0], 0, 'g', 15)));
    // A 40 Hz envelope at 40000 Hz spans 1000 samples per cycle, so its crest falls exactly on
    // sample 500 and the peak can be held to a narrow tolerance.
    QVERIFY2(std::abs(peak(wavDev) - 1.0) < 1e-9,
             qPrintable(QString::number(peak(wavDev), 'g', 15)));

    Sequence random;
    buildStimuli(defaults(1), true, std::ref(random), &time, &wavStd, &wavDev);
    // One draw per sample for each of the two stimuli: 2 * 24000.
    QCOMPARE(random.draws, 48000);
    QVERIFY2(peak(wavDev) <= 1.0, qPrintable(QString::number(peak(wavDev), 'g', 15)));
    // With real noise the two waveforms differ in RMS as synthesised; the near-equality here shows
    // that the builder equalised them.
    const double rStd = ::rms(wavStd), rDev = ::rms(wavDev);
    QVERIFY2(std::abs(rStd - rDev) <= 1e-12 * rDev,
             qPrintable(QString("standard rms %1, deviant rms %2")
                            .arg(rStd, 0, 'g', 15)
                            .arg(rDev, 0, 'g', 15)));
}

void TestSignal::builderScaling_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<double>("md");
    QTest::addColumn<double>("fmPhase");
    QTest::addColumn<bool>("normalizePeak");
    QTest::addColumn<double>("first"); // deviant's first sample, amp 0.7
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("tol"); // on the peak: a sampled sinusoid misses its crest
    // The wide tolerance is needed because the carrier and envelope crests do not coincide. The
    // envelope peaks at sample 500, where the 40-sample carrier cycle crosses zero; the nearest
    // carrier crests, at 490 and 510, reach about 0.6995 instead of 0.7.
    QTest::newRow("sine carrier, phase 0: starts at 0")
        << 0 << 0.5 << M_PI << true << 0.0 << 0.7 << 1e-3;
    QTest::newRow("depth 0 normalised: unscaled")
        << 1 << 0.0 << M_PI << true << 0.7 << 0.7 << 1e-12;
    // Without normalising, the peak is 0.7 * (1 + 0.5) = 1.05, and phase 0 puts it on the first
    // sample.
    QTest::newRow("not normalised: peak amp * (1 + md)")
        << 1 << 0.5 << 0.0 << false << 1.05 << 1.05 << 1e-12;
    QTest::newRow("normalised: peak amp") << 1 << 0.5 << 0.0 << true << 0.7 << 0.7 << 1e-12;
    // Here 1 + md is 0, so normalising would divide by zero. The envelope 1 - cos(...) is kept as
    // it is: it starts at 0 and rises to 2, which gives a peak of 0.7 * 2 = 1.4.
    QTest::newRow("depth -1: left unnormalised, no NaN")
        << 1 << -1.0 << 0.0 << true << 0.0 << 1.4 << 1e-9;
}

void TestSignal::builderScaling()
{
    QFETCH(int, soundType);
    QFETCH(double, md);
    QFETCH(double, fmPhase);
    QFETCH(bool, normalizePeak);
    QFETCH(double, first);
    QFETCH(double, peak);
    QFETCH(double, tol);
    StimulusSettings s = defaults(soundType);
    // Switched off because equalising may rescale the waveforms, while this test looks at the
    // scaling done by the synthesis alone.
    s.equalizeRms = false;
    s.normalizePeak = normalizePeak;
    s.stimulus[1].md = md;
    s.stimulus[1].fmPhase = fmPhase;
    s.stimulus[1].amp = 0.7;
    QVector<double> time, wavStd, wavDev;
    buildStimuli(
        s, true, [] { return 2147483647; }, &time, &wavStd, &wavDev);
    if (soundType == 0)
        QCOMPARE(wavStd[0], 0.0);
    QVERIFY2(std::abs(wavDev[0] - first) < 1e-12,
             qPrintable(QString("first %1, expected %2").arg(wavDev[0], 0, 'g', 15).arg(first)));
    // The fetched column named peak hides the helper, so the helper needs the leading colons here.
    QVERIFY2(std::abs(::peak(wavDev) - peak) <= tol,
             qPrintable(QString("peak %1, expected %2 (tol %3)")
                            .arg(::peak(wavDev), 0, 'g', 15)
                            .arg(peak)
                            .arg(tol)));
}

// Makes a full build and then one as during a run (second argument false). The second must leave
// the time axis alone, draw noise for the deviant only, and keep the standard's waveform while
// matching its level to the new deviant.
void TestSignal::builderRunKeepsStandard()
{
    const StimulusSettings s = defaults(1);
    Sequence random;
    QVector<double> time, wavStd, wavDev;
    buildStimuli(s, true, std::ref(random), &time, &wavStd, &wavDev);
    const QVector<double> firstStd = wavStd, firstDev = wavDev;
    const QVector<double> sentinel{-1.0, -2.0};
    // Values that no time axis would contain, so an unwanted refill in the second build is
    // noticed.
    time = sentinel;

    StimulusSettings next = s;
    next.stimulus[1].md = 0.25;
    random.draws = 0;
    buildStimuli(next, false, std::ref(random), &time, &wavStd, &wavDev);
    QCOMPARE(random.draws, 24000); // the deviant's fresh noise only
    QCOMPARE(time, sentinel);
    QVERIFY(wavDev != firstDev);
    // Same waveform, another scale: the ratio is one constant.
    const double ratio = wavStd[10] / firstStd[10];
    // A ratio of 1 would mean the standard was left as it was, and the comparison below would then
    // say nothing about rescaling.
    QVERIFY2(std::abs(ratio - 1.0) > 1e-6, qPrintable(QString::number(ratio, 'g', 15)));
    // A stride of 997 looks at samples spread over the whole waveform without testing each one.
    for (int i = 0; i < wavStd.size(); i += 997)
        QVERIFY2(std::abs(wavStd[i] - ratio * firstStd[i]) <= 1e-12,
                 qPrintable(QString("sample %1 not a rescaled copy").arg(i)));
    const double rStd = ::rms(wavStd), rDev = ::rms(wavDev);
    QVERIFY2(std::abs(rStd - rDev) <= 1e-12 * rDev,
             qPrintable(QString("standard rms %1, deviant rms %2")
                            .arg(rStd, 0, 'g', 15)
                            .arg(rDev, 0, 'g', 15)));
}

void TestSignal::builderTimeAxis()
{
    QVector<double> time;
    fillTimeAxis(&time, 2000, 40000.0);
    QCOMPARE(time.size(), 2000);
    QCOMPARE(time[0], 0.0);
    // The axis is in milliseconds: one sample at 40000 Hz lasts 0.025 ms, so the last of 2000
    // points is 1999 * 0.025 = 49.975.
    QVERIFY2(std::abs(time[1] - 0.025) < 1e-15 && std::abs(time[2] - 0.05) < 1e-15,
             qPrintable(QString("%1 %2").arg(time[1]).arg(time[2])));
    QVERIFY2(std::abs(time.last() - 49.975) < 1e-12,
             qPrintable(QString::number(time.last(), 'g', 15)));
    // A rate of 0 must give zeros instead of the result of a division by zero, and a negative
    // count must give an empty vector.
    fillTimeAxis(&time, 10, 0.0);
    QCOMPARE(time, QVector<double>(10, 0.0));
    fillTimeAxis(&time, -5, 40000.0);
    QVERIFY(time.isEmpty());

    QVector<double> wav{5.0};
    StimulusParameters p;
    p.nSamples = 100;
    // With a rate of 0 the output is still resized to nSamples and filled with silence; the old
    // content, a single 5.0, must be gone.
    synthesizeStimulus(&wav, p, 0.0, 0, true, [] { return 0; });
    QCOMPARE(wav, QVector<double>(100, 0.0));
}

// The scale factor is the deviant's RMS over the standard's. An empty vector makes it NaN and a
// silent standard makes it a division by zero; in these cases the standard must stay as it is. The
// last row is the normal case, 2 / 0.5 = 4, so 0.5 becomes 2.
void TestSignal::equalizeUndefinedRatio_data()
{
    QTest::addColumn<QVector<double>>("standard");
    QTest::addColumn<QVector<double>>("deviant");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("empty deviant")
        << QVector<double>{0.5, -0.5} << QVector<double>{} << QVector<double>{0.5, -0.5};
    QTest::newRow("standard of zero RMS")
        << QVector<double>{0.0, 0.0} << QVector<double>{1.0, -1.0} << QVector<double>{0.0, 0.0};
    QTest::newRow("empty standard")
        << QVector<double>{} << QVector<double>{1.0} << QVector<double>{};
    QTest::newRow("defined: scaled")
        << QVector<double>{0.5, -0.5} << QVector<double>{2.0, -2.0} << QVector<double>{2.0, -2.0};
}

void TestSignal::equalizeUndefinedRatio()
{
    QFETCH(QVector<double>, standard);
    QFETCH(QVector<double>, deviant);
    QFETCH(QVector<double>, expected);
    equalizeRms(&standard, deviant);
    // Also passes for an empty vector, so the comparison after it is what checks the row without
    // samples.
    QVERIFY(allFinite(standard));
    QCOMPARE(standard, expected);
}

void TestSignal::defaultOptionsChangeNothing_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("noiseMode");
    QTest::newRow("noise carrier, frozen standard") << 1 << int(FrozenStandard);
    QTest::newRow("sine carrier, frozen standard") << 0 << int(FrozenStandard);
    QTest::newRow("sine carrier, new in every interval") << 0 << int(NewInEveryInterval);
}

// With no ramp and 0 dB FS the builder makes, sample for sample, what it made
// before it had these options: the synthesised stimuli, the standard rescaled
// to the deviant, the standard kept during a run. A sinusoid has no noise to
// renew.
void TestSignal::defaultOptionsChangeNothing()
{
    QFETCH(int, soundType);
    QFETCH(int, noiseMode);
    StimulusSettings s = defaults(soundType);
    s.noiseMode = noiseMode;
    // Equal seeds keep both sides in step only as long as the builder draws for the standard first
    // and then for the deviant, the order used for the reference below.
    Sequence random, reference;
    QVector<double> time, wavStd, wavDev, refStd, refDev;
    // Starts with a leftover entry, so the later emptiness check proves that the builder clears
    // the list.
    QVector<QVector<double>> others{{1.0}};
    for (int build = 0; build < 2; ++build) {
        const bool full = build == 0;
        s.stimulus[1].md = full ? 0.5 : 0.25;
        buildStimuli(s, full, std::ref(random), &time, &wavStd, &wavDev, &others);
        if (full)
            synthesizeStimulus(&refStd, s.stimulus[0], s.fs, soundType, true, std::ref(reference));
        // On the second pass only the deviant is made anew. refStd still holds the already scaled
        // values of the first pass and is scaled again, and the exact comparison requires the
        // builder to take the same steps, since another order would round differently.
        synthesizeStimulus(&refDev, s.stimulus[1], s.fs, soundType, true, std::ref(reference));
        equalizeRms(&refStd, refDev);
        QVERIFY2(wavStd == refStd && wavDev == refDev,
                 qPrintable(QString("build %1 differs from the plain builder").arg(build + 1)));
        QVERIFY(others.isEmpty());
        QCOMPARE(random.draws, reference.draws);
    }
    QVERIFY(warnings.isEmpty());
}

// Four intervals, four independent noise samples, on every build; the
// standards each carry the deviant's RMS.
void TestSignal::newNoiseInEveryInterval()
{
    StimulusSettings s = defaults(1);
    s.noiseMode = NewInEveryInterval;
    Sequence random;
    QVector<double> time, wavStd, wavDev;
    QVector<QVector<double>> others;
    QVector<double> previousFirst;
    for (int build = 0; build < 2; ++build) {
        random.draws = 0;
        buildStimuli(s, build == 0, std::ref(random), &time, &wavStd, &wavDev, &others);
        // Three standards and one deviant of 24000 samples each, on the run build as well as on
        // the full one.
        QCOMPARE(random.draws, 4 * 24000);
        QCOMPARE(others.size(), 2);
        // Listed with the three standards first and the deviant last, which is not a playing
        // order. Both extra standards must exist before they are indexed, hence the size check
        // above.
        const QVector<QVector<double>> intervals{wavStd, others[0], others[1], wavDev};
        for (int a = 0; a < 4; ++a) {
            QCOMPARE(intervals[a].size(), 24000);
            const double r = ::rms(intervals[a]), rDev = ::rms(wavDev);
            QVERIFY2(std::abs(r - rDev) <= 1e-12 * rDev,
                     qPrintable(QString("sample %1 RMS %2, deviant %3").arg(a).arg(r).arg(rDev)));
            // Visits each of the six pairs once. The limit of 0.04 is about six standard
            // deviations, so chance alone will hardly trip it.
            for (int b = a + 1; b < 4; ++b) {
                // 24000 independent samples: |r| has a standard deviation of 0.0065.
                const double c = correlation(intervals[a], intervals[b]);
                QVERIFY2(std::abs(c) < 0.04, qPrintable(QString("samples %1 and %2 correlate "
                                                                "%3 (limit 0.04)")
                                                            .arg(a)
                                                            .arg(b)
                                                            .arg(c)));
            }
        }
        // Drawn again for the next trial, also during a run.
        if (!previousFirst.isEmpty())
            QVERIFY2(std::abs(correlation(previousFirst, wavStd)) < 0.04,
                     "the first standard was not drawn anew");
        previousFirst = wavStd;
    }

    // A frozen standard: one sample for every standard interval, kept.
    s.noiseMode = FrozenStandard;
    // A full build is needed after the mode change, so that there is a standard to freeze; the
    // next build then has to keep it.
    buildStimuli(s, true, std::ref(random), &time, &wavStd, &wavDev, &others);
    const QVector<double> frozen = wavStd;
    random.draws = 0;
    buildStimuli(s, false, std::ref(random), &time, &wavStd, &wavDev, &others);
    QCOMPARE(random.draws, 24000);
    QVERIFY(others.isEmpty());
    // Correlation ignores scale, so matching the standard's level to the new deviant passes, while
    // fresh noise would come out near 0.
    QVERIFY2(correlation(frozen, wavStd) > 1.0 - 1e-12, "the frozen standard changed");
}

void TestSignal::levelsFitTheAmplitude_data()
{
    QTest::addColumn<double>("cf");
    QTest::addColumn<double>("durS");
    QTest::addColumn<double>("fd");  // deviant at cf * (1 - fd), as the staircase puts it
    QTest::addColumn<double>("amp"); // of both stimuli
    QTest::addColumn<double>("levelDbFs");
    QTest::addColumn<bool>("oldRefused"); // the standard raised to the deviant clipped
    // The frequency task's defaults along the staircase's first steps.
    QTest::newRow("defaults, fd 5 %") << 1000.0 << 0.6 << 0.05 << 1.0 << 0.0 << false;
    // A step of the staircase multiplies or divides fd by 10^0.1 = 1.2589: from 5 % up to 6.29 %
    // or down to 3.97 %.
    QTest::newRow("defaults, fd 6.3 % (one wrong answer)")
        << 1000.0 << 0.6 << 0.05 * std::pow(10.0, 0.1) << 1.0 << 0.0 << false;
    QTest::newRow("defaults, fd 4.0 % (three right)")
        << 1000.0 << 0.6 << 0.05 / std::pow(10.0, 0.1) << 1.0 << 0.0 << false;
    QTest::newRow("defaults, fd 1 %") << 1000.0 << 0.6 << 0.01 << 1.0 << 0.0 << false;
    QTest::newRow("defaults, fd 0.2 %") << 1000.0 << 0.6 << 0.002 << 1.0 << 0.0 << true;
    QTest::newRow("defaults, fd 30 %") << 1000.0 << 0.6 << 0.3 << 1.0 << 0.0 << false;
    QTest::newRow("500 Hz, 0.3 s, fd 7 %") << 500.0 << 0.3 << 0.07 << 1.0 << 0.0 << false;
    QTest::newRow("2000 Hz, 0.25 s, fd 3 %") << 2000.0 << 0.25 << 0.03 << 1.0 << 0.0 << false;
    QTest::newRow("1234.5 Hz, 0.1 s, fd 2 %") << 1234.5 << 0.1 << 0.02 << 1.0 << 0.0 << false;
    // Here the limit is 0.5 * 10^(-6 / 20), about 0.2506, which shows that the bound follows both
    // amplitude and level and is not fixed at 1.
    QTest::newRow("amp 0.5 at -6 dB FS, fd 0.2 %") << 1000.0 << 0.6 << 0.002 << 0.5 << -6.0 << true;
}

// Standard and deviant leave the builder with one RMS and no sample beyond
// their amplitude (at the level), on the full build and on the builds of a
// run; where the standard cannot be raised the deviant is lowered, never
// raised. Rows that clipped before show where this mattered.
void TestSignal::levelsFitTheAmplitude()
{
    QFETCH(double, cf);
    QFETCH(double, durS);
    QFETCH(double, fd);
    QFETCH(double, amp);
    QFETCH(double, levelDbFs);
    QFETCH(bool, oldRefused);
    StimulusSettings s = defaults(0);
    s.levelDbFs = levelDbFs;
    // The highest sample value allowed once the level is applied; at 0 dB FS it is the amplitude
    // itself.
    const double limit = amp * std::pow(10.0, levelDbFs / 20.0);
    for (int k = 0; k < 2; ++k) {
        s.stimulus[k].nSamples = int(std::floor(s.fs * durS));
        s.stimulus[k].md = 0.0;
        s.stimulus[k].amp = amp;
        s.stimulus[k].cf = cf;
    }
    QVector<double> time, wavStd, wavDev;
    // A full build at the row's deviant, then one during a run at a nearby value.
    for (const double f : {fd, fd * 0.8}) {
        s.stimulus[1].cf = cf * (1 - f);
        // The exact comparison is sound because the list holds fd itself. It needs a non-zero fd,
        // as otherwise both passes would count as full builds.
        const bool full = f == fd;
        buildStimuli(
            s, full, [] { return 0; }, &time, &wavStd, &wavDev);
        StimulusSettings plain = s;
        // Gives the two waveforms at the same level but without equalising, as the baseline for
        // the factors below. This side is always a full build, so it does not depend on the
        // earlier pass.
        plain.equalizeRms = false;
        QVector<double> t, plainStd, plainDev;
        buildStimuli(
            plain, true, [] { return 0; }, &t, &plainStd, &plainDev);
        // The column describes the row's own deviant, not the nearby one of the second pass.
        if (full) {
            QVector<double> oldStd = plainStd;
            equalizeRms(&oldStd, plainDev);
            // Rounding to float first means an excess too small for float precision does not count
            // as clipping.
            QCOMPARE(float(peak(oldStd) / limit) > 1.0f, oldRefused);
        }
        const double rStd = ::rms(wavStd), rDev = ::rms(wavDev);
        const double db = 20 * std::log10(rStd / rDev);
        QVERIFY2(std::abs(db) < 1e-9, qPrintable(QString("standard %1 dB re deviant").arg(db)));
        // Compared without a tolerance, since even the smallest excess over the limit would break
        // the rule being tested.
        QVERIFY2(peak(wavStd) <= limit && peak(wavDev) <= limit,
                 qPrintable(QString("peaks %1 and %2, amplitude %3")
                                .arg(peak(wavStd), 0, 'g', 17)
                                .arg(peak(wavDev), 0, 'g', 17)
                                .arg(limit, 0, 'g', 17)));
        // The deviant is its synthesised self times one factor of at most 1.
        const double factor = ::rms(wavDev) / ::rms(plainDev);
        QVERIFY2(factor <= 1.0, qPrintable(QString::number(factor, 'g', 17)));
        for (int i = 0; i < wavDev.size(); i += 101)
            QVERIFY(std::abs(wavDev[i] - factor * plainDev[i]) <= 1e-12);
        // The standard is the same waveform, only scaled.
        const double stdFactor = ::rms(wavStd) / ::rms(plainStd);
        for (int i = 0; i < wavStd.size(); i += 101)
            QVERIFY(std::abs(wavStd[i] - stdFactor * plainStd[i]) <= 1e-12);
    }
}

void TestSignal::modulationDefaultsUnchanged_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("noiseMode");
    QTest::addColumn<double>("levelDbFs");
    QTest::newRow("noise, new in every interval") << 1 << int(NewInEveryInterval) << 0.0;
    QTest::newRow("noise, frozen standard") << 1 << int(FrozenStandard) << 0.0;
    QTest::newRow("sinusoid") << 0 << int(FrozenStandard) << 0.0;
}

// The modulation task at its defaults plays, bit for bit, what the builder
// made before the levels were kept within the amplitude: every standard
// scaled to the deviant as it was synthesised, the deviant untouched; along
// a run's depths, wherever that old build fitted full scale (where it did
// not, it was refused and nothing was played).
void TestSignal::modulationDefaultsUnchanged()
{
    QFETCH(int, soundType);
    QFETCH(int, noiseMode);
    QFETCH(double, levelDbFs);
    StimulusSettings s = defaults(soundType);
    s.noiseMode = noiseMode;
    s.levelDbFs = levelDbFs;
    const double factor = std::pow(10.0, levelDbFs / 20.0);
    // Only noise can be renewed, so a sinusoid has no extra standards whatever the mode says.
    const bool newNoise = soundType == 1 && noiseMode == NewInEveryInterval;
    Sequence random, reference;
    QVector<double> time, wavStd, wavDev, refStd, refDev;
    QVector<QVector<double>> others, refOthers;
    int build = 0, compared = 0;
    // The first depth gets the full build and the other six are builds within a run, so the order
    // of the list matters.
    for (const double md : {0.5, 1.0, 0.7, 0.25, 0.1, 0.03, 0.01}) {
        const bool full = build++ == 0;
        s.stimulus[1].md = md;
        buildStimuli(s, full, std::ref(random), &time, &wavStd, &wavDev, &others);
        // Applies the level straight after the synthesis and before the equalising below. At 0 dB
        // the factor is 1 and the multiplication leaves the bits unchanged.
        auto make = [&](QVector<double> *v, int k) {
            synthesizeStimulus(v, s.stimulus[k], s.fs, soundType, true, std::ref(reference));
            for (double &x : *v)
                x *= factor;
        };
        // A frozen standard is synthesised once and afterwards only rescaled; in the other noise
        // mode it is drawn again each time. The draws run first standard, deviant, then the extra
        // standards, and must match the builder's order to stay in step.
        if (full || newNoise)
            make(&refStd, 0);
        make(&refDev, 1);
        refOthers.resize(newNoise ? 2 : 0);
        for (QVector<double> &o : refOthers)
            make(&o, 0);
        equalizeRms(&refStd, refDev);
        for (QVector<double> &o : refOthers)
            equalizeRms(&o, refDev);
        // Holds pointers to avoid copying the waveforms; they are used only within this pass,
        // before refOthers is resized again.
        QVector<const QVector<double> *> old{&refStd, &refDev};
        for (const QVector<double> &o : refOthers)
            old.append(&o);
        double oldPeak = 0;
        for (const QVector<double> *v : old)
            oldPeak = std::max(oldPeak, peak(*v));
        // Skips the comparison when the reference goes beyond full scale. Both sequences have
        // already drawn for this depth, so the next pass still starts in step.
        if (float(oldPeak) > 1.0f)
            continue;
        ++compared;
        QVERIFY2(wavStd == refStd && wavDev == refDev && others == refOthers,
                 qPrintable(QString("depth %1 differs from the old builder").arg(md)));
    }
    // Keeps the skip from emptying the test: at least five of the seven depths must really have
    // been compared.
    QVERIFY2(compared >= 5, qPrintable(QString("%1 builds compared").arg(compared)));
}

void TestSignal::rampShape_data()
{
    QTest::addColumn<double>("fs");
    QTest::addColumn<int>("nSamples");
    QTest::addColumn<double>("rampS");
    QTest::addColumn<int>("nRamp"); // ramp length in samples
    QTest::newRow("none") << 40000.0 << 24000 << 0.0 << 0;
    QTest::newRow("10 ms at 40 kHz") << 40000.0 << 24000 << 0.010 << 400;
    // 0.00501 * 40000 = 200.4, which goes to 200.
    QTest::newRow("5.01 ms: nearest sample") << 40000.0 << 24000 << 0.00501 << 200;
    // The longest ramp that fits: 12000 samples in and 12000 out fill the 24000 exactly, without
    // overlap.
    QTest::newRow("half the duration") << 40000.0 << 24000 << 0.3 << 12000;
    // 2.5 samples round to 3, which would overlap the offset ramp.
    QTest::newRow("half of 5 samples") << 1000.0 << 5 << 0.0025 << 2;
}

// Both stimuli get raised-cosine onset and offset ramps: the first and last
// samples are 0 and the weights rise as (1 - cos(pi i / n)) / 2.
void TestSignal::rampShape()
{
    QFETCH(double, fs);
    QFETCH(int, nSamples);
    QFETCH(double, rampS);
    QFETCH(int, nRamp);
    QCOMPARE(rampSamples(rampS, fs, nSamples), nRamp);
    StimulusSettings s = defaults(1);
    s.fs = fs;
    // Equalising would add a scale factor of its own to the weights compared below.
    s.equalizeRms = false;
    for (StimulusParameters &p : s.stimulus)
        p.nSamples = nSamples;
    // Two sequences with one seed give the plain and the ramped build the same noise, so dividing
    // out the noise is not needed to see the weights.
    Sequence plainRandom, rampedRandom;
    QVector<double> time, plainStd, plainDev, rampedStd, rampedDev;
    buildStimuli(s, true, std::ref(plainRandom), &time, &plainStd, &plainDev);
    // Set between the two builds, so the first one runs with the ramp duration that the settings
    // start with and serves as the unramped reference.
    s.rampDurS = rampS;
    buildStimuli(s, true, std::ref(rampedRandom), &time, &rampedStd, &rampedDev);

    // Without a ramp the edge samples are plain noise and need not be 0.
    if (nRamp > 0) {
        QCOMPARE(rampedStd.first(), 0.0);
        QCOMPARE(rampedStd.last(), 0.0);
        QCOMPARE(rampedDev.first(), 0.0);
        QCOMPARE(rampedDev.last(), 0.0);
    }
    for (int i = 0; i < nSamples; ++i) {
        // Distance to the nearer end, which covers both ramps with one formula. For 5 samples and
        // a ramp of 2 the distances are 0, 1, 2, 1, 0 and the weights 0, 0.5, 1, 0.5, 0. With
        // nRamp 0 the condition is false, so nothing is divided by zero.
        const int fromEdge = std::min(i, nSamples - 1 - i);
        const double w = fromEdge < nRamp ? (1 - std::cos(M_PI * fromEdge / nRamp)) / 2 : 1.0;
        for (const auto &pair :
             {qMakePair(&plainStd, &rampedStd), qMakePair(&plainDev, &rampedDev)})
            QVERIFY2(std::abs((*pair.second)[i] - w * (*pair.first)[i]) <= 1e-15,
                     qPrintable(QString("sample %1: %2, expected weight %3 times %4")
                                    .arg(i)
                                    .arg((*pair.second)[i], 0, 'g', 17)
                                    .arg(w, 0, 'g', 17)
                                    .arg((*pair.first)[i], 0, 'g', 17)));
    }
    // The ramp length is capped at half the samples, so the ramp helper has no reason to report a
    // vector that is too short.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestSignal::levelScalesEverything_data()
{
    QTest::addColumn<double>("levelDbFs");
    QTest::addColumn<double>("factor");
    QTest::newRow("0 dB FS: unchanged") << 0.0 << 1.0;
    // 20 * log10(2) = 6.0206, so this level is chosen to give exactly one half: 10^(-log10(2)) =
    // 0.5.
    QTest::newRow("-6.0206 dB FS: half") << -20 * std::log10(2.0) << 0.5;
    QTest::newRow("-20 dB FS: a tenth") << -20.0 << 0.1;
    QTest::newRow("-100 dB FS") << -100.0 << 1e-5;
}

// Every interval, ramped and equalised, is scaled by 10^(level / 20).
void TestSignal::levelScalesEverything()
{
    QFETCH(double, levelDbFs);
    QFETCH(double, factor);
    QCOMPARE(levelFactor(levelDbFs), factor);
    StimulusSettings s = defaults(1);
    s.noiseMode = NewInEveryInterval;
    s.rampDurS = 0.01;
    // The same seed on both sides means any difference between the builds comes from the level
    // alone.
    Sequence fullScaleRandom, random;
    QVector<double> time, fullStd, fullDev, wavStd, wavDev;
    QVector<QVector<double>> fullOthers, others;
    buildStimuli(s, true, std::ref(fullScaleRandom), &time, &fullStd, &fullDev, &fullOthers);
    // Must come after the first build, which supplies the full-scale reference.
    s.levelDbFs = levelDbFs;
    buildStimuli(s, true, std::ref(random), &time, &wavStd, &wavDev, &others);
    // Both lists use the same order, so index k means the same stimulus in each of them.
    const QVector<QVector<double>> full{fullStd, fullOthers[0], fullOthers[1], fullDev};
    const QVector<QVector<double>> scaled{wavStd, others[0], others[1], wavDev};
    // The tolerance shrinks with the factor. At -100 dB FS the samples are around 1e-5 or smaller,
    // and a fixed tolerance would be far looser there.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < full[k].size(); ++i)
            QVERIFY2(std::abs(scaled[k][i] - factor * full[k][i]) <= 1e-13 * factor,
                     qPrintable(QString("stimulus %1, sample %2: %3, expected %4 times %5")
                                    .arg(k)
                                    .arg(i)
                                    .arg(scaled[k][i], 0, 'g', 17)
                                    .arg(factor)
                                    .arg(full[k][i], 0, 'g', 17)));
}

// The ordinal counts standard intervals from 0 and skips the deviant. With the deviant in the
// second place, indices 0, 2 and 3 give 0, 1 and 2. The deviant itself and indices outside the
// sequence, here -1 and 4, give -1.
void TestSignal::standardOrdinal_data()
{
    QTest::addColumn<QVector<bool>>("sequence");
    QTest::addColumn<QVector<int>>("ordinals"); // for k = -1 .. 4
    QTest::newRow("deviant in 2") << QVector<bool>{false, true, false, false}
                                  << QVector<int>{-1, 0, -1, 1, 2, -1};
    QTest::newRow("deviant in 3") << QVector<bool>{false, false, true, false}
                                  << QVector<int>{-1, 0, 1, -1, 2, -1};
}

void TestSignal::standardOrdinal()
{
    QFETCH(QVector<bool>, sequence);
    QFETCH(QVector<int>, ordinals);
    const QVector<double> first{1.0};
    const QVector<QVector<double>> others{{2.0}, {3.0}};
    for (int k = -1; k <= 4; ++k) {
        // The table starts at k = -1, so its entries are shifted by one.
        const int ordinal = ordinals[k + 1];
        QVERIFY2(::standardOrdinal(k, sequence) == ordinal,
                 qPrintable(QString("interval index %1: %2, expected %3")
                                .arg(k)
                                .arg(::standardOrdinal(k, sequence))
                                .arg(ordinal)));
        // The first standard interval, and any interval without a sample of
        // its own, plays the one the charts show.
        const QVector<double> &expected = ordinal >= 1 ? others[ordinal - 1] : first;
        // Compares addresses, not contents: the function must return a reference to one of its
        // arguments and not a copy.
        QCOMPARE(&intervalStandard(k, sequence, first, others), &expected);
        // With an empty list, as for a frozen standard, each interval gets the first standard.
        QCOMPARE(&intervalStandard(k, sequence, first, {}), &first);
    }
}

// Builds a main() without a GUI application, which fits warnings that go to the recording handler
// instead of a dialog. The moc include after it is needed because the Q_OBJECT class is declared
// in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSignal)
#include "tst_signal.moc"
