/*
 * Edits a TrackRule as text fields and a method list. showRule fills the fields and remembers the
 * rule in m_shown; rule builds a new one from that copy and whatever the fields read as. problem
 * checks that the fields in use can be read before it hands the result of rule to
 * trackRuleProblem, so callers ask it first. The chosen method decides which fields are enabled,
 * and that enabled state in turn steers how problem and rule treat text that cannot be read.
 */
#include "trackoptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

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

// All or nothing: values is written only after each item has been read, so a failure leaves it as
// it was. "2, 4" gives 2 and 4, while "2,,4", "2," and an empty text fail, because split keeps the
// empty items.
bool readValueList(const QString &text, QVector<double> &values)
{
    QVector<double> read;
    for (const QString &item : text.split(',')) {
        bool ok = false;
        const double v = item.trimmed().toDouble(&ok);
        if (!ok)
            return false;
        read.append(v);
    }
    values = read;
    return !read.isEmpty();
}

QString valueListText(const QVector<double> &values)
{
    QStringList items;
    for (double v : values)
        items << QString::number(v, 'g', 6);
    // The comma is what readValueList splits at; it trims the space.
    return items.join(", ");
}

TrackOptions::TrackOptions(QWidget *parent)
    : QGroupBox("Track", parent)
    , comboBoxMethod(new QComboBox)
    , lineEditTarget(field("lineEditTrackTarget",
                           "The % correct the track converges on, from chance + 1 % (51 with two "
                           "answers) to 95. The step up is "
                           "p / (1 - p) times the step down; 66.7 gives one down, two up. "
                           "Constant stimuli and psi give the threshold at this target."))
    , lineEditStep(field("lineEditTrackStep", "Step down (dB) until the second reversal"))
    , lineEditStepFine(field("lineEditTrackStepFine", "Step down (dB) from the second reversal"))
    , lineEditTrialLimit(field("lineEditTrackTrialLimit",
                               "0: no limit; else the run ends after this many "
                               "trials with the reversals it has (psi: 60 when 0)"))
    , lineEditCorrectInRow(field("lineEditCorrectInRow",
                                 "Transformed up-down: correct answers in a row for a step down, "
                                 "1 to 4 (2 tracks 70.7 %, 3 tracks 79.4 % with two places)"))
    , lineEditConstantValues(new QLineEdit)
    , lineEditPresentations(field("lineEditPresentations",
                                  "Constant stimuli: how often each value is presented, 1 to 100"))
{
    comboBoxMethod->setObjectName("comboBoxMethod");
    comboBoxMethod->addItems(trackMethodNames());
    comboBoxMethod->setToolTip("How each trial's value is chosen and the run ends");
    lineEditConstantValues->setObjectName("lineEditConstantValues");
    lineEditConstantValues->setMaximumWidth(lineEditConstantValues->fontMetrics().horizontalAdvance(
        QStringLiteral("2, 4, 8, 16, 32, 64")));
    lineEditConstantValues->setToolTip(
        "Constant stimuli: the values, in the main parameter's unit (% depth or Hz "
        "difference), separated by commas");

    m_labelSteps = new QLabel("Steps (dB)");
    m_labelTrialLimit = new QLabel("Stop after trials");
    m_labelCorrectInRow = new QLabel("Correct in a row to step down");
    m_labelValues = new QLabel("Values");
    m_labelPresentations = new QLabel("Presentations of each");
    // One label a row: the group is no wider than the tab's others, which
    // scrolls up and down only.
    auto *g = new QGridLayout(this);
    // The row number is the position in this list. Only the steps have two fields, which take
    // columns 1 and 2.
    const QList<QPair<QWidget *, QList<QWidget *>>> rows{
        {new QLabel("Method"), {comboBoxMethod}},
        {new QLabel("Target (% correct)"), {lineEditTarget}},
        {m_labelSteps, {lineEditStep, lineEditStepFine}},
        {m_labelTrialLimit, {lineEditTrialLimit}},
        {m_labelCorrectInRow, {lineEditCorrectInRow}},
        {m_labelValues, {lineEditConstantValues}},
        {m_labelPresentations, {lineEditPresentations}}};
    for (int r = 0; r < rows.size(); ++r) {
        g->addWidget(rows[r].first, r, 0);
        const QList<QWidget *> &fields = rows[r].second;
        // The wide fields span both field columns, so they do not push the second step field to
        // the right.
        if (fields[0] == comboBoxMethod || fields[0] == lineEditConstantValues)
            g->addWidget(fields[0], r, 1, 1, 2);
        else
            for (int k = 0; k < fields.size(); ++k)
                g->addWidget(fields[k], r, 1 + k);
    }
    g->setColumnStretch(3, 1);
    // Fills the fields before the signal is connected; showRule enables the right ones itself.
    showRule(TrackRule());
    connect(comboBoxMethod, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TrackOptions::methodChosen);
}

