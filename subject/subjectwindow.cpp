#include "subjectwindow.h"

#include "eventtime.h"
#include "geometry.h"
#include "listenerkeys.h"
#include "timing.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {
// Button looks; each use replaces the button's whole style sheet.
const char *const kSpent = " QPushButton {background-color: rgb(190, 190, 190); border: none;} ";
const char *const kPlaying =
    " QPushButton {background-color: rgb(0, 255, 0); border: 1px solid rgb(180, 180, 180);} ";
const char *const kPlayed =
    " QPushButton {background-color: rgb(240, 240, 240); border: 1px solid rgb(180, 180, 180);} ";
// Sets the hover look alone; away from the pointer no rule applies.
const char *const kAnswerable =
    "QPushButton:hover {background-color: rgb(0, 255, 255); border: 1px solid blue;}";
// Feedback: darker than the playing green, so that it is not taken for a sound.
const char *const kRight =
    " QPushButton {background-color: rgb(0, 170, 0); border: 2px solid rgb(0, 100, 0);} ";
const char *const kWrong =
    " QPushButton {background-color: rgb(220, 0, 0); border: 2px solid rgb(120, 0, 0);} ";
} // namespace

SubjectWindow::SubjectWindow(QWidget *parent)
    : QMainWindow(parent)
    , pushButtonChoice1(new QPushButton("1"))
    , pushButtonChoice2(new QPushButton("2"))
    , pushButtonChoice3(new QPushButton("3"))
    , pushButtonChoice4(new QPushButton("4"))
    , pushButtonIAmReady(new QPushButton("I am ready"))
    , pushButtonDone(new QPushButton("Done"))
    , labelThreshold(new QLabel("Threshold = "))
    , labelInstructions(new QLabel)
    , gridLayout(new QGridLayout)
    , centralWidget(new QWidget)
    , feedbackTimer(new QTimer(this))
{
    connect(pushButtonIAmReady, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonIAmReady_clicked()));
    // Closing goes through closeEvent, so "Done" also brings up the question unless
    // askBeforeClosing is off.
    connect(pushButtonDone, SIGNAL(clicked(bool)), this, SLOT(close()));
    connect(pushButtonChoice2, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonChoice2_clicked()));
    connect(pushButtonChoice3, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonChoice3_clicked()));
    // "1" and "4" answer only in the layouts that let them hold the deviant.
    connect(pushButtonChoice1, &QPushButton::clicked, this, [this] { choose(1); });
    connect(pushButtonChoice4, &QPushButton::clicked, this, [this] { choose(4); });
    setupGUISubjectWindow();

    // The timeout just puts the earlier looks back; a next step that comes sooner does so itself
    // through endFeedback.
    feedbackTimer->setSingleShot(true);
    feedbackTimer->setTimerType(Qt::PreciseTimer);
    feedbackTimer->setInterval(kFeedbackMs);
    connect(feedbackTimer, &QTimer::timeout, this, &SubjectWindow::endFeedback);

    // A focused button would answer Space on its own, besides the window's
    // key: no button takes the focus, and every key is read here, also on a
    // button that was given the focus all the same.
    for (QPushButton *b : {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3,
                           pushButtonChoice4, pushButtonIAmReady, pushButtonDone})
        b->setFocusPolicy(Qt::NoFocus);
    // This has to follow setupGUISubjectWindow, which makes the buttons and labels descendants of
    // the window; before it findChildren would miss them. A widget added later needs the filter
    // installed separately.
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// A deleted widget leaves its parent's list of children, so going from the buttons up to
// centralWidget frees each object once. With centralWidget first, it would take its children along
// and the pointers to them would be deleted a second time. The timer stays a child of the window
// and goes with it.
SubjectWindow::~SubjectWindow()
{
    feedbackTimer->stop();
    auto release = [](auto *&p) {
        delete p;
        p = nullptr;
    };
    release(pushButtonChoice1);
    release(pushButtonChoice2);
    release(pushButtonChoice3);
    release(pushButtonChoice4);
    release(pushButtonIAmReady);
    release(pushButtonDone);
    release(labelThreshold);
    release(labelInstructions);
    release(gridLayout);
    release(centralWidget);
}

