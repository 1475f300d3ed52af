#include "audiobytes.h"
#include "blocksession.h"
#include "chartdata.h"
#include "deviantposition.h"
#include "journal.h"
#include "mainwindow.h"
#include "methodestimate.h"
#include "methodtrack.h"
#include "outputchoice.h"
#include "playbackchecker.h"
#include "runanalysis.h"
#include "runjournal.h"
#include "runprogress.h"
#include "runstatus.h"
#include "staircase.h"
#include "subjectwindow.h"
#include "timing.h"
#include "toolkit.h"
#include "trackrule.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <utility>

void MainWindow::updateMainwindow(int response)
{
    // The key's or click's own time, taken first: whatever comes of it.
    const qint64 respondedNs = responseClock.takeResponse(monotonicNowNs());
    if (response == 0) {
        // A trial under way, or a finished run, has no use for "I am ready".
        if (runState != RunState::Idle && runState != RunState::AwaitingReady) {
            qWarning() << "\"I am ready\" ignored: no run is waiting for it";
            return;
        }
        intervalIndex = 0;
        qDebug() << "Test just started";
        if (std::exchange(replayTrial, false)) {
            rebuildStimuli();
            const QString clipped = clipProblem();
            if (!clipped.isEmpty()) {
                abortRun(clipped);
                return;
            }
        }
        // A new run: a finished one left unsaved is given up only now.
        if (runJournal->start(data, outputDevice(data.outputDevice).deviceName())) {
            runStatus->dropUnsaved();
            runAnalysis->clear();
            runStatus->showAnalysis(QString());
            blockSession->runStarted();
        }
        // Recorded from "Go", or from here for a run that follows another.
        if (!playbackChecker->runStarted())
            startPlaybackCheck();
        // The other methods choose the first trial's value now that the run's
        // seed is known, or find a resumed run's next value again.
        if (placeMethodValue()) {
            rebuildStimuli();
            const QString clipped = clipProblem();
            if (!clipped.isEmpty()) {
                abortRun(clipped);
                return;
            }
        }
        responseClock.setCue(respondedNs);
        playWav();
        return;
    }
    if (response < 1 || response > 4) {
        QMessageBox::warning(nullptr, "Warning", "Invalid response", QMessageBox::Ok,
                             QMessageBox::NoButton);
        return;
    }
    // One answer per presented trial, and only once its sounds are over.
    if (runState != RunState::AwaitingAnswer || playbackChecker->holding()) {
        qWarning() << "Answer" << response << "ignored: no answer is due";
        return;
    }
    // From the sound's end to the key or click, both as they happened.
    const double reactionTimeMs = responseClock.reactionTimeMs(respondedNs);
    // A trial that may be played again is scored only once its check is back.
    const int trial = data.records.size() + 1;
    if (data.repeatNotPlayedAsBuilt && playbackChecker->checkPending(trial)) {
        qDebug() << "Answer to trial" << trial << "held until its check comes back";
        playbackChecker->holdAnswer({trial, response, respondedNs, reactionTimeMs});
        return;
    }
    takeAnswer(response, respondedNs, reactionTimeMs);
}

void MainWindow::takeAnswer(int response, qint64 cueNs, double reactionTimeMs)
{
    runState = RunState::Scoring;
    intervalIndex = 0;
    // The next trial is due the same time after the answer as the first after
    // "I am ready", and the feedback's time later with feedback.
    responseClock.setCue(cueNs + (data.feedback == 1 ? qint64(kFeedbackMs) * 1000000 : 0));
    qDebug() << "response: " << response;
    // Counted like any other, but a lab wants to know of a listener who
    // looked away.
    if (reactionTimeMs > kLongReactionTimeMs)
        qWarning().noquote() << QString("Trial %1: reaction time %2 ms, beyond %3 s")
                                    .arg(data.records.size() + 1)
                                    .arg(qint64(std::round(reactionTimeMs)))
                                    .arg(kLongReactionTimeMs / 1000);

    data.records.append(scoreAnswer(data.mainParameter, data.md[1], data.fd[1], data.stimPosition,
                                    response, reactionTimeMs));
    if (data.feedback == 1)
        emit answerFeedback(data.stimPosition, response);
    updateTrend();
    updateReversal();
}

