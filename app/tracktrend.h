#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

namespace QtCharts {
class QLineSeries;
}
class BlockWindow;
class InterleavedTracks;

// The trend of an interleaved block: one series per track in the window's
// trend chart, in place of the window's own, while the tracks play and after
// their end, until the next run starts.
class TrackTrend : public QObject
{
    Q_OBJECT

public:
    TrackTrend(BlockWindow &window, QObject *parent);

    // The trend drawn anew with a series named by `names` for each track,
    // holding the trials each has answered.
    void show(const QStringList &names, const InterleavedTracks &tracks);
    // The trial just answered in the window, of `track`, on its series.
    void addPoint(int track);
    // The window's own series shown again.
    void remove();

private:
    BlockWindow &w;
    std::vector<QtCharts::QLineSeries *> m_series;
};