void SubjectWindow::setupGUISubjectWindow()
{
    centerAndResizeSubjectWindow(centerWindow, windowWidthFactor, windowHeightFactor);
    setWindowTitle("Ondrel Lab | Frequency Discrimination and Modulation Detection (v062) | "
                   "Subject Window");

    gridLayout->addWidget(pushButtonChoice1, 0, 0, 1, 1);
    gridLayout->addWidget(pushButtonChoice2, 0, 1, 1, 1);
    gridLayout->addWidget(pushButtonChoice3, 0, 2, 1, 1);
    gridLayout->addWidget(pushButtonChoice4, 0, 3, 1, 1);
    gridLayout->addWidget(labelThreshold, 1, 0, 1, 4);
    gridLayout->addWidget(labelInstructions, 2, 0, 1, 4);
    gridLayout->addWidget(pushButtonIAmReady, 3, 1, 1, 2);
    gridLayout->addWidget(pushButtonDone, 4, 1, 1, 2);
    // The widgets have no parent until here: setLayout hands them to centralWidget.
    centralWidget->setLayout(gridLayout);
    setCentralWidget(centralWidget);

    // Explicitly hidden buttons stay hidden when the window is shown; showChoiceButtons brings
    // them up once the listener is ready.
    for (QPushButton *b :
         {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setVisible(false);
    }
    labelThreshold->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    labelThreshold->setAlignment(Qt::AlignHCenter);
    // Selectable text lets the label take the focus on a click; the filter on it still catches the
    // keys.
    labelThreshold->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pushButtonIAmReady->setVisible(true);
    pushButtonDone->setVisible(false);
    labelThreshold->setVisible(false);
    labelInstructions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    labelInstructions->setAlignment(Qt::AlignHCenter);
    labelInstructions->setWordWrap(true);
    labelInstructions->setVisible(false);
}

// Text that cannot be shown now stays in the label, and awaitReady shows it before the next run.
void SubjectWindow::setInstructions(const QString &text)
{
    labelInstructions->setText(text);
    // isHidden: the window itself may not be shown yet.
    labelInstructions->setVisible(!text.isEmpty() && !pushButtonIAmReady->isHidden());
}

void SubjectWindow::centerAndResizeSubjectWindow(bool center, double widthFactor,
                                                 double heightFactor)
{
    // Stands in when the system reports no primary screen.
    QSize available(800, 600);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        available = screen->availableSize();
    setGeometry(windowGeometry(available, center, widthFactor, heightFactor, pos()));
}

void SubjectWindow::disableAllChoiceButtons()
{
    for (QPushButton *b :
         {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4})
        b->setEnabled(false);
}

// The window stays disabled from here until updateSubjectWindow(-1) opens the answers. respond
// comes last because a directly connected slot runs inside it and may already set up the next
// step, which later lines would undo. Its 0 means "ready", as intervals count from 1.
void SubjectWindow::on_pushButtonIAmReady_clicked()
{
    setEnabled(false);
    disableAllChoiceButtons();
    showChoiceButtons();
    pushButtonIAmReady->setVisible(false);
    labelInstructions->setVisible(false);
    pushButtonDone->setVisible(false);
    labelThreshold->setVisible(false);
    respond(0, pushButtonIAmReady);
}

void SubjectWindow::on_pushButtonChoice2_clicked()
{
    choose(2);
}

void SubjectWindow::on_pushButtonChoice3_clicked()
{
    choose(3);
}

// Clicks and keys both end here, so the layout is checked for each of them. With the deviant in 2
// or 3, choose(1) is logged and changes nothing.
void SubjectWindow::choose(int n)
{
    if (!layout.positions.contains(n)) {
        qWarning() << "Answer" << n << "ignored: interval" << n << "cannot hold the deviant";
        return;
    }
    // The buttons themselves, not only the window: a disabled window's
    // buttons come back with it, and hidden ones can still be pressed
    // through the accessibility interface.
    setEnabled(false);
    disableAllChoiceButtons();
    respond(n, choiceButton(n));
}

// Null outside 1..4: a digit key can name up to 9, so a caller that passes on such a number must
// test the result.
QPushButton *SubjectWindow::choiceButton(int n) const
{
    QPushButton *const all[4] = {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3,
                                 pushButtonChoice4};
    return n >= 1 && n <= 4 ? all[n - 1] : nullptr;
}

// A count of 3 shows buttons 1 to 3 and hides 4.
void SubjectWindow::showChoiceButtons()
{
    for (int n = 1; n <= 4; ++n)
        choiceButton(n)->setVisible(n <= layout.count);
}

void SubjectWindow::setIntervalLayout(const IntervalLayout &l)
{
    if (l == layout)
        return;
    layout = l;
    if (pushButtonChoice1->isVisible())
        showChoiceButtons();
}

// Goes back to the state before a run. Feedback ends first, or its timer would later restore old
// looks over the cleared ones. Enabling the window at the end does not bring the choice buttons
// back, since each was disabled on its own.
void SubjectWindow::awaitReady()
{
    endFeedback();
    disableAllChoiceButtons();
    for (QPushButton *b :
         {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4}) {
        b->setStyleSheet(QString());
        b->setVisible(false);
    }
    pushButtonIAmReady->setVisible(true);
    labelInstructions->setVisible(!labelInstructions->text().isEmpty());
    setEnabled(true);
}

void SubjectWindow::showBreak(const QString &text)
{
    awaitReady();
    labelThreshold->setText(text);
    labelThreshold->setVisible(true);
    raise();
    activateWindow();
}

// An index from 1 to the count means that interval starts, -1 that the last has ended and an
// answer is due; other values just lock the window. With four intervals and the deviant in 2 or 3:
// 1 lights button 1; 2 marks 1 spent and lights 2; 3 and 4 mark 2 and 3 played; -1 marks 4 spent
// and opens 2 and 3.
void SubjectWindow::updateSubjectWindow(int index)
{
    endFeedback();
    setEnabled(false);
    disableAllChoiceButtons();
    // There are four buttons, whatever the layout's count.
    const int count = std::min(layout.count, 4);
    // An interval that has played is "played" where it may be answered,
    // "spent" where it only held a standard.
    const auto afterPlaying = [this](int n) {
        return layout.positions.contains(n) ? kPlayed : kSpent;
    };
    if (index >= 1 && index <= count) {
        if (index > 1)
            choiceButton(index - 1)->setStyleSheet(afterPlaying(index - 1));
        choiceButton(index)->setStyleSheet(kPlaying);
    } else if (index == -1 && count >= 1) {
        choiceButton(count)->setStyleSheet(afterPlaying(count));
        // Enabling the window alone opens no answer: the buttons were disabled one by one above,
        // and the loop enables those the layout lets answer.
        setEnabled(true);
        for (int n : layout.positions) {
            if (QPushButton *b = n <= count ? choiceButton(n) : nullptr) {
                b->setStyleSheet(kAnswerable);
                b->setEnabled(true);
            }
        }
    }
}

void SubjectWindow::finishExperiment(qreal threshold, qreal reactionTime, qint32 mainParameter,
                                     qreal cfStd)
{
    // Without the result shown, showEnd says "Done." whatever the text.
    QString text;
    // The threshold is a proportion: 0.05 is shown as 5 % depth, and 0.01 with a 1000 Hz standard
    // as 10 Hz. Another mainParameter leaves the text empty.
    if (mainParameter == 1) {
        text = "Modulation Threshold = " + QString::number(threshold * 100, 'g', 6) +
               " %,   Reaction Time = " + QString::number(reactionTime, 'g', 6) + " ms";
    } else if (mainParameter == 0) {
        text = "Frequency Difference = " + QString::number(threshold * cfStd, 'g', 6) +
               " Hz,   Reaction Time = " + QString::number(reactionTime, 'g', 6) + " ms";
    }
    showEnd(text);
}

// Replaces the choice buttons with the closing text and "Done". Enabling the window is needed
// because an answer leaves it disabled, and "Done" with it.
void SubjectWindow::showEnd(const QString &text)
{
    endFeedback();
    disableAllChoiceButtons();
    for (QPushButton *b :
         {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4})
        b->setVisible(false);
    labelThreshold->setText(showResult ? text : QString("Done."));
    labelThreshold->setVisible(true);
    pushButtonDone->setVisible(true);
    setEnabled(true);
    // The listener reads the end here, and "Done" takes their keys.
    raise();
    activateWindow();
}

// An empty size asks for the style's usual margins; otherwise the margins are worked out from the
// screen's size and the window factors.
void SubjectWindow::centreContent(const QSize &screenSize)
{
    gridLayout->setContentsMargins(
        screenSize.isEmpty()
            ? QMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin),
                       style()->pixelMetric(QStyle::PM_LayoutTopMargin),
                       style()->pixelMetric(QStyle::PM_LayoutRightMargin),
                       style()->pixelMetric(QStyle::PM_LayoutBottomMargin))
            : centredContentMargins(screenSize, windowWidthFactor, windowHeightFactor));
}

