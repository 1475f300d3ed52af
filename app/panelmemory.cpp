/*
 * Remembers what the panel shows from one start of the program to the next. panelControls settles
 * which widgets count, readPanel turns their contents into a map keyed by object name, and
 * PanelMemory keeps that map in one group of the settings. On the way back load only returns the
 * map, and writeControl shows one value in one control. The object names tie it all together: a
 * renamed control no longer finds its remembered value.
 */
#include "panelmemory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLayout>
#include <QLineEdit>
#include <QSettings>

namespace {
// The one spelling of the settings group.
const char *const kPanelGroup = "panel";

bool isControl(const QWidget *w)
{
    const QString name = w->objectName();
    if (qobject_cast<const QLineEdit *>(w))
        return name.startsWith("lineEdit");
    if (qobject_cast<const QComboBox *>(w))
        return name.startsWith("comboBox");
    if (qobject_cast<const QCheckBox *>(w))
        return name.startsWith("checkBox");
    return false;
}

// Walks the layout depth first and appends to `out` in layout order. A missing layout adds
// nothing, and spacers, being neither widget nor layout, are passed over.
void collect(QLayout *layout, QList<QWidget *> &out)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) {
            if (isControl(w))
                out.append(w);
            // Controls inside a widget of the panel (a group box, say).
            for (QWidget *c : w->findChildren<QWidget *>())
                if (isControl(c))
                    out.append(c);
        } else if (QLayout *l = item->layout()) {
            collect(l, out);
        }
    }
}
} // namespace

QList<QWidget *> panelControls(QLayout *panel, const QList<QWidget *> &pages,
                               const QList<QWidget *> &derived)
{
    QList<QWidget *> found;
    collect(panel, found);
    for (QWidget *page : pages)
        for (QWidget *c : page->findChildren<QWidget *>())
            if (isControl(c))
                found.append(c);
    // A control can be found twice, through the layout and again through a page inside it. Only
    // its first place is kept, and derived fields drop out here.
    QList<QWidget *> controls;
    for (QWidget *c : qAsConst(found))
        if (!derived.contains(c) && !controls.contains(c))
            controls.append(c);
    return controls;
}

// Two controls with the same object name would share one entry, and the later one would win.
PanelState readPanel(const QList<QWidget *> &controls)
{
    PanelState state;
    for (QWidget *c : controls) {
        if (auto *e = qobject_cast<QLineEdit *>(c))
            state.insert(c->objectName(), e->text());
        else if (auto *b = qobject_cast<QComboBox *>(c))
            // A list that shows one text and keeps another (the outputs,
            // shown by description) is remembered by what it keeps.
            state.insert(c->objectName(), b->currentData().isValid() ? b->currentData().toString()
                                                                     : b->currentText());
        else if (auto *x = qobject_cast<QCheckBox *>(c))
            state.insert(c->objectName(), x->isChecked());
    }
    return state;
}

bool writeControl(QWidget *control, const QVariant &value)
{
    if (auto *e = qobject_cast<QLineEdit *>(control)) {
        if (!value.canConvert<QString>())
            return false;
        // Setting the same text again would still clear the selection and the undo history.
        if (e->text() != value.toString())
            e->setText(value.toString());
        return true;
    }
    if (auto *b = qobject_cast<QComboBox *>(control)) {
        // The kept data is tried before the shown text, matching readPanel, which prefers the
        // data. An output remembered by its key is thus found even if its description has changed.
        int index = b->findData(value.toString());
        if (index < 0)
            index = b->findText(value.toString(), Qt::MatchExactly);
        if (index < 0)
            return false;
        if (b->currentIndex() != index)
            b->setCurrentIndex(index);
        return true;
    }
    if (auto *x = qobject_cast<QCheckBox *>(control)) {
        // QSettings hands back "true"/"false" as text from its file.
        const QString text = value.toString();
        bool on;
        // Other spellings, such as "1" or "yes", are refused and leave the box as it is.
        if (value.type() == QVariant::Bool)
            on = value.toBool();
        else if (text == "true" || text == "false")
            on = text == "true";
        else
            return false;
        x->setChecked(on);
        return true;
    }
    return false;
}

PanelMemory::PanelMemory(QSettings *settings)
    // Named here, not through the application's names: an organisation name
    // would also move the program's data folder (the journals).
    : m_settings(settings ? settings : new QSettings("fdmd", "fdmd"))
    , m_own(!settings)
{}

PanelMemory::~PanelMemory()
{
    // Settings handed in by the caller belong to the caller and are left alone.
    if (m_own)
        delete m_settings;
}

PanelState PanelMemory::load() const
{
    PanelState state;
    // Each beginGroup needs its endGroup, or later keys would land below this group.
    m_settings->beginGroup(kPanelGroup);
    for (const QString &key : m_settings->childKeys())
        state.insert(key, m_settings->value(key));
    m_settings->endGroup();
    return state;
}

void PanelMemory::save(const PanelState &state)
{
    // The group must be open before the removal: an empty key removes everything in the current
    // group, which outside it would be all the settings.
    m_settings->beginGroup(kPanelGroup);
    m_settings->remove(QString()); // rows that no longer exist are forgotten
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_settings->endGroup();
    // Values are written to disk with a delay, so the status can only tell of a failed write after
    // the sync.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qWarning().noquote() << "The panel could not be kept in" << m_settings->fileName();
}
