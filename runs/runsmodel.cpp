/*
 * Turns the runs of a results folder into a sortable, filterable table. The model keeps one vector
 * of runs and answers for a cell in two ways: as text to show, and under SortRole as the value to
 * sort by, so that numbers do not sort as text. The proxy on top of it orders the rows by that
 * value and tests them against its filters, and gives the runs back in start order or in table
 * order. fitWidths() stands apart and shares out the table's width.
 */
#include "runsmodel.h"

#include <algorithm>

#include <cmath>

QString shownNumber(double v)
{
    return std::isfinite(v) ? QString::number(v, 'g', 6) : QString::fromUtf8("\u2013");
}

namespace {
// A NaN or infinite number becomes an invalid QVariant, because NaN compares false with everything
// and would leave the sort without a consistent order; lessThan() recognises the invalid value.
QVariant sortNumber(double v)
{
    return std::isfinite(v) ? QVariant(v) : QVariant();
}
} // namespace

RunsModel::RunsModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

// The reset makes the proxy and the view drop their indexes and row mappings before the vector
// changes under them. A reference taken from run() must not be kept across this call. The runs are
// stored as given, so the caller has to pass them in start order.
void RunsModel::setRuns(const QVector<RunEntry> &runs)
{
    beginResetModel();
    m_runs = runs;
    endResetModel();
}

int RunsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_runs.size();
}

int RunsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_runs.size())
        return QVariant();
    const RunEntry &e = m_runs[index.row()];
    if (role == Qt::ToolTipRole)
        return e.path;
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case Session:
        case Level:
        case Trials:
        case Threshold:
        case FitThreshold:
        case FitInterval:
        case MeanReactionTime:
        case MethodEstimate:
        case PlayedAsBuilt:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }
    if (role != Qt::DisplayRole && role != SortRole)
        return QVariant();
    const bool sort = role == SortRole;
    switch (index.column()) {
    case Started:
        // To the minute, so that the column fits a laptop's width; the
        // tooltip has the start as written.
        return sort ? QVariant(e.started) : QVariant(e.started.toString("yyyy-MM-dd HH:mm"));
    case Subject:
        return e.subjectCode;
    case SessionType:
        return e.sessionType;
    case Session:
        return sort ? QVariant(e.sessionNumber) : QVariant(QString::number(e.sessionNumber));
    case SoundType:
        // A sinusoid's carrier beside it: runs on other carriers differ.
        return e.carrier == e.soundType ? e.soundType : e.soundType + " " + e.carrier;
    case MainParameter:
        return e.mainParameter;
    case Noise:
        return e.noise;
    case Level:
        return sort ? sortNumber(e.level) : QVariant(shownNumber(e.level) + " " + e.levelUnit);
    case Ear:
        return e.ear;
    case Intervals:
        return e.intervals;
    case Trials:
        return sort ? QVariant(e.trials) : QVariant(QString::number(e.trials));
    case Completed:
        return sort ? QVariant(e.completed) : QVariant(e.completed ? "yes" : "no");
    case Threshold:
        if (sort)
            return sortNumber(e.threshold);
        return std::isfinite(e.threshold) ? shownNumber(e.threshold) + " " + e.thresholdUnit
                                          : shownNumber(e.threshold);
    case FitThreshold:
        if (sort)
            return sortNumber(e.fitThreshold);
        return std::isfinite(e.fitThreshold) ? shownNumber(e.fitThreshold) + " " + e.thresholdUnit
                                             : shownNumber(e.fitThreshold);
    case FitInterval:
        if (sort)
            return sortNumber(e.ciLow);
        return std::isfinite(e.ciLow) && std::isfinite(e.ciHigh)
                   ? QString("%1 to %2 %3")
                         .arg(shownNumber(e.ciLow), shownNumber(e.ciHigh), e.thresholdUnit)
                   : shownNumber(e.ciLow);
    case MeanReactionTime:
        return sort ? sortNumber(e.meanReactionTimeMs)
                    : QVariant(shownNumber(e.meanReactionTimeMs));
    case Method:
        return e.method;
    // For a method with a threshold of its own, 4.2 with limits 3.9 and 4.6 in Hz reads "4.2 Hz
    // (3.9 to 4.6)". Unless both limits are finite the bracket is left out, and without a
    // threshold the dash stands alone.
    case MethodEstimate: {
        const bool own = e.method != QLatin1String("weighted up-down");
        const double v = own ? e.methodThreshold : e.threshold;
        if (sort)
            return sortNumber(v);
        if (!std::isfinite(v))
            return shownNumber(v);
        QString text = shownNumber(v) + " " + e.thresholdUnit;
        if (own && std::isfinite(e.methodLow) && std::isfinite(e.methodHigh))
            text += QString(" (%1 to %2)").arg(shownNumber(e.methodLow), shownNumber(e.methodHigh));
        return text;
    }
    // 38 of 40 trials sort as 0.95; the cast keeps the division from being a whole-number one, and
    // the test of trialsChecked keeps zero out of the divisor.
    case PlayedAsBuilt:
        // By the share played as built; runs not checked last.
        if (sort)
            return e.trialsChecked > 0 ? QVariant(double(e.playedAsBuilt) / e.trialsChecked)
                                       : QVariant();
        return e.playedAsBuiltText();
    default:
        return QVariant();
    }
}

