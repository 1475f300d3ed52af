#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal boxes that the code under test opens, so a test never
// hangs on one. Each box seen is recorded (title and text) and answered with
// `answer` (OK by default). Keep the object alive across the call that opens
// the box.
class ModalAnswer : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
    };

    explicit ModalAnswer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    // Answers the following boxes with the button of this text instead, one
    // entry per box, in order (for boxes with buttons of their own).
    void setAnswerTexts(const QStringList &texts) { m_texts = texts; }
    // Runs just before each box is answered, with the box's title and text.
    void setBeforeAnswer(std::function<void(const Seen &)> f) { m_before = std::move(f); }
    const QList<Seen> &seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        m_seen.append({box->windowTitle(), box->text()});
        if (m_before) {
            m_timer.stop(); // the hook may handle events; no second answer meanwhile
            m_before(m_seen.last());
            m_timer.start();
        }
        QAbstractButton *b = box->button(m_answer);
        if (!m_texts.isEmpty()) {
            const QString text = m_texts.takeFirst();
            if (text == QLatin1String("<Escape>")) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
                return;
            }
            b = nullptr;
            for (QAbstractButton *c : box->buttons())
                if (QString(c->text()).remove('&') == text && c->isVisible())
                    b = c;
        }
        if (b && b->isEnabled())
            b->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton m_answer;
    std::function<void(const Seen &)> m_before;
    QStringList m_texts;
    QTimer m_timer;
    QList<Seen> m_seen;
};
