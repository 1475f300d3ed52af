#pragma once

#include <QObject>
#include <QVector>
#include <QtCharts/QChartGlobal>

class QCheckBox;
namespace QtCharts {
class QCategoryAxis;
class QChart;
class QLogValueAxis;
class QValueAxis;
} // namespace QtCharts

// The trend's value axis on a log scale, chosen by the experimenter with the
// "Log axis" check box beside the chart. The series keep their values: a
// hidden QLogValueAxis carries them, and a category axis on log10 of the
// values shows labels and grid lines at 1, 2, 5 × 10^k (QLogValueAxis labels
// powers of its base only). Cleared, the window's linear axis is back with
// the range its own rules gave it.
//
// A value of 0 or below has no place on a log axis. While any series holds
// one, the linear axis is shown, the box stays checked and says why; the
// next trend that holds none (after "View") is drawn on the log axis again.
class TrendLogAxis : public QObject
{
    Q_OBJECT

public:
    explicit TrendLogAxis(QObject *parent = nullptr);

    // The check box, for the window to lay out (the layout then owns it);
    // objectName "checkBoxTrendLogAxis", so that the panel remembers it.
    QCheckBox *checkBox() const { return m_checkBox; }
    // The chart whose series the axis carries and the vertical axis it
    // stands in for, which keeps its title, fonts and range rules.
    void attach(QtCharts::QChart *chart, QtCharts::QValueAxis *linear);

    // Before `values` are added to the series: one that a log axis cannot
    // draw brings the linear axis back first.
    void admit(const QVector<double> &values);
    // After the series changed: the log axis fitted to all of their points.
    void fit();

    bool logShown() const { return m_logShown; }
    QtCharts::QLogValueAxis *logAxis() const { return m_log; }
    QtCharts::QCategoryAxis *tickAxis() const { return m_ticks; }

private:
    void show(bool log);
    void setNote(bool undrawable);

    QCheckBox *m_checkBox;
    QtCharts::QChart *m_chart = nullptr;
    QtCharts::QValueAxis *m_linear = nullptr;
    QtCharts::QLogValueAxis *m_log;
    QtCharts::QCategoryAxis *m_ticks;
    bool m_logShown = false;
};
