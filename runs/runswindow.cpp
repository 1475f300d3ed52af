/*
 * Shows the runs of one results folder as a filtered table, a threshold chart and a text of means
 * and spreads, and exports the rows. refresh() reads the folder on a worker thread while a timer
 * polls the shared progress; takeIndex() then hands the runs to the model, refills the filter
 * boxes and fits the columns. A changed box goes through filtersChanged() to the proxy and on to
 * showSelection(), which rebuilds the chart and the texts. setFolder() alone reads nothing, so
 * refresh() has to follow it.
 */
#include "runswindow.h"

#include <QLayout>

#include <QScrollBar>

#include "resultsfile.h"
#include "runsmodel.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace QtCharts;

const char *const RunsWindow::kAll = "all";

namespace {
QString twoDecimals(double v)
{
    return QString::number(v, 'f', 2);
}

// The "all" entry is added before filterRow() connects the box, so it sets off no filtering. It
// must stay at index 0, where chosen() expects it.
QComboBox *filterBox()
{
    auto *b = new QComboBox;
    b->addItem(RunsWindow::kAll);
    b->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return b;
}

// The filter's value: empty for "all".
QString chosen(const QComboBox *b)
{
    return b->currentIndex() <= 0 ? QString() : b->currentText();
}
} // namespace

// Groups the runs by condition in the order they first appear; a separate list keeps that order
// because a QMap iterates by key. A condition is listed before its threshold is checked, so one
// without a usable threshold still gets a line. The unit is that of the condition's first run.
QString spreadText(const QVector<RunEntry> &shown)
{
    QStringList order;
    QMap<QString, QVector<double>> thresholds;
    QMap<QString, QString> units;
    for (const RunEntry &e : shown) {
        const QString c = e.condition();
        if (!order.contains(c)) {
            order.append(c);
            units[c] = e.thresholdUnit;
        }
        if (e.completed && std::isfinite(e.threshold))
            thresholds[c].append(e.threshold);
    }
    if (order.isEmpty())
        return "No run shown.";
    QStringList lines;
    for (const QString &c : qAsConst(order)) {
        const Spread s = spreadOf(thresholds.value(c));
        const QString unit = units.value(c);
        QString line = c + ": ";
        if (s.n == 0)
            line += "no completed run";
        else if (s.n == 1)
            line += QString("mean %1 %2, SD needs two runs (n = 1)").arg(twoDecimals(s.mean), unit);
        else
            line += QString("mean %1 %2, SD %3 %2 (n = %4)")
                        .arg(twoDecimals(s.mean), unit, twoDecimals(s.sd))
                        .arg(s.n);
        lines << line;
    }
    return lines.join('\n');
}

QString skippedText(const QStringList &skipped, const QString &folder)
{
    // Nothing to say when every file was read; else which ones were not.
    if (skipped.isEmpty())
        return QString();
    const QDir dir(folder);
    QStringList names;
    for (const QString &path : skipped)
        names << dir.relativeFilePath(path);
    if (skipped.size() == 1)
        return QString("1 file named *.json was skipped: it is not a run description (%1).")
            .arg(names.first());
    // The count goes in first: a later arg() also searches text already inserted, so file names,
    // which may contain something like %1, have to come last.
    return QString("%1 files named *.json were skipped: they are not run descriptions (%2).")
        .arg(skipped.size())
        .arg(names.join(", "));
}