// The names are looked up by column number, so their rows must stay in the order of
// RunsModel::Column, and a column added there needs a row at the same place here. Row headers and
// other roles go to the base class.
QVariant RunsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    // Short headers, so that the table fits a laptop's width; the tooltip
    // names each column whole.
    static const char *const names[ColumnCount][2] = {
        {"Started", "Started"},
        {"Subject", "Subject code"},
        {"Type", "Session type"},
        {"Session", "Session"},
        {"Sound", "Sound type, and a sinusoid's carrier frequency"},
        {"Parameter", "Main parameter"},
        {"Noise", "Noise"},
        {"Level", "Level"},
        {"Ear", "Ear"},
        {"Intervals", "Intervals"},
        {"Trials", "Trials"},
        {"Done", "Completed"},
        {"Threshold", "Threshold"},
        {"Fit", "Fit threshold"},
        {"95 % CI", "95 % CI of the fit threshold"},
        {"RT (ms)", "Mean reaction time (ms)"},
        {"Method", "Method"},
        {"Method's", "Method's threshold (95 %)"},
        {"Played", "Played as built"},
    };
    if (section < 0 || section >= ColumnCount)
        return QVariant();
    return QString(names[section][role == Qt::ToolTipRole ? 1 : 0]);
}

RunsFilter::RunsFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(RunsModel::SortRole);
}

// The field is a filter member passed by reference, so that the setters share this body. The early
// return matters because the window sets all seven filters when one box changes, and
// invalidateFilter() makes the proxy test its rows again.
void RunsFilter::setFilter(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    invalidateFilter();
}

void RunsFilter::setSubject(const QString &code)
{
    setFilter(m_subject, code);
}

void RunsFilter::setSessionType(const QString &type)
{
    setFilter(m_sessionType, type);
}

void RunsFilter::setSoundType(const QString &type)
{
    setFilter(m_soundType, type);
}

void RunsFilter::setMainParameter(const QString &parameter)
{
    setFilter(m_mainParameter, parameter);
}

void RunsFilter::setIntervals(const QString &layoutName)
{
    setFilter(m_intervals, layoutName);
}

void RunsFilter::setCarrier(const QString &carrier)
{
    setFilter(m_carrier, carrier);
}

void RunsFilter::setCondition(const QString &condition)
{
    setFilter(m_condition, condition);
}

// The filters are joined by AND and compare whole strings, case included: with the subject set to
// "A1", runs of "a1" and "A10" are left out.
bool RunsFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *m = qobject_cast<const RunsModel *>(sourceModel());
    if (!m || sourceRow >= m->rowCount())
        return false;
    const RunEntry &e = m->run(sourceRow);
    const auto pass = [](const QString &filter, const QString &value) {
        return filter.isEmpty() || filter == value;
    };
    return pass(m_subject, e.subjectCode) && pass(m_sessionType, e.sessionType) &&
           pass(m_soundType, e.soundType) && pass(m_mainParameter, e.mainParameter) &&
           pass(m_intervals, e.intervals) && pass(m_carrier, e.carrier) &&
           pass(m_condition, e.conditionName);
}

// Walks the source rows and applies the filter test itself, because the proxy's own rows follow
// the table's sorting.
QVector<RunEntry> RunsFilter::shownRuns() const
{
    QVector<RunEntry> shown;
    const auto *m = qobject_cast<const RunsModel *>(sourceModel());
    if (!m)
        return shown;
    // The model holds the runs in start order.
    for (int r = 0; r < m->rowCount(); ++r)
        if (filterAcceptsRow(r, QModelIndex()))
            shown.append(m->run(r));
    return shown;
}

QVector<RunEntry> RunsFilter::rowsInOrder() const
{
    QVector<RunEntry> rows;
    const auto *m = qobject_cast<const RunsModel *>(sourceModel());
    if (!m)
        return rows;
    for (int r = 0; r < rowCount(); ++r)
        rows.append(m->run(mapToSource(index(r, 0)).row()));
    return rows;
}

// An unknown value has to count as the greater one in ascending order and as the lesser one in
// descending order. Ascending, (known, unknown) gives true and the known value goes first;
// descending, the question comes as (unknown, known), gives true as well, and the known value
// again goes first.
bool RunsFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const bool l = left.data(sortRole()).isValid(), r = right.data(sortRole()).isValid();
    if (l != r)
        // Descending order asks lessThan(right, left).
        return sortOrder() == Qt::AscendingOrder ? l : r;
    return QSortFilterProxyModel::lessThan(left, right);
}

// Take wanted widths 100, 300 and 200 with 400 available. Sorted, the first share is 400 / 3 =
// 133, so 100 stays; then (400 - 100) / 2 = 150 is less than 200 and becomes the cap, giving 100,
// 150, 150. If the cap is raised to the minimum, the sum can exceed what is available.
QVector<int> fitWidths(const QVector<int> &wanted, int available, int minimum)
{
    int sum = 0;
    for (int w : wanted)
        sum += w;
    if (sum <= available || wanted.isEmpty())
        return wanted;
    // The largest cap c with sum(min(w, c)) <= available.
    QVector<int> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    int below = 0; // sum of the columns narrower than the cap
    int cap = minimum;
    for (int i = 0; i < sorted.size(); ++i) {
        const int rest = sorted.size() - i;
        const int c = (available - below) / rest;
        // Since the sum is larger than the space, some column must exceed its share, so this test
        // succeeds before the loop runs out.
        if (c < sorted[i]) {
            cap = std::max(minimum, c);
            break;
        }
        below += sorted[i];
    }
    QVector<int> out = wanted;
    for (int &w : out)
        w = std::min(w, cap);
    return out;
}
