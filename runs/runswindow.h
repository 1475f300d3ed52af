#pragma once

#include "runindex.h"

#include <QFutureWatcher>
#include <QWidget>
#include <QtCharts/QChartGlobal>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class RunsModel;
class RunsFilter;

QT_CHARTS_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_CHARTS_END_NAMESPACE

// The "Runs" window: every run described under a results folder (and its
// subfolders) as a sortable, filterable table, a chart of the shown runs'
// thresholds in start order with one series per condition, each condition's
// mean and standard deviation, and an export of the shown rows to CSV. The
// folder is read in a worker thread, never written to; the window shows the
// progress meanwhile.
class RunsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RunsWindow(QWidget *parent = nullptr);
    ~RunsWindow() override;

    // The folder read by the next refresh.
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    bool isReading() const { return m_reading; }

    // Reads the folder anew (in a worker thread); readingFinished follows.
    // During a reading, that one is dropped and the folder read again.
    void refresh();
    // Asks for a file and writes the shown rows to it as CSV.
    void exportRuns();

    // Parts, for tests and the program's wiring.
    RunsModel *model = nullptr;
    RunsFilter *filter = nullptr;
    QLabel *labelFolder = nullptr;
    QPushButton *pushButtonRefresh = nullptr;
    QPushButton *pushButtonExport = nullptr;
    QComboBox *comboBoxSubject = nullptr;
    QComboBox *comboBoxSessionType = nullptr;
    QComboBox *comboBoxSoundType = nullptr;
    QComboBox *comboBoxMainParameter = nullptr;
    QComboBox *comboBoxIntervals = nullptr;
    QComboBox *comboBoxCarrier = nullptr;
    QComboBox *comboBoxCondition = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *labelProgress = nullptr;
    QTableView *tableView = nullptr;
    QtCharts::QChart *chart = nullptr;
    QtCharts::QChartView *chartView = nullptr;
    QLabel *labelSpread = nullptr;  // mean and SD by condition
    QLabel *labelSkipped = nullptr; // files named *.json that are not runs
    QLabel *labelShown = nullptr;   // runs shown of runs found

    // The first item of each filter: every value passes.
    static const char *const kAll; // "all"

signals:
    void readingFinished();

protected:
    // The table's columns are fitted to the width again.
    void resizeEvent(QResizeEvent *event) override;

private:
    // The filters' row; the table over the chart, which has the spread
    // beside it.
    class QHBoxLayout *filterRow();
    QWidget *tableAndChart();
    QWidget *chartPane();
    // Columns as wide as their contents, narrowed to the table's width where
    // they would not all be in view.
    void fitColumns();
    QVector<int> m_contentWidths;
    void showProgress();
    void takeIndex();
    void fillFilters();
    void filtersChanged();
    void showSelection();

    QString m_folder;
    bool m_reading = false;
    bool m_readAgain = false; // refreshed during a reading
    std::shared_ptr<IndexProgress> m_progress;
    QFutureWatcher<RunIndex> m_watcher;
    QTimer *m_progressTimer = nullptr;
};

// The text beside the chart: for each condition of `shown` (in order of
// first appearance), its mean and sample standard deviation (n - 1) over
// its completed runs, with the unit.
QString spreadText(const QVector<RunEntry> &shown);

// The line under the table about files named *.json that are not run
// descriptions.
QString skippedText(int skipped);