// The list's index is the enum's value, so trackMethodNames must keep the order of TrackMethod. An
// index of -1, with nothing selected, counts as 0.
TrackMethod TrackOptions::chosen() const
{
    return TrackMethod(std::max(0, comboBoxMethod->currentIndex()));
}

// The target stays enabled for every method. Weighted up-down adds the steps and the trial limit,
// transformed up-down also the correct answers in a row; psi adds only the trial limit, constant
// stimuli the values and presentations.
void TrackOptions::showMethodFields()
{
    const TrackMethod m = chosen();
    const bool upDown = m == TrackMethod::WeightedUpDown || m == TrackMethod::TransformedUpDown;
    // The casts give the braced list a single element type, without which the loop does not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(m_labelSteps), static_cast<QWidget *>(lineEditStep),
                       static_cast<QWidget *>(lineEditStepFine)})
        w->setEnabled(upDown);
    // Constant stimuli ends after every presentation.
    m_labelTrialLimit->setEnabled(m != TrackMethod::ConstantStimuli);
    lineEditTrialLimit->setEnabled(m != TrackMethod::ConstantStimuli);
    m_labelCorrectInRow->setEnabled(m == TrackMethod::TransformedUpDown);
    lineEditCorrectInRow->setEnabled(m == TrackMethod::TransformedUpDown);
    for (QWidget *w :
         {static_cast<QWidget *>(m_labelValues), static_cast<QWidget *>(lineEditConstantValues),
          static_cast<QWidget *>(m_labelPresentations),
          static_cast<QWidget *>(lineEditPresentations)})
        w->setEnabled(m == TrackMethod::ConstantStimuli);
}

void TrackOptions::methodChosen()
{
    // psi ends at its trials: the field shows its default rather than "none".
    const QString limit = lineEditTrialLimit->text().trimmed();
    // Only an untouched limit is swapped. A "0" becomes psi's default, and on leaving psi that
    // default turns back into "0" if the rule last shown had no limit; a limit of 45 typed by hand
    // stays 45 both ways.
    if (chosen() == TrackMethod::Psi && limit == "0")
        lineEditTrialLimit->setText(QString::number(kPsiTrialsDefault));
    else if (chosen() != TrackMethod::Psi && m_shown.trialLimit == 0 &&
             limit == QString::number(kPsiTrialsDefault))
        lineEditTrialLimit->setText("0");
    showMethodFields();
}

