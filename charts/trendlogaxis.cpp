/*
 * Exchanges the trend chart's vertical axis between the window's linear one and a pair made here,
 * a hidden log axis and a visible category axis. After attach, fit reads the series' points,
 * decides which scale can be shown and sets the ranges, while admit looks at values about to be
 * added. Both hand the exchange to show, and m_logShown records which set the chart holds.
 * Toggling the check box runs fit.
 */
#include "trendlogaxis.h"

#include "chartdata.h"

#include <QCheckBox>
#include <QDebug>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <cmath>
#include <limits>

using namespace QtCharts;

namespace {
const char *const kLabel = "Log axis";
const char *const kUndrawableLabel = "Log axis (a value is 0 or below: linear shown)";

struct Extent
{
    // The ends start inverted so that the first value sets both. If none is added they stay
    // infinite, which logAxis turns into 1 ... 100.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool undrawable = false; // a value of 0 or below, or not a number

    void add(double v)
    {
        if (!(v > 0.0) || !std::isfinite(v)) {
            undrawable = true;
            return;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

Extent extentOf(const QChart *chart)
{
    Extent e;
    for (QAbstractSeries *s : chart->series())
        if (auto *xy = qobject_cast<QXYSeries *>(s))
            for (const QPointF &p : xy->pointsVector())
                e.add(p.y());
    return e;
}
} // namespace

TrendLogAxis::TrendLogAxis(QObject *parent)
    : QObject(parent)
    , m_checkBox(new QCheckBox(kLabel))
    , m_log(new QLogValueAxis(this))
    , m_ticks(new QCategoryAxis(this))
{
    m_checkBox->setObjectName("checkBoxTrendLogAxis");
    m_checkBox->setToolTip("The track's values on a logarithmic axis (the deviant moves in dB)");
    m_log->setBase(10.0);
    // It only places the points; the category axis beside it is what shows.
    m_log->setVisible(false);
    // Puts each label at its tick's value instead of midway between two ticks.
    m_ticks->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    connect(m_checkBox, &QCheckBox::toggled, this, [this] { fit(); });
}

void TrendLogAxis::attach(QChart *chart, QValueAxis *linear)
{
    m_chart = chart;
    m_linear = linear;
    m_ticks->setLabelsFont(linear->labelsFont());
    m_ticks->setTitleFont(linear->titleFont());
    m_ticks->setTitleText(linear->titleText());
    // The fonts are copied once above, but the title has to follow later changes, such as a new
    // main parameter.
    connect(linear, &QAbstractAxis::titleTextChanged, m_ticks, &QAbstractAxis::setTitleText);
    fit();
}

void TrendLogAxis::admit(const QVector<double> &values)
{
    // The linear axis can take any value, so there is nothing to prepare. This also covers a call
    // before attach, when there is no chart.
    if (!m_logShown)
        return;
    Extent e;
    for (double v : values)
        e.add(v);
    if (e.undrawable) {
        show(false);
        setNote(true);
    }
}

void TrendLogAxis::fit()
{
    if (!m_chart)
        return;
    const Extent e = extentOf(m_chart);
    const bool wanted = m_checkBox->isChecked();
    setNote(wanted && e.undrawable);
    if (!wanted || e.undrawable) {
        show(false);
        return;
    }
    const LogAxis a = ::logAxis(e.lo, e.hi);
    m_log->setRange(a.min, a.max);
    // Categories are known by their labels, and a label still present could not be appended again,
    // so the old ones go first.
    for (const QString &label : m_ticks->categoriesLabels())
        m_ticks->remove(label);
    // Both axes must span the same interval for labels and points to line up. For 2 ... 500 this
    // one runs from about 0.301 to 2.699, with 50 at about 1.699.
    m_ticks->setRange(std::log10(a.min), std::log10(a.max));
    m_ticks->setStartValue(std::log10(a.min));
    for (double t : a.ticks)
        m_ticks->append(logTickLabel(t), std::log10(t));
    show(true);
}

void TrendLogAxis::show(bool log)
{
    if (log != m_logShown) {
        // The axes out of the chart are this object's (the chart gives them
        // up), the ones in it the chart's.
        const QList<QAbstractAxis *> out =
            log ? QList<QAbstractAxis *>{m_linear} : QList<QAbstractAxis *>{m_log, m_ticks};
        const QList<QAbstractAxis *> in =
            log ? QList<QAbstractAxis *>{m_log, m_ticks} : QList<QAbstractAxis *>{m_linear};
        for (QAbstractAxis *a : out) {
            m_chart->removeAxis(a);
            a->setParent(this);
        }
        for (QAbstractAxis *a : in)
            m_chart->addAxis(a, Qt::AlignLeft);
        m_logShown = log;
    }
    // Series added since (an interleaved block's tracks) may have taken
    // either vertical axis.
    QAbstractAxis *carrier = log ? static_cast<QAbstractAxis *>(m_log) : m_linear;
    for (QAbstractSeries *s : m_chart->series()) {
        // The category axis must not carry a series: its scale is log10 of the values, so a value
        // of 100 would be placed at 100 instead of 2.
        if (s->attachedAxes().contains(m_ticks))
            s->detachAxis(m_ticks);
        if (!s->attachedAxes().contains(carrier))
            s->attachAxis(carrier);
    }
}

void TrendLogAxis::setNote(bool undrawable)
{
    const QString text = undrawable ? kUndrawableLabel : kLabel;
    // fit runs after each trial, so stopping here when nothing changed keeps the message below to
    // one per change.
    if (m_checkBox->text() == text)
        return;
    m_checkBox->setText(text);
    if (undrawable)
        qInfo().noquote() << "Trend: a value of 0 or below cannot be drawn on a log axis; the "
                             "linear axis is shown";
}
