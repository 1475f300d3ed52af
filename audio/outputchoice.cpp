/*
 * Turns the experimenter's choice of output and ear, kept as text, into an audio device, a channel
 * layout and, where the device cannot be used, the message to show. The combo box carries a device
 * name as the data behind each item and rebuilds its items whenever it opens, joining the server's
 * descriptions with the names Qt lists. The name it hands out is resolved only when outputDevice()
 * looks through the devices again, so a choice can outlive its device and then gives a null one.
 */
#include "outputchoice.h"

#include "audiobytes.h"
#include "serveroutputs.h"

#include <QAudio>

const char *const kSystemDefaultOutput = "system default";

QStringList earNames()
{
    return {QStringLiteral("both"), QStringLiteral("left"), QStringLiteral("right")};
}

Ear earFromName(const QString &name)
{
    // The index is cast straight to Ear, so the list and the enum must keep one order: "right" is
    // found at 2 and gives Ear::Right, while "Right" is not found (-1) and gives Both.
    const int i = earNames().indexOf(name);
    return i < 0 ? Ear::Both : Ear(i);
}

int earChannels(Ear ear)
{
    return ear == Ear::Both ? 1 : 2;
}

int earChannel(Ear ear)
{
    switch (ear) {
    case Ear::Left:
        return 0;
    case Ear::Right:
        return 1;
    case Ear::Both:
        break;
    }
    return -1;
}

namespace {
// What PulseAudio and PipeWire put in place when no output exists: a sink
// that plays into nothing. It is no device to present a stimulus on.
bool isPlaceholder(const QAudioDeviceInfo &d)
{
    return d.deviceName() == QLatin1String("auto_null");
}
} // namespace

QStringList outputDeviceNames()
{
    QStringList names;
    for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
        if (!d.isNull() && !isPlaceholder(d) && !names.contains(d.deviceName()))
            names.append(d.deviceName());
    return names;
}

QAudioDeviceInfo outputDevice(const QString &choice)
{
    if (choice == QLatin1String(kSystemDefaultOutput)) {
        // Without any output the servers name a placeholder (or a default
        // that is not listed at all): that is no device.
        const QAudioDeviceInfo d = QAudioDeviceInfo::defaultOutputDevice();
        return outputDeviceNames().contains(d.deviceName()) ? d : QAudioDeviceInfo();
    }
    for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
        if (d.deviceName() == choice)
            return d;
    return QAudioDeviceInfo();
}

QString outputProblemText(const QString &choice, int channels, int rateHz)
{
    const bool systemDefault = choice == QLatin1String(kSystemDefaultOutput);
    if (systemDefault && channels == 1)
        return noOutputDeviceText(rateHz);
    const QString format = channels == 1 ? "mono" : "two-channel";
    if (systemDefault)
        return QString("No sound output device is available for %1 32-bit floating-point "
                       "samples at %2 Hz.\nConnect or switch on an output device (or choose "
                       "another ear or sampling rate), then press \"Go\" again.")
            .arg(format)
            .arg(rateHz);
    return QString("The sound output device \"%1\" is not available for %2 32-bit "
                   "floating-point samples at %3 Hz.\nConnect or switch it on, or choose another "
                   "output (or ear, or sampling rate), then press \"Go\" again.")
        .arg(choice, format)
        .arg(rateHz);
}

OutputComboBox::OutputComboBox(QWidget *parent)
    : QComboBox(parent)
{
    addItem(kSystemDefaultOutput, QString(kSystemDefaultOutput));
    // Device names can be long; the row should not widen the panel for them.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

QString OutputComboBox::choice() const
{
    if (currentIndex() < 0)
        return QString(kSystemDefaultOutput);
    const QVariant name = currentData();
    return name.isValid() ? name.toString() : currentText();
}

void OutputComboBox::setChoice(const QString &name)
{
    // Data first, since an item's text may be a description; the text is tried for a name that is
    // no item's data.
    int i = findData(name);
    if (i < 0)
        i = findText(name);
    if (i < 0) {
        // Not listed now (unplugged): shown by the name kept.
        addItem(name, name);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

void OutputComboBox::refresh()
{
    // Read before clear(), which drops the current item.
    const QString chosen = choice();
    QVector<ServerOutput> server;
    const bool answered = serverOutputs(&server);
    // A null list and an empty one differ: without an answer Qt's names are offered, but a server
    // that answers with no sinks adds nothing to the system default.
    const QVector<OutputItem> items =
        outputItems(outputDeviceNames(), answered ? &server : nullptr);
    // clear() and setChoice() both move the current index; unblocked, a refresh would reach
    // listeners as a change of choice although the choice comes back the same.
    const QSignalBlocker block(this);
    clear();
    addItem(kSystemDefaultOutput, QString(kSystemDefaultOutput));
    for (const OutputItem &item : items)
        addItem(item.text, item.name);
    setChoice(chosen);
}

void OutputComboBox::showPopup()
{
    refresh();
    QComboBox::showPopup();
}
