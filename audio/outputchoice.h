#pragma once

#include "listedchoicebox.h"

#include <QAudioDeviceInfo>
#include <QString>
#include <QStringList>
#include <QVector>

// Which output device and which ear a run is presented to. The device is kept
// by name, not by index, so that one unplugged later is reported by its name.

// The first item of the "Output" row: whatever the sound system's default is.
extern const char *const kSystemDefaultOutput; // "system default"

// The ears a stimulus can go to, in the "Ear" row's order.
enum class Ear { Both = 0, Left = 1, Right = 2 };

// "both", "left", "right", in Ear's order.
QStringList earNames();

// The ear named `name` ("both", "left", "right"); Both for anything else.
Ear earFromName(const QString &name);

// Channels of the output stream: 1 for Both (the server spreads one channel to
// every speaker, as before there was a choice), 2 for Left and Right.
int earChannels(Ear ear);

// Channel that carries the stimulus with Left or Right (0 or 1); -1 for Both.
int earChannel(Ear ear);

// Names of the output devices the sound system lists now, each once, in its
// order, without the servers' placeholder "auto_null"; read afresh on every
// call (which takes tens of ms).
QStringList outputDeviceNames();

// The device of an "Output" choice: the default output for
// kSystemDefaultOutput, else the listed device of that name; a null
// QAudioDeviceInfo when none has it (unplugged, say), or when the default
// names no listed device or the servers' placeholder for none ("auto_null",
// which plays into nothing).
QAudioDeviceInfo outputDevice(const QString &choice);

// What the experimenter is told when the output `choice` is gone or refuses
// float32 samples with `channels` channels at `rateHz`: today's text
// (noOutputDeviceText) for the system default in mono; otherwise the text
// names the device (or says "two-channel").
QString outputProblemText(const QString &choice, int channels, int rateHz);

// The "Output" row's combo box: "system default" and then every listed
// device, listed afresh each time it opens, so that a device plugged in after
// start-up can be chosen. With a sound server the devices are its outputs,
// shown by their descriptions (serveroutputs.h); each item keeps the device's
// name as its data, and the choice is that name: kSystemDefaultOutput or a
// device name. A chosen device that disappears stays chosen (shown by its
// name) until the experimenter picks another, so that "Go" can name it.
class OutputComboBox : public ListedChoiceBox
{
    Q_OBJECT

public:
    explicit OutputComboBox(QWidget *parent = nullptr);

protected:
    QVector<QPair<QString, QString>> listed() const override;
};

// The input the check of what was played records with "Check through: an
// input": "none" (the choice "") and then the server's inputs, shown by their
// descriptions and kept by name, listed afresh each time the box opens.
class InputComboBox : public ListedChoiceBox
{
    Q_OBJECT

public:
    explicit InputComboBox(QWidget *parent = nullptr);

protected:
    QVector<QPair<QString, QString>> listed() const override;
};