// Widgets made here without a parent pass to the window through the layouts that hold them. The
// chart view is built from the chart, and members are initialised in the order the class declares
// them, so the chart has to be declared first. The table stays empty until refresh() is called.
RunsWindow::RunsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , model(new RunsModel(this))
    , filter(new RunsFilter(this))
    , labelFolder(new QLabel)
    , pushButtonRefresh(new QPushButton("Refresh"))
    , pushButtonExport(new QPushButton("Export…"))
    , comboBoxSubject(filterBox())
    , comboBoxSessionType(filterBox())
    , comboBoxSoundType(filterBox())
    , comboBoxMainParameter(filterBox())
    , comboBoxIntervals(filterBox())
    , comboBoxCarrier(filterBox())
    , comboBoxCondition(filterBox())
    , progressBar(new QProgressBar)
    , labelProgress(new QLabel)
    , tableView(new QTableView)
    , chart(new QChart)
    , chartView(new QChartView(chart))
    , labelSpread(new QLabel)
    , labelSkipped(new QLabel)
    , labelShown(new QLabel)
    , m_progressTimer(new QTimer(this))
{
    setWindowTitle("Runs");
    filter->setSourceModel(model);

    auto *top = new QHBoxLayout;
    top->addWidget(labelFolder, 1);
    top->addWidget(pushButtonRefresh);
    top->addWidget(pushButtonExport);

    auto *reading = new QHBoxLayout;
    reading->addWidget(labelProgress);
    reading->addWidget(progressBar, 1);

    auto *status = new QHBoxLayout;
    status->addWidget(labelShown);
    status->addStretch(1);
    status->addWidget(labelSkipped);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filterRow());
    layout->addLayout(reading);
    layout->addWidget(tableAndChart(), 1);
    layout->addLayout(status);

    progressBar->setVisible(false);
    labelProgress->setVisible(false);
    connect(pushButtonRefresh, &QPushButton::clicked, this, &RunsWindow::refresh);
    connect(pushButtonExport, &QPushButton::clicked, this, &RunsWindow::exportRuns);
    connect(&m_watcher, &QFutureWatcher<RunIndex>::finished, this, &RunsWindow::takeIndex);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &RunsWindow::showProgress);
    // The preset size serves when no screen is reported and gives a window of 1216 by 648. A
    // screen area of 1920 by 1040 reaches the caps, 1300 by 800.
    QSize available(1280, 720);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        available = screen->availableSize();
    resize(std::min(1300, available.width() * 95 / 100),
           std::min(800, available.height() * 9 / 10));
    showSelection();
}

QHBoxLayout *RunsWindow::filterRow()
{
    auto *filters = new QHBoxLayout;
    const QList<QPair<const char *, QComboBox *>> rows = {
        {"Subject code", comboBoxSubject}, {"Session type", comboBoxSessionType},
        {"Sound type", comboBoxSoundType}, {"Main parameter", comboBoxMainParameter},
        {"Intervals", comboBoxIntervals},  {"Carrier", comboBoxCarrier},
        {"Condition", comboBoxCondition}};
    for (const auto &r : rows) {
        filters->addWidget(new QLabel(r.first));
        filters->addWidget(r.second);
        connect(r.second, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &RunsWindow::filtersChanged);
    }
    filters->addStretch(1);

    return filters;
}

QWidget *RunsWindow::tableAndChart()
{
    tableView->setModel(filter);
    // Enabling sorting sorts at once by the section the header marks, so the start order is asked
    // for afterwards.
    tableView->setSortingEnabled(true);
    tableView->sortByColumn(RunsModel::Started, Qt::AscendingOrder);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->verticalHeader()->setVisible(false);
    tableView->horizontalHeader()->setStretchLastSection(true);
    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(tableView);
    splitter->addWidget(chartPane());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    return splitter;
}

QWidget *RunsWindow::chartPane()
{
    chart->setTitle("Threshold by run, in start order");
    // Beside the plot, where a condition's name has room.
    chart->legend()->setAlignment(Qt::AlignRight);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(220);
    labelSpread->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labelSpread->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    labelSpread->setWordWrap(true);
    labelSpread->setMinimumWidth(240);
    auto *below = new QWidget;
    auto *belowLayout = new QHBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(chartView, 4);
    belowLayout->addWidget(labelSpread, 1);

    return below;
}

RunsWindow::~RunsWindow()
{
    // A reading still under way ends soon and its result is dropped; the
    // progress it writes to stays alive with it.
    if (m_progress)
        m_progress->cancel = true;
    disconnect(&m_watcher, nullptr, this, nullptr);
}

void RunsWindow::setFolder(const QString &folder)
{
    m_folder = folder;
    labelFolder->setText("Folder: " + folder);
}

// Calls made during a reading merge into one new reading: the flag is set however often they come,
// and takeIndex() starts over with the folder set by then. Export stays disabled until a reading
// has been taken into the table.
void RunsWindow::refresh()
{
    if (m_reading) {
        // The folder may have changed: this reading ends soon and is dropped.
        m_progress->cancel = true;
        m_readAgain = true;
        return;
    }
    m_reading = true;
    pushButtonExport->setEnabled(false);
    m_progress = std::make_shared<IndexProgress>();
    // The task captures copies of the folder and the shared pointer, not the window, so it can
    // outlive the window, and a later setFolder() does not change what it reads.
    const std::shared_ptr<IndexProgress> progress = m_progress;
    const QString folder = m_folder;
    m_watcher.setFuture(
        QtConcurrent::run([folder, progress] { return indexRuns(folder, progress.get()); }));
    showProgress();
    progressBar->setVisible(true);
    labelProgress->setVisible(true);
    m_progressTimer->start();
}