QString TrackOptions::problem(const IntervalLayout &layout) const
{
    const TrackMethod m = chosen();
    // One row per number field: its label for the message, whether it must be a whole number, and
    // whether the chosen method uses it. Unused fields may hold anything.
    const struct
    {
        const QLineEdit *edit;
        const char *label;
        bool whole;
        bool used;
    } fields[] = {
        {lineEditTarget, "Target (% correct)", false, true},
        {lineEditStep, "Steps (dB)", false, lineEditStep->isEnabled()},
        {lineEditStepFine, "Steps (dB)", false, lineEditStepFine->isEnabled()},
        {lineEditTrialLimit, "Stop after trials", true, lineEditTrialLimit->isEnabled()},
        {lineEditCorrectInRow, "Correct in a row to step down", true,
         m == TrackMethod::TransformedUpDown},
        {lineEditPresentations, "Presentations of each", true, m == TrackMethod::ConstantStimuli}};
    for (const auto &f : fields) {
        if (!f.used)
            continue;
        bool ok = false;
        if (f.whole)
            f.edit->text().trimmed().toInt(&ok, 10);
        else
            f.edit->text().trimmed().toDouble(&ok);
        // The three texts are filled in by one arg call, so a percent sign in the label or the
        // entry is not taken for a placeholder.
        if (!ok)
            return QString("%1 is not %2 (\"%3\").")
                .arg(f.label, f.whole ? "a whole number" : "a number", f.edit->text());
    }
    QVector<double> values;
    // The numbers read here serve only as a test; rule reads the list again.
    if (m == TrackMethod::ConstantStimuli && !readValueList(lineEditConstantValues->text(), values))
        return QString("Values is not a list of numbers (\"%1\").")
            .arg(lineEditConstantValues->text());
    // Ranges come last, because rule turns unreadable text in an enabled field into 0, which would
    // hide the real cause.
    return trackRuleProblem(rule(), layout);
}

TrackRule TrackOptions::rule() const
{
    // Starting from the rule last shown keeps whatever the fields below do not replace.
    TrackRule r = m_shown;
    r.method = chosen();
    const auto number = [](const QLineEdit *e, double &to) {
        bool ok = false;
        const double v = e->text().trimmed().toDouble(&ok);
        if (ok || e->isEnabled())
            to = v;
    };
    const auto whole = [](const QLineEdit *e, int &to) {
        bool ok = false;
        const int v = e->text().trimmed().toInt(&ok, 10);
        if (ok || e->isEnabled())
            to = v;
    };
    number(lineEditTarget, r.targetPercent);
    number(lineEditStep, r.stepDownDb);
    number(lineEditStepFine, r.stepDownFineDb);
    whole(lineEditTrialLimit, r.trialLimit);
    whole(lineEditCorrectInRow, r.correctInRow);
    whole(lineEditPresentations, r.presentations);
    QVector<double> values;
    // The same principle for the list: unreadable text empties it when the field is enabled and
    // keeps the last shown list when not.
    if (readValueList(lineEditConstantValues->text(), values))
        r.constantValues = values;
    else if (lineEditConstantValues->isEnabled())
        r.constantValues.clear();
    return r;
}

void TrackOptions::showRule(const TrackRule &rule)
{
    // Kept as given, so a psi rule with limit 0 still counts as having no limit in methodChosen,
    // although the field shows the limit that applies.
    m_shown = rule;
    {
        // Without the blocker methodChosen would run in the middle of the update and could change
        // the trial limit; showMethodFields is therefore called at the end instead.
        const QSignalBlocker quiet(comboBoxMethod);
        comboBoxMethod->setCurrentIndex(int(rule.method));
    }
    // Six significant digits are shown and later read back, so a target of 66.66666667 returns
    // from rule as 66.6667.
    lineEditTarget->setText(QString::number(rule.targetPercent, 'g', 6));
    lineEditStep->setText(QString::number(rule.stepDownDb, 'g', 6));
    lineEditStepFine->setText(QString::number(rule.stepDownFineDb, 'g', 6));
    // psi's limit as it applies.
    lineEditTrialLimit->setText(
        QString::number(rule.method == TrackMethod::Psi ? trialLimitOf(rule) : rule.trialLimit));
    lineEditCorrectInRow->setText(QString::number(rule.correctInRow));
    lineEditConstantValues->setText(valueListText(rule.constantValues));
    lineEditPresentations->setText(QString::number(rule.presentations));
    showMethodFields();
}
