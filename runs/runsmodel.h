#pragma once

#include "runindex.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

// The runs of a results folder, one row per run, in start order.
class RunsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Started,
        Subject,
        SessionType,
        Session,
        SoundType,
        MainParameter,
        Noise,
        Level,
        Ear,
        Intervals,
        Trials,
        Completed,
        Threshold,
        FitThreshold,
        FitInterval,
        MeanReactionTime,
        Method,
        // The method's own threshold and interval; the reversal mean for the
        // weighted up-down, which has no other.
        MethodEstimate,
        PlayedAsBuilt,
        ColumnCount
    };
    // Qt::DisplayRole is the text shown; SortRole the value sorted by (a
    // number, a time or a text; nothing for a number that is not known, which
    // sorts last).
    static constexpr int SortRole = Qt::UserRole;

    explicit RunsModel(QObject *parent = nullptr);

    void setRuns(const QVector<RunEntry> &runs);
    const QVector<RunEntry> &runs() const { return m_runs; }
    const RunEntry &run(int row) const { return m_runs.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVector<RunEntry> m_runs;
};

// The rows shown: by subject code and by condition (session type, sound type,
// main parameter, interval layout); an empty filter lets every value through. Sorts by
// RunsModel::SortRole.
class RunsFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit RunsFilter(QObject *parent = nullptr);

    void setSubject(const QString &code);
    void setSessionType(const QString &type);
    void setSoundType(const QString &type);
    void setMainParameter(const QString &parameter);
    void setIntervals(const QString &layoutName);
    void setCarrier(const QString &carrier);
    void setCondition(const QString &condition);

    // The shown runs, in start order whatever the table's sorting.
    QVector<RunEntry> shownRuns() const;
    // The shown runs in the table's order (as sorted).
    QVector<RunEntry> rowsInOrder() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    // A number that is not known comes last, whichever the order.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void setFilter(QString &field, const QString &value);
    QString m_subject, m_sessionType, m_soundType, m_mainParameter, m_intervals, m_carrier,
        m_condition;
};

// Text of a number shown in the table: six significant digits, "–" for one
// that is not known.
QString shownNumber(double v);

// Column widths that fit `available` pixels: `wanted` as it is when it fits;
// otherwise the widest columns are narrowed, all to one width, until the sum
// fits, and narrower columns keep theirs. No width goes below `minimum`.
QVector<int> fitWidths(const QVector<int> &wanted, int available, int minimum = 40);
