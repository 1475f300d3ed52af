/*
 * Refreshing carries the selection over as a key, not an index: the key is read before the items
 * are rebuilt from listed(), then looked up again, so it can follow its item to another row.
 */
#include "listedchoicebox.h"

ListedChoiceBox::ListedChoiceBox(const QString &firstChoice, QWidget *parent)
    : QComboBox(parent)
    , m_firstChoice(firstChoice)
{
    // Names can be long; the row should not widen the panel for them.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

QString ListedChoiceBox::choice() const
{
    if (currentIndex() <= 0)
        return m_firstChoice;
    const QVariant key = currentData();
    return key.isValid() ? key.toString() : currentText();
}

void ListedChoiceBox::setChoice(const QString &key)
{
    // The first choice means row 0 by position, whatever key that item carries.
    int i = key == m_firstChoice ? 0 : findData(key);
    if (i < 0)
        i = findText(key);
    if (i < 0) {
        addItem(key, key);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

void ListedChoiceBox::refresh()
{
    const QString chosen = choice();
    // Clearing and refilling move the current index; unblocked, each move would reach connected
    // slots as a new choice.
    const QSignalBlocker block(this);
    clear();
    for (const auto &item : listed())
        addItem(item.first, item.second);
    if (count() > 0 || chosen != m_firstChoice)
        setChoice(chosen);
}

void ListedChoiceBox::showPopup()
{
    refresh();
    QComboBox::showPopup();
}
