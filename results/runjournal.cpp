/*
 * Carries one run's journal from start() through the appended lines to keep() or remove(), while
 * JournalWriter does the file work. prepareResume() only stores what start() needs later, so the
 * interrupted file is reopened in start() and not before. The start time, seed and resume count
 * are members here and not the writer's, so describe() and seed() still answer after the journal
 * is closed. A failed write ends in warn() and is not passed to the caller.
 */
#include "runjournal.h"

#include "toolkit.h"
#include "warning.h"

#include <QDebug>
#include <QJsonArray>

DescriptionRun describeRun(const JournalStart &start, int resumes, bool completed, int sampleRate)
{
    DescriptionRun info;
    info.programVersion = start.programVersion;
    info.started = start.started;
    info.completed = completed;
    info.device = start.device;
    info.sampleRate = sampleRate;
    info.seed = start.seed;
    info.resumed = resumes;
    return info;
}

RunJournal::RunJournal()
    : m_folder(journalFolder())
{}

RunJournal::~RunJournal() = default;

bool RunJournal::recoverable(const QString &path)
{
    const ParsedJournal j = readJournal(path);
    if (!j.ok()) {
        qWarning().noquote() << "Journal" << path << "unreadable:" << j.problem;
        return false;
    }
    // A block's saved run still holds the rest of its block.
    const QJsonObject &b = j.start.block;
    // With a sequence of 3, index 2 still has a run to come and index 3 has none. A run without a
    // block compares 0 < 0 and so does not go on.
    const bool blockGoesOn = b.value("order").toString() != "interleaved" &&
                             b.value("index").toInt() < b.value("sequence").toArray().size();
    if (!blockGoesOn && (j.saved || j.records.isEmpty())) {
        qDebug().noquote() << "Journal" << path << "holds nothing to recover; removed";
        removeJournal(path);
        return false;
    }
    return true;
}

bool RunJournal::start(const Data &data, const QString &device)
{
    // keep() drops the writer, so each start after it needs a new one.
    if (!m_writer)
        m_writer = std::make_unique<JournalWriter>();
    if (m_writer->isOpen())
        return false; // a trial played again after a failed sound
    QString problem;
    const bool newRun = m_resumePath.isEmpty();
    if (!newRun) {
        // Continues after the last complete line; a line cut by the crash goes.
        problem = m_writer->open(m_resumePath, m_keepBytes);
        if (problem.isEmpty())
            problem = m_writer->append(
                journalEventLine(JournalEvent::Resumed, QDateTime::currentDateTime()));
        // The resume is used up even when opening failed, so the next start() begins a new run.
        m_resumePath.clear();
        m_keepBytes = -1;
    } else {
        // One time serves the header, the file name and describe(), so the three agree.
        m_started = QDateTime::currentDateTime();
        m_seed = randomSeed();
        m_resumes = 0;
        m_warned = false;
        JournalStart start;
        start.seed = m_seed;
        start.started = m_started;
        start.programVersion = FDMD_VERSION;
        start.device = device;
        start.block = m_block;
        problem = m_writer->open(newJournalPath(m_folder, data.subCode, m_started));
        if (problem.isEmpty())
            problem = m_writer->append(journalHeaderLine(data, start));
        else
            m_writer->close();
    }
    if (!problem.isEmpty())
        warn(problem);
    return newRun;
}

void RunJournal::append(const QByteArray &line)
{
    // A run whose journal did not open gets here with every trial; returning quietly avoids a log
    // line for each.
    if (!isOpen())
        return;
    const QString problem = m_writer->append(line);
    if (!problem.isEmpty())
        warn(problem);
}

void RunJournal::appendTrial(const Data &data, const QJsonObject &extra)
{
    append(journalTrialLine(data, m_blockTrial, extra));
}

void RunJournal::markSaved(const QString &file)
{
    append(journalEventLine(JournalEvent::Saved, QDateTime::currentDateTime(), file));
}

void RunJournal::markCompleted()
{
    append(journalEventLine(JournalEvent::Completed, QDateTime::currentDateTime()));
}

void RunJournal::keep()
{
    if (m_writer)
        m_writer->close();
    m_writer.reset();
}

void RunJournal::remove()
{
    // The file must go while the writer still knows it, because keep() then destroys the writer.
    if (m_writer && !m_writer->path().isEmpty()) {
        const QString problem = m_writer->remove();
        if (!problem.isEmpty())
            qWarning().noquote() << "Journal not removed:" << problem;
    }
    keep();
}

bool RunJournal::isOpen() const
{
    return m_writer && m_writer->isOpen();
}

QString RunJournal::path() const
{
    return m_writer ? m_writer->path() : QString();
}

void RunJournal::prepareResume(const QString &path, const ParsedJournal &parsed)
{
    m_started = parsed.start.started;
    m_seed = parsed.start.seed;
    m_resumes = parsed.resumes + 1;
    m_warned = false;
    // start() returns early while a journal is open, so the previous one is closed here or the
    // resume would not be made.
    keep();
    m_resumePath = path;
    m_keepBytes = parsed.validLength;
}

DescriptionRun RunJournal::describe(bool completed, const QString &device, int sampleRate) const
{
    JournalStart start;
    start.programVersion = FDMD_VERSION;
    start.started = m_started.isValid() ? m_started : QDateTime::currentDateTime();
    start.seed = seed();
    start.device = device;
    return describeRun(start, m_resumes, completed, sampleRate);
}

quint32 RunJournal::seed() const
{
    // A valid start time is the sign that a run has begun; a seed of 0 could not tell, being a
    // possible seed.
    return m_started.isValid() ? m_seed : randomSeed();
}

void RunJournal::warn(const QString &problem)
{
    qWarning().noquote() << "Journal:" << problem;
    if (m_warned)
        return;
    m_warned = true;
    // Without a path there is only the folder to name.
    const QString where = !path().isEmpty() ? path() : m_folder;
    showWarning("Warning", "The journal of this run cannot be written:\n" + where + "\n\n" +
                               problem +
                               "\n\nThe run goes on, but if it is interrupted its trials cannot "
                               "be recovered.");
}