void RunsWindow::showProgress()
{
    if (!m_progress)
        return;
    const int found = m_progress->found;
    if (found < 0) {
        progressBar->setRange(0, 0); // still listing: a busy bar
        labelProgress->setText("Looking for descriptions…");
        return;
    }
    // A range of 0 to 0 would turn the bar into the busy one, so a folder without descriptions
    // gets 0 to 1.
    progressBar->setRange(0, std::max(found, 1));
    progressBar->setValue(m_progress->read);
    labelProgress->setText(QString("Reading %1 of %2 files…").arg(m_progress->read).arg(found));
}

void RunsWindow::takeIndex()
{
    m_progressTimer->stop();
    const RunIndex index = m_watcher.result();
    m_progress.reset();
    m_reading = false;
    // m_reading has to be false by now, or refresh() would just set m_readAgain again and start
    // nothing. The outdated result is dropped, the bar stays visible into the next reading, and
    // readingFinished is not emitted for this one.
    if (m_readAgain) {
        m_readAgain = false;
        refresh();
        return;
    }
    progressBar->setVisible(false);
    labelProgress->setVisible(false);
    pushButtonExport->setEnabled(true);

    model->setRuns(index.runs);
    labelFolder->setText("Folder: " + m_folder +
                         (QFileInfo(m_folder).isDir() ? QString() : QString(" (not found)")));
    labelSkipped->setText(skippedText(index.skippedFiles, m_folder));
    labelSkipped->setVisible(!labelSkipped->text().isEmpty());
    labelSkipped->setToolTip(index.skippedFiles.join('\n'));
    for (const QString &f : index.skippedFiles)
        qDebug().noquote() << "Runs: not a run description:" << f;
    qDebug().noquote() << "Runs:" << index.runs.size() << "runs," << index.skipped
                       << "files skipped in" << m_folder;
    fillFilters();
    tableView->resizeColumnsToContents();
    // The widths the contents ask for are kept apart from the widths set. fitColumns() starts from
    // them each time, so columns narrowed in a small window grow back when it is enlarged.
    m_contentWidths.clear();
    for (int c = 0; c < RunsModel::ColumnCount; ++c)
        m_contentWidths << tableView->columnWidth(c);
    fitColumns();
    showSelection();
    emit readingFinished();
}

void RunsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

void RunsWindow::fitColumns()
{
    // Resize events can come before the first reading, when there are no content widths to fit.
    if (m_contentWidths.size() != RunsModel::ColumnCount)
        return;
    // The viewport follows the window only once the layout has run; its width
    // less a vertical scroll bar's, which may come with more rows.
    layout()->activate();
    // A visible scroll bar has already been taken off the viewport, so its width is subtracted
    // while it is hidden: 1000 pixels and a 16-pixel bar leave 984.
    const int available =
        tableView->viewport()->width() - (tableView->verticalScrollBar()->isVisible()
                                              ? 0
                                              : tableView->verticalScrollBar()->sizeHint().width());
    const QVector<int> widths = fitWidths(m_contentWidths, std::max(available, 0));
    for (int c = 0; c < widths.size(); ++c)
        tableView->setColumnWidth(c, widths[c]);
}

// A pointer to member pairs each box with the run field it filters, so one loop serves them all.
// The values come from all runs of the folder, not from those the other boxes let through, so a
// combination of choices can show no run.
void RunsWindow::fillFilters()
{
    const QList<QPair<QComboBox *, QString RunEntry::*>> boxes = {
        {comboBoxSubject, &RunEntry::subjectCode},
        {comboBoxSessionType, &RunEntry::sessionType},
        {comboBoxSoundType, &RunEntry::soundType},
        {comboBoxMainParameter, &RunEntry::mainParameter},
        {comboBoxIntervals, &RunEntry::intervals},
        {comboBoxCarrier, &RunEntry::carrier},
        {comboBoxCondition, &RunEntry::conditionName}};
    for (const auto &b : boxes) {
        QSet<QString> seen;
        for (const RunEntry &e : model->runs())
            seen.insert(e.*(b.second));
        QStringList values = seen.values();
        values.sort();
        // The choice made stays when the folder still has it.
        const QString current = b.first->currentText();
        // Clearing and refilling would emit currentIndexChanged and filter by half-filled boxes;
        // the signals are held back, and filtersChanged() runs once after the loop.
        const QSignalBlocker blocker(b.first);
        b.first->clear();
        b.first->addItem(kAll);
        b.first->addItems(values);
        // findText() gives -1 for a value the folder no longer has, which becomes 0, the "all"
        // entry.
        b.first->setCurrentIndex(std::max(0, b.first->findText(current)));
    }
    filtersChanged();
}

