#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cmath>

// Reading the runs of a results folder from their descriptions, for the
// "Runs" window. Pure: no widget, nothing written.

// One run as its description tells it. Numbers that the description gives as
// null are NaN here.
struct RunEntry
{
    QString path;        // the description's path
    QString startedText; // as written, ISO 8601 with offset
    QDateTime started;   // parsed; sorts the runs into start order
    QString subjectCode;
    QString sessionType;
    int sessionNumber = 0;
    QString soundType;
    QString mainParameter;
    QString noise;     // the noise carrier's mode; empty for a sinusoid
    double level = 0;  // in levelUnit
    QString levelUnit; // "dB FS" or "dB SPL"
    QString ear;       // "both", "left", "right"
    // What else is heard: the standard's carrier and modulation frequency
    // (Hz), both durations (ms), the ramps (ms); and a block's condition
    // name (empty for a run of its own).
    double carrierHz = 0;
    QString carrier; // as the table shows it: "1000 Hz", or "noise"
    double modulationHz = 0;
    double durationStdMs = 0;
    double durationDevMs = 0;
    double rampsMs = 0;
    QString conditionName;
    // The interval layout's name (intervalLayoutNames()), the default's when
    // the description has none; empty for one that is not offered.
    QString intervals;
    int trials = 0;
    bool completed = false;
    double threshold = 0;          // in thresholdUnit; NaN when not completed
    QString thresholdUnit;         // "%" or "Hz"
    double meanReactionTimeMs = 0; // NaN without trials
    QString resultsFile;           // as the description names it
    // The fitted threshold and its 95 % interval, in thresholdUnit; NaN for
    // a run without a trusted fit, or described before the fit was made.
    double fitThreshold = std::nan("");
    double ciLow = std::nan("");
    double ciHigh = std::nan("");
    // The run's method (settings.method; the weighted up-down when absent)
    // and its own estimate (analysis.methodEstimate, in thresholdUnit); NaN
    // where the description has none.
    QString method = QStringLiteral("weighted up-down");
    double methodThreshold = std::nan("");
    double methodLow = std::nan("");
    double methodHigh = std::nan("");
    // The check of what was played (the description's `playback`): trials
    // checked and of them played as built; trialsChecked is -1 for a run not
    // checked, or described before the check was made.
    int trialsChecked = -1;
    int playedAsBuilt = 0;
    // "56 of 56", or "not checked".
    QString playedAsBuiltText() const;
    // Session type, the block's condition name, sound type, carrier, main
    // parameter, modulation, durations, ramps, noise and level with its unit
    // ("test, AM500, sinusoid 500 Hz, modulation depth, 40 Hz, 600/600 ms,
    // 0 dB FS"): every setting that changes what is heard. Runs of one
    // condition are
    // comparable.
    QString condition() const;
};

enum class DescriptionKind {
    Run,      // a run's description: entry filled
    Settings, // a settings file or a block file of this program
    Other,    // not JSON, cut short, or another program's JSON
};

// What the bytes of a file named *.json are. A run's description needs the
// program's name, its start, completion, trials, threshold and unit, and the
// settings that name the condition; a missing or ill-typed one makes it
// Other. Optional keys: settings.noise, settings.levelUnit ("dB SPL" takes
// settings.levelDbSpl, else settings.levelDbFs), audio.ear ("both" when
// absent), settings.intervals (the default layout when absent), analysis.fit's
// threshold, ciLow and ciHigh, playback's trialsChecked and playedAsBuilt
// (when its checked is true).
DescriptionKind readRunDescription(const QByteArray &bytes, RunEntry *entry);

// Progress of indexRuns, read by another thread while it runs.
struct IndexProgress
{
    std::atomic<int> found{-1}; // *.json files found; -1 while still listing
    std::atomic<int> read{0};   // of them read so far
    std::atomic<bool> cancel{false};
};

struct RunIndex
{
    QVector<RunEntry> runs;   // in start order (then by path)
    int skipped = 0;          // *.json files that are not run descriptions
    QStringList skippedFiles; // their paths
};

// Every run description in `folder` and its subfolders (files named *.json,
// "*.description.json" included). A file named *.json is skipped, and
// counted, when it is not a run's description, unless it is one of this
// program's settings files or the results file that a description names.
// Only reads; safe to run in a worker thread. `progress` may be null.
RunIndex indexRuns(const QString &folder, IndexProgress *progress = nullptr);

// Mean and sample standard deviation (n - 1) of the finite values; n counts
// them; sd is NaN for fewer than two, mean for none.
struct Spread
{
    int n = 0;
    double mean = 0;
    double sd = 0;
};
Spread spreadOf(const QVector<double> &values);

// The CSV columns, in order; `intervals` holds the layout's short name
// (intervalLayoutKeys(): "4", "3", "3any", "2").
QStringList runsCsvHeader();

// The runs as CSV: comma separated, a header row, one row per run, '.' as
// decimal point, UTF-8 without byte-order mark, LF line ends; fields holding
// a comma, a quote, a line break or outer spaces are quoted ("" for a quote).
// completed is TRUE or FALSE, a number that is not known an empty field: what
// pandas' read_csv and R's read.csv read with their defaults.
QByteArray runsCsv(const QVector<RunEntry> &runs);