void SubjectWindow::showFeedback(int deviantInterval, int chosenInterval)
{
    // Earlier feedback must go before the looks are saved, or its colours would be saved as the
    // normal ones and stay.
    endFeedback();
    const QPushButton *const all[4] = {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3,
                                       pushButtonChoice4};
    for (int i = 0; i < 4; ++i)
        looksBeforeFeedback[i] = all[i]->styleSheet();
    const FeedbackLooks looks = feedbackLooks(deviantInterval, chosenInterval);
    QPushButton *const buttons[4] = {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3,
                                     pushButtonChoice4};
    // Buttons with the look None keep their style: deviant 2 and chosen 3 turn 2 green and 3 red,
    // and leave 1 and 4.
    for (int i = 0; i < 4; ++i) {
        if (looks.button[i] == FeedbackLook::Right)
            buttons[i]->setStyleSheet(kRight);
        else if (looks.button[i] == FeedbackLook::Wrong)
            buttons[i]->setStyleSheet(kWrong);
    }
    feedbackShown = true;
    feedbackTimer->start();
}

void SubjectWindow::endFeedback()
{
    // Makes the call harmless at any step. The saved looks are emptied after use, so restoring
    // them twice would wipe the buttons' styles.
    if (!feedbackShown)
        return;
    feedbackShown = false;
    feedbackTimer->stop();
    QPushButton *const buttons[4] = {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3,
                                     pushButtonChoice4};
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setStyleSheet(looksBeforeFeedback[i]);
        looksBeforeFeedback[i] = QString();
    }
}

