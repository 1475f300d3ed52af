#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

// Answers the save-file dialogs that the code under test opens, so a test
// never hangs on one. Each dialog seen is recorded (caption and the file it
// proposed) and answered with the next entry of `answers`: a path is typed
// into the dialog and accepted, an empty entry cancels it; with no entries
// left the dialog is cancelled. Keep the object alive across the call that
// opens the dialog.
class FileDialogAnswer : public QObject
{
public:
    struct Seen
    {
        QString caption;
        QString proposed; // directory + "/" + file name typed in at opening
        bool enabled;     // whether a person could have used it
        QStringList filters;
        QString selectedFilter;
    };

    explicit FileDialogAnswer(const QStringList &answers = {})
        : m_answers(answers)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    void setAnswers(const QStringList &answers) { m_answers = answers; }
    const QList<Seen> &seen() const { return m_seen; }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        m_seen.append({dialog->windowTitle(),
                       dialog->directory().absolutePath() + "/" + (edit ? edit->text() : QString()),
                       dialog->isEnabled(), dialog->nameFilters(), dialog->selectedNameFilter()});
        const QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        if (answer.isEmpty() || !edit) {
            dialog->reject();
            return;
        }
        // An absolute path typed into the name field is taken as it is, even
        // when its folder does not exist yet.
        edit->setText(answer);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, which checks the name
    }

    QStringList m_answers;
    QTimer m_timer;
    QList<Seen> m_seen;
};
