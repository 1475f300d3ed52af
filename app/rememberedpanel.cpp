/*
 * Reads a panel's controls into a map from object name to value and writes such maps back. Values
 * reach the controls through show, which ends each time with afterShow. keepDefaults has to run
 * before restore or reset, because its snapshot decides which names are known and what a bad value
 * falls back to. restore lays the remembered values over that snapshot, shows the result and swaps
 * failing values for their defaults; it calls problem unconditionally, so that function must be
 * set by then.
 */
#include "rememberedpanel.h"

#include <QComboBox>
#include <QDebug>

namespace {
QString shown(const QVariant &v)
{
    return v.type() == QVariant::Bool ? (v.toBool() ? "true" : "false") : '"' + v.toString() + '"';
}
} // namespace

RememberedPanel::RememberedPanel(QLayout *panel, const QList<QWidget *> &pages,
                                 const QList<QWidget *> &derived, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
    , m_pages(pages)
    , m_derived(derived)
{}

void RememberedPanel::showWithReactions(const QList<QWidget *> &comboBoxes)
{
    m_withReactions = comboBoxes;
}

QList<QWidget *> RememberedPanel::controls() const
{
    return panelControls(m_panel, m_pages, m_derived);
}

PanelState RememberedPanel::state() const
{
    return readPanel(controls());
}

QStringList RememberedPanel::show(const PanelState &state)
{
    QStringList refused;
    for (QWidget *c : controls()) {
        const auto it = state.constFind(c->objectName());
        if (it == state.constEnd())
            continue;
        // A blocker on a null pointer does nothing, so controls other than combo boxes keep their
        // signals.
        const bool quietly = qobject_cast<QComboBox *>(c) && !m_withReactions.contains(c);
        const QSignalBlocker blocker(quietly ? c : nullptr);
        if (!writeControl(c, it.value()))
            refused << c->objectName();
    }
    if (afterShow)
        afterShow();
    return refused;
}

void RememberedPanel::keepDefaults()
{
    m_defaults = state();
}

QStringList RememberedPanel::restore(const PanelState &remembered)
{
    const PanelState before = state();
    PanelState wanted = m_defaults;
    // The defaults supply the set of names: a control the remembered state lacks gets its default,
    // not the value it shows now.
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it) {
        if (wanted.contains(it.key()))
            wanted[it.key()] = it.value();
        else
            qDebug().noquote() << "Remembered panel: no control" << it.key() << "any more";
    }

    QStringList replaced;
    const auto replace = [&](const QString &name, const QString &why) {
        // Logged before wanted is overwritten, since the line names the value being given up.
        qWarning().noquote() << "Remembered panel:" << name << shown(wanted.value(name))
                             << "replaced by its default" << shown(m_defaults.value(name)) << "-"
                             << why;
        wanted[name] = m_defaults.value(name);
        show({{name, wanted[name]}});
        replaced << name;
    };
    for (const QString &name : show(wanted))
        replace(name, "no such choice");

    // Which value fails the checks: the first whose default changes the
    // verdict. Values still equal to their defaults are not suspected.
    for (QString now = problem(); !now.isEmpty(); now = problem()) {
        const PanelState current = state();
        QStringList suspects;
        for (QWidget *c : controls())
            if (current.value(c->objectName()) != m_defaults.value(c->objectName()))
                suspects << c->objectName();
        QString culprit;
        // Each suspect is tried alone at its default and then put back. With defaults A=1, B=2 and
        // A=5, B=9 shown, where only B offends, A at 1 leaves the message as it was and B at 2
        // changes it, so B is the culprit. A different message also counts as a change; the next
        // pass deals with it.
        for (const QString &s : qAsConst(suspects)) {
            show({{s, m_defaults.value(s)}});
            const QString without = problem();
            show({{s, current.value(s)}});
            if (without != now) {
                culprit = s;
                break;
            }
        }
        // No single default changes the message, for instance when two values each cause it, so
        // all suspects go back at once and the search ends.
        if (culprit.isEmpty()) {
            for (const QString &s : qAsConst(suspects))
                replace(s, now);
            break;
        }
        replace(culprit, now);
    }

    const PanelState after = state();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (it.value() != before.value(it.key()))
            qInfo().noquote() << "Remembered panel:" << it.key() << shown(it.value());
    if (after != before && changed)
        changed();
    return replaced;
}

void RememberedPanel::reset()
{
    show(m_defaults);
    if (changed)
        changed();
    qDebug() << "Panel set to its defaults";
}