bool SubjectWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // A button clicked from here answers at the key's own time.
        keyNs = inputEventNs(static_cast<QKeyEvent *>(event)->timestamp(), monotonicNowNs());
        // click() runs its slot before it returns, so respond sees keyNs during this call.
        // Resetting it afterwards keeps a later mouse answer from taking the key's time.
        handleKey(static_cast<QKeyEvent *>(event));
        keyNs = -1;
        // The key counts as dealt with, so neither the focused widget nor its parent acts on it
        // again.
        return true;
    case QEvent::MouseButtonPress:
        // A button clicks on the release; the listener chose at the press.
        mousePressNs =
            inputEventNs(static_cast<QMouseEvent *>(event)->timestamp(), monotonicNowNs());
        // The button is kept with the time, so that respond uses the press just for a click on
        // that same button.
        mousePressed = watched;
        return QMainWindow::eventFilter(watched, event);
    case QEvent::KeyRelease:
        // A button clicks on the release of Space: it gets none.
        return true;
    default:
        return QMainWindow::eventFilter(watched, event);
    }
}

// Picks the best time known: the key's, else the press on this button, else now, as for a click
// through the accessibility interface. The press is forgotten before the signals go out, so it
// cannot date a later answer. responseTimed goes first, so the time is known when subjectResponded
// arrives.
void SubjectWindow::respond(int response, const QObject *button)
{
    qint64 at = keyNs;
    if (at < 0 && mousePressed == button)
        at = mousePressNs;
    if (at < 0)
        at = monotonicNowNs();
    mousePressed = nullptr;
    mousePressNs = -1;
    emit responseTimed(at);
    emit subjectResponded(response);
}

