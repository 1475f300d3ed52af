#pragma once

#include "calibrationstore.h"

#include <QDialog>

class QAudioOutput;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ToneStream;

// The "Calibration" dialog: plays a continuous sine (or the noise) on the
// output and ear chosen in the panel, and stores what the lab's sound level
// meter read as that chain's calibration at the tone's frequency (or for a
// noise carrier). It shows every point stored for the chain; one or all can
// be cleared. Non-modal for the panel's choices, which it is
// told of through setChain().
class CalibrationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CalibrationDialog(QWidget *parent = nullptr);
    ~CalibrationDialog() override;

    // The chain calibrated: an "Output" choice, an ear and the rate the tone
    // is played at (the panel's sampling rate). A playing tone goes on.
    void setChain(const QString &outputChoice, Ear ear, int rateHz);

    // Whether a tone is sounding (from "Play" until its fall after "Stop").
    bool isPlaying() const;

    QComboBox *comboBoxSignal = nullptr; // "tone", "noise": what "Play" plays
    QLineEdit *lineEditToneHz = nullptr;
    QLineEdit *lineEditToneDbFs = nullptr;
    QLineEdit *lineEditMeasured = nullptr;
    QLabel *labelChain = nullptr;
    QLabel *labelLevel = nullptr;
    QLabel *labelStored = nullptr;
    QComboBox *comboBoxStoredPoint = nullptr; // the point "Clear" removes
    QPushButton *pushButtonPlay = nullptr;
    QPushButton *pushButtonStop = nullptr;
    QPushButton *pushButtonSave = nullptr;
    QPushButton *pushButtonClear = nullptr;
    QPushButton *pushButtonClearAll = nullptr;
    QPushButton *pushButtonClose = nullptr;

public slots:
    void play();
    void stop();
    void save();
    void clear();
    void clearAll();
    void done(int result) override;

signals:
    // A calibration was saved or cleared.
    void calibrationChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showStored();
    // The wrapped lines (output, "Stored: …") get the height their text needs
    // at their width, so the dialog grows rather than cut them off.
    void fitWrappedLines();
    void warn(const QString &text);
    bool noiseChosen() const;
    void signalChanged();
    void release();

    QString m_choice;
    Ear m_ear = Ear::Both;
    int m_rate = 40000;
    QAudioOutput *m_output = nullptr;
    ToneStream *m_tone = nullptr;
};
