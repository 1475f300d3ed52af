#include "trackoptions.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
QLineEdit *field(const char *name, const QString &tip)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setToolTip(tip);
    // Numbers of a few digits: narrow, so that the group fits beside the
    // listener's.
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    return e;
}
} // namespace

TrackOptions::TrackOptions(QWidget *parent)
    : QGroupBox("Track", parent)
    , lineEditTarget(
          field("lineEditTrackTarget",
                "The % correct the track converges on, from chance + 1 % (51 with two answers) to "
                "95. The step up is "
                "p / (1 - p) times the step down; 66.7 gives one down, two up."))
    , lineEditStep(field("lineEditTrackStep", "Step down (dB) until the second reversal"))
    , lineEditStepFine(field("lineEditTrackStepFine", "Step down (dB) from the second reversal"))
    , lineEditTrialLimit(field("lineEditTrackTrialLimit",
                               "0: no limit; else the run ends after this many "
                               "trials with the reversals it has"))
{
    // Two rows, so that the "Options" tab still fits a laptop's screen.
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel("Target (% correct)"), 0, 0);
    g->addWidget(lineEditTarget, 0, 1);
    g->addWidget(new QLabel("Stop after trials"), 0, 3);
    g->addWidget(lineEditTrialLimit, 0, 4);
    g->addWidget(new QLabel("Steps (dB)"), 1, 0);
    g->addWidget(lineEditStep, 1, 1);
    g->addWidget(lineEditStepFine, 1, 2);
    g->setColumnStretch(5, 1);
    showRule(TrackRule());
}

QString TrackOptions::problem(const IntervalLayout &layout) const
{
    const struct
    {
        const QLineEdit *edit;
        const char *label;
        bool whole;
    } fields[] = {{lineEditTarget, "Target (% correct)", false},
                  {lineEditStep, "Steps (dB)", false},
                  {lineEditStepFine, "Steps (dB)", false},
                  {lineEditTrialLimit, "Stop after trials", true}};
    for (const auto &f : fields) {
        bool ok = false;
        if (f.whole)
            f.edit->text().trimmed().toInt(&ok, 10);
        else
            f.edit->text().trimmed().toDouble(&ok);
        if (!ok)
            return QString("%1 is not %2 (\"%3\").")
                .arg(f.label, f.whole ? "a whole number" : "a number", f.edit->text());
    }
    return trackRuleProblem(rule(), layout);
}

TrackRule TrackOptions::rule() const
{
    TrackRule r;
    r.targetPercent = lineEditTarget->text().trimmed().toDouble();
    r.stepDownDb = lineEditStep->text().trimmed().toDouble();
    r.stepDownFineDb = lineEditStepFine->text().trimmed().toDouble();
    r.trialLimit = lineEditTrialLimit->text().trimmed().toInt(nullptr, 10);
    return r;
}

void TrackOptions::showRule(const TrackRule &rule)
{
    lineEditTarget->setText(QString::number(rule.targetPercent, 'g', 6));
    lineEditStep->setText(QString::number(rule.stepDownDb, 'g', 6));
    lineEditStepFine->setText(QString::number(rule.stepDownFineDb, 'g', 6));
    lineEditTrialLimit->setText(QString::number(rule.trialLimit));
}