void SubjectWindow::handleKey(const QKeyEvent *event)
{
    const QString name = QKeySequence(int(event->modifiers()) | event->key()).toString();
    // Holding Space would otherwise confirm again as soon as a button is due.
    if (event->isAutoRepeat()) {
        qDebug().noquote() << "Key" << name << "ignored: held down";
        return;
    }
    // With the deviant in 2 or 3, "2" and Left both give 2. "1" gives 1 and is reported as an
    // interval that cannot hold the deviant, and "7" finds no button and is reported the same way.
    const int interval = answerKeyInterval(event->key(), event->modifiers(), layout.positions);
    if (interval > 0) {
        QPushButton *b = interval <= layout.count ? choiceButton(interval) : nullptr;
        if (b && layout.positions.contains(interval))
            answerByKey(b, interval);
        else
            qWarning() << "Answer key" << interval << "ignored: interval" << interval
                       << "cannot hold the deviant";
        return;
    }
    switch (listenerKey(event->key(), event->modifiers())) {
    case ListenerKey::Confirm:
        if (pushButtonIAmReady->isVisible() && pushButtonIAmReady->isEnabled())
            pushButtonIAmReady->click();
        else if (pushButtonDone->isVisible() && pushButtonDone->isEnabled())
            pushButtonDone->click();
        else
            qWarning().noquote() << "Key" << name
                                 << "ignored: neither \"I am ready\" nor \"Done\" is shown";
        return;
    case ListenerKey::Answer2: // arrows where the layout has not two answers
    case ListenerKey::Answer3:
    case ListenerKey::None:
        qDebug().noquote() << "Key" << name << "ignored: not a listener's key";
        return;
    }
}

// isEnabled is false while the window is disabled too, which refuses keys until the last interval
// has ended. The click leads to choose.
void SubjectWindow::answerByKey(QPushButton *button, int interval)
{
    // The same way as a click, under the same rules: only an enabled button
    // answers, and it disables itself at once.
    if (button->isVisible() && button->isEnabled())
        button->click();
    else
        qWarning() << "Answer key" << interval << "ignored: no answer is due";
}

void SubjectWindow::closeWithoutAsking()
{
    // Set before close(), which runs closeEvent before returning.
    askBeforeClosing = false;
    close();
}

void SubjectWindow::closeEvent(QCloseEvent *event)
{
    if (!askBeforeClosing) {
        emit subjectWindowClosed();
        event->accept();
        return;
    }
    // Sent before the question, which holds this method until it is answered while its own event
    // loop keeps timers and other events running. A receiver can thus act before the listener
    // decides.
    emit closeRequested();
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, "Confirmation MessageBox", tr("Do you want to close this window?\n"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        emit subjectWindowClosed();
        event->accept();
    } else {
        // No, Cancel or dismissing the box keeps the window open, and subjectWindowClosed is not
        // sent.
        event->ignore();
    }
}
