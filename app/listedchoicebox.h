#pragma once

#include <QComboBox>
#include <QPair>
#include <QString>
#include <QVector>

// A combo box of what the system lists now (output devices, screens), each
// item a text and the key it is kept by. Listed afresh each time it opens,
// keeping the current choice; a chosen key the system no longer lists stays
// chosen, shown by itself, so that "Go" can name what is missing.
class ListedChoiceBox : public QComboBox
{
    Q_OBJECT

public:
    // The key chosen; the first item stands for `firstChoice`, which is also
    // the choice when there is no item at all.
    QString choice() const;
    // Chooses `key`, adding it when the system does not list it.
    void setChoice(const QString &key);
    // Reads the list again, keeping the current choice.
    void refresh();

    void showPopup() override;

protected:
    ListedChoiceBox(const QString &firstChoice, QWidget *parent);
    // What the system lists now, in its order: (text, key).
    virtual QVector<QPair<QString, QString>> listed() const = 0;

private:
    QString m_firstChoice;
};
