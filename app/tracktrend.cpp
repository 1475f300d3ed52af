#include "tracktrend.h"

#include "blockwindow.h"
#include "chartdata.h"
#include "interleavedtracks.h"

#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

TrackTrend::TrackTrend(BlockWindow &window, QObject *parent)
    : QObject(parent)
    , w(window)
{}

void TrackTrend::show(const QStringList &names, const InterleavedTracks &tracks)
{
    remove();
    w.restoreTrend();
    QtCharts::QChart *chart = w.trendChart();
    // The window's own: its run's trials and their reversals.
    for (QtCharts::QAbstractSeries *own : chart->series())
        own->setVisible(false);
    QVector<double> values;
    int most = 0;
    for (int k = 0; k < tracks.count(); ++k) {
        auto *series = new QtCharts::QLineSeries;
        series->setName(names.value(k));
        chart->addSeries(series);
        series->attachAxis(chart->axes(Qt::Horizontal).value(0));
        series->attachAxis(chart->axes(Qt::Vertical).value(0));
        m_series.push_back(series);
        const Data &d = tracks.data(k);
        for (const Record &r : d.records) {
            const double v =
                trendValue(d.mainParameter, r.parameterValue, r.parameterValue, d.cf.value(0));
            series->append(series->count(), v);
            values.append(v);
        }
        most = qMax(most, int(d.records.size()));
    }
    chart->legend()->setVisible(true);
    w.fitTrendAxes(most, values);
}

void TrackTrend::addPoint(int track)
{
    if (track < 0 || track >= int(m_series.size()) || w.run().records.isEmpty())
        return;
    // The window drew the answer on its own (hidden) series, which keeps the
    // value axis's range for every track.
    QtCharts::QLineSeries *series = m_series[track];
    series->append(series->count(), w.lastTrendValue());
    // The window set the trial axis for this track alone; the longest track
    // sets it, once the next trial is under way.
    QTimer::singleShot(0, this, [this] {
        int most = 0;
        for (const QtCharts::QLineSeries *s : m_series)
            most = qMax(most, s->count());
        if (!m_series.empty())
            w.fitTrendAxes(most, {});
    });
}

void TrackTrend::remove()
{
    if (m_series.empty())
        return;
    QtCharts::QChart *chart = w.trendChart();
    for (QtCharts::QLineSeries *s : m_series) {
        chart->removeSeries(s);
        delete s;
    }
    m_series.clear();
    chart->legend()->setVisible(false);
    for (QtCharts::QAbstractSeries *own : chart->series())
        own->setVisible(true);
}