void MainWindow::genRandomSequence()
{
    data.stimPosition = drawDeviantPosition(data.intervals, randomInteger);
    qDebug() << "stimPosition: " << data.stimPosition;
    // A block may change the layout from one run to the next.
    nIntervals = data.intervals.count;
    stimSequence = deviantSequence(nIntervals, data.stimPosition);
    // Drawn during the feedback, the layout is shown when the trial is.
    if (subjectWindow && runState != RunState::Scoring)
        subjectWindow->setIntervalLayout(data.intervals);
}

void MainWindow::updateReversal()
{
    // The trial is on disk before the next one sounds.
    if (MethodTrack::drives(data)) {
        placeMethodValue();
    } else {
        advanceTrack(data);
        if (!runFinished(data))
            updateMD();
    }
    runJournal->appendTrial(data, playbackChecker->trialObject(data.records.size()));
    // In a block, the next trial's draws (and interleaved, its track) are set.
    blockSession->nextTrial();
    // An interleaved track that joins now starts at its method's value.
    placeMethodValue();
    if (!runFinished(data)) {
        rebuildStimuli();
        // Nothing beyond full scale is played: the run ends here instead.
        const QString clipped = clipProblem();
        if (!clipped.isEmpty()) {
            abortRun(clipped);
            return;
        }
    }
    if (data.feedback != 1) {
        nextAfterAnswer();
        return;
    }
    // The feedback is shown for kFeedbackMs, so what follows the answer comes
    // that much later than without it; the run stays in Scoring, which takes
    // neither answers nor "I am ready". The next trial's stream starts now,
    // so that it plays by the time its first interval is due.
    startNextTrialAhead();
    if (!feedbackTimer) {
        feedbackTimer = new QTimer(this);
        feedbackTimer->setSingleShot(true);
        feedbackTimer->setTimerType(Qt::PreciseTimer);
        connect(feedbackTimer, &QTimer::timeout, this, &MainWindow::nextAfterAnswer);
    }
    feedbackTimer->start(kFeedbackMs);
}

void MainWindow::nextAfterAnswer()
{
    // A run stopped meanwhile (the listener window closed during the
    // feedback) goes on no further.
    if (runState != RunState::Scoring)
        return;
    if (runFinished(data))
        finishIt();
    else
        playWav();
}

void MainWindow::abortRun(const QString &text)
{
    qWarning().noquote() << "Run stopped:" << text;
    stopPlayback();
    if (subjectWindow) {
        disconnect(subjectWindow, nullptr, this, nullptr);
        disconnect(this, nullptr, subjectWindow, nullptr);
        subjectWindow->hide();
    }
    // Told from the event loop, not from inside the answer's handler; then
    // offered as a run whose listener window was closed.
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::warning(nullptr, "Warning",
                             text + " The run was stopped; its answered trials are kept.",
                             QMessageBox::Ok, QMessageBox::NoButton);
        refreshMainWindow();
    });
}

bool MainWindow::placeMethodValue()
{
    if (!MethodTrack::drives(data))
        return false;
    if (!methodTrack)
        methodTrack = std::make_shared<MethodTrack>();
    const double md1 = data.md.value(1), fd1 = data.fd.value(1);
    methodTrack->place(data, runJournal->seed());
    if (data.md.value(1) == md1 && data.fd.value(1) == fd1)
        return false;
    showDeviantFields();
    return true;
}

void MainWindow::updateMD()
{
    if (!moveDeviant(data, data.track))
        return;
    showDeviantFields();
}

void MainWindow::showDeviantFields()
{
    if (data.mainParameter == 1) {
        lineEditMdDev->setText(QString::number(data.md[1] * 100, 'f', 4));
    } else {
        lineEditFdDev->setText(QString::number(data.fd[1] * data.cf[0], 'f', 4));
        lineEditCfDev->setText(QString::number(data.cf[1], 'f', 2));
    }
}

void MainWindow::resetMdFdCf()
{
    resetDeviantStart(data.mainParameter, data.md, data.fd, data.cf);
    lineEditMdDev->setText(QString::number(data.md[1] * 100, 'f', 4));
    lineEditFdDev->setText(QString::number(data.fd[1] * data.cf[0], 'f', 4));
    lineEditCfDev->setText(QString::number(data.cf[1], 'f', 2));
}

void MainWindow::computeResults()
{
    estimateMethodResults(data);
}