void RunsWindow::filtersChanged()
{
    filter->setSubject(chosen(comboBoxSubject));
    filter->setSessionType(chosen(comboBoxSessionType));
    filter->setSoundType(chosen(comboBoxSoundType));
    filter->setMainParameter(chosen(comboBoxMainParameter));
    filter->setIntervals(chosen(comboBoxIntervals));
    filter->setCarrier(chosen(comboBoxCarrier));
    filter->setCondition(chosen(comboBoxCondition));
    showSelection();
}

// Works from the runs in start order, so sorting the table leaves the chart as it is. The chart
// takes any finite threshold, that of an incomplete run too, while spreadText() counts completed
// runs.
void RunsWindow::showSelection()
{
    const QVector<RunEntry> shown = filter->shownRuns();
    labelShown->setText(QString("%1 of %2 runs shown").arg(shown.size()).arg(model->rowCount()));
    labelSpread->setText(spreadText(shown));

    // removeAllSeries() deletes the series, but removeAxis() hands the axis back to the caller,
    // who has to delete it.
    chart->removeAllSeries();
    for (QAbstractAxis *a : chart->axes())
        chart->removeAxis(a), delete a;
    QMap<QString, QLineSeries *> series;
    QStringList units;
    double lo = 0, hi = 1;
    bool any = false;
    for (int k = 0; k < shown.size(); ++k) {
        const RunEntry &e = shown[k];
        if (!std::isfinite(e.threshold))
            continue;
        QLineSeries *&s = series[e.condition()];
        if (!s) {
            s = new QLineSeries;
            s->setName(e.condition());
            s->setPointsVisible(true);
        }
        // The position counts all shown runs, so one without a threshold leaves a gap: thresholds
        // 4, unknown and 6 are drawn at 1 and 3.
        s->append(k + 1, e.threshold);
        if (!units.contains(e.thresholdUnit))
            units << e.thresholdUnit;
        // The first value replaces the preset 0 and 1; otherwise thresholds from 50 to 60 would be
        // squeezed onto an axis that starts at 0.
        lo = any ? std::min(lo, e.threshold) : e.threshold;
        hi = any ? std::max(hi, e.threshold) : e.threshold;
        any = true;
    }
    auto *x = new QValueAxis;
    x->setTitleText("Run (start order)");
    x->setLabelFormat("%d");
    x->setRange(0, std::max(1, shown.size()) + 1);
    x->applyNiceNumbers();
    auto *y = new QValueAxis;
    y->setTitleText(units.isEmpty() ? QString("Threshold")
                                    : QString("Threshold (%1)").arg(units.join(", ")));
    // A tenth of the spread is left free at either end: 4 to 6 gives 3.8 to 6.2. When all values
    // are equal the margin is a tenth of the value but at least 1, so the axis never has zero
    // height: 5 gives 4 to 6, 50 gives 45 to 55.
    const double margin = hi > lo ? (hi - lo) * 0.1 : std::max(1.0, std::abs(hi) * 0.1);
    y->setRange(any ? lo - margin : 0, any ? hi + margin : 1);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QLineSeries *s : qAsConst(series)) {
        // A series can be attached to an axis once both belong to the chart, so the axes are added
        // above and the series right before.
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

// Writes the rows as the table shows them, filtered and sorted. On failure the user sees the path,
// and the reason goes to the log.
void RunsWindow::exportRuns()
{
    const QString start = (m_folder.isEmpty() ? QString() : m_folder + "/") + "runs.csv";
    const QString path = QFileDialog::getSaveFileName(this, "Export runs", start,
                                                      "CSV files (*.csv);;All files (*)");
    if (path.isEmpty())
        return;
    const QVector<RunEntry> rows = filter->rowsInOrder();
    const QString problem = writeResultsFile(path, runsCsv(rows));
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Runs export" << path << problem;
        QMessageBox::warning(this, "Warning", "The runs could not be written to\n" + path,
                             QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    qDebug().noquote() << "Runs exported:" << rows.size() << "rows to" << path;
}