void MainWindow::finishIt()
{
    // Before the save dialog, whose event loop could deliver more answers.
    runState = RunState::Finished;
    playbackChecker->stopRun();
    computeResults();
    runJournal->markCompleted();
    // On a worker: the listener's result and the window do not wait for it.
    runAnalysis->start(data, runDescription(true).seed);
    // A block's run is saved at once; the block goes on or ends.
    if (blockSession->runEnded())
        return;
    showRunEnd();
    // The results are safe in the journal; a dialog now would take the
    // listener's late keys, so it waits until their window has closed.
    if (subjectWindow && subjectWindow->isVisible())
        saveWhenListenerCloses = true;
    else
        saveFinishedRun();
}

QString MainWindow::runResultLine() const
{
    const double threshold =
        trendValue(data.mainParameter, data.threshold, data.threshold, data.cf.value(0));
    const QString checked = playbackChecker->statusText();
    return (endsAtReversals(data.track)
                ? runResultText(
                      threshold, reversalsAveraged(data.nReversals, data.nReversalsToCalc),
                      data.reactionTime, data.mainParameter, medianReactionTime(data.records))
                : methodResultText(trackMethodNames().value(int(data.track.method)), threshold,
                                   data.reactionTime, data.mainParameter,
                                   medianReactionTime(data.records))) +
           (checked.isEmpty() ? QString() : "; " + checked);
}

void MainWindow::showRunEnd()
{
    emit doneDataCollection(data.threshold, data.reactionTime, data.mainParameter, data.cf[0]);
    showRunLine(runResultLine());
}

void MainWindow::saveFinishedRun()
{
    if (data.saveDataToFile) {
        // Saved, or discarded on the experimenter's word: the journal has
        // served either way.
        writeDataToTxt();
        runJournal->remove();
        return;
    }
    // Never thrown away in silence: kept, with its journal, for "Save run…".
    runStatus->keepUnsaved(data, runDescription(true), runJournal->path());
    runJournal->keep();
}

void MainWindow::listenerAsksToClose()
{
    if (runState == RunState::Presenting || runState == RunState::AwaitingAnswer) {
        qWarning() << "Trial" << data.nTrials
                   << "stopped unscored: the listener asked to close the window";
        stopPlayback();
        runState = RunState::AwaitingReady;
        replayTrial = true;
        emit presentationFailed();
    } else if (runState == RunState::Scoring && feedbackTimer && feedbackTimer->isActive()) {
        // Answered and scored; what follows the feedback (the next trial's
        // stream stopped, its draw kept) waits for the listener's choice.
        stopPlayback();
        if (runFinished(data)) {
            finishIt();
            return;
        }
        runState = RunState::AwaitingReady;
        emit presentationFailed();
    }
}

void MainWindow::showRunProgress()
{
    const double deviant =
        trendValue(data.mainParameter, data.md.value(1), data.fd.value(1), data.cf.value(0));
    const QString checked = playbackChecker->statusText();
    showRunLine((endsAtReversals(data.track)
                     ? trialProgressText(data.nTrials, data.reversalCount, data.nReversals, deviant,
                                         data.mainParameter)
                     : methodProgressText(data.nTrials, trialLimitOf(data.track), deviant,
                                          data.mainParameter)) +
                (checked.isEmpty() ? QString() : "; " + checked));
}

void MainWindow::showRunLine(const QString &text)
{
    runLineShown = text;
    runStatus->showProgress(text);
}

void MainWindow::startPlaybackCheck()
{
    // The monitor of the sink the output plays on; "system default": the
    // default sink's.
    const QString sink = data.outputDevice == kSystemDefaultOutput
                             ? QString()
                             : outputDevice(data.outputDevice).deviceName();
    const bool input = data.checkThrough == 1;
    const bool noInput = input && data.checkInput.isEmpty();
    if (data.checkPlayback && noInput)
        qWarning() << "Playback not checked: \"Check through\" an input, but none chosen";
    playbackChecker->startRun(
        data.checkPlayback && !noInput, input ? CheckSource::Input : CheckSource::Monitor,
        input ? data.checkInput : MonitorRecorder::monitorOf(sink), sampleRateHz(wavFs),
        data.checkPlayback && noInput ? QStringLiteral("no input chosen") : QString());
}
