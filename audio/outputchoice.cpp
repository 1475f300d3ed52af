/*
 * Turns the stored names of an output and an ear into an audio device, a channel layout and an
 * error text, and fills the combo boxes for outputs and inputs. The list of names, the check of
 * the default device and the output box share one filtered list, so they agree on what counts as a
 * device. No list is kept between calls, so a name that was found once can fail to resolve the
 * next time.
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
    const int i = earNames().indexOf(name);
    // The index is cast straight to the enum, so the order of earNames() must match the values of
    // Ear: "right" is at 2 and becomes Ear::Right. The search is case-sensitive, so "Left" gives
    // -1 and with it Both.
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
    : ListedChoiceBox(kSystemDefaultOutput, parent)
{
    // The devices are listed when the box opens.
    addItem(kSystemDefaultOutput, QString(kSystemDefaultOutput));
}

QVector<QPair<QString, QString>> OutputComboBox::listed() const
{
    QVector<ServerOutput> server;
    // A null pointer tells outputItems() that the server gave no answer, which is not the same as
    // an answer with an empty list.
    const bool answered = serverOutputs(&server);
    QVector<QPair<QString, QString>> items{{kSystemDefaultOutput, kSystemDefaultOutput}};
    for (const OutputItem &item : outputItems(outputDeviceNames(), answered ? &server : nullptr))
        items.append({item.text, item.name});
    return items;
}

InputComboBox::InputComboBox(QWidget *parent)
    : ListedChoiceBox(QString(), parent)
{
    // The data of this item must equal the empty choice handed to the base class above and the
    // first entry of listed().
    addItem("none", QString());
}

QVector<QPair<QString, QString>> InputComboBox::listed() const
{
    QVector<ServerOutput> inputs;
    QVector<QPair<QString, QString>> items{{"none", QString()}};
    // Without an answer only "none" is offered. The name in brackets keeps two inputs with the
    // same description apart, and both values go into one arg() call so that a "%2" inside a
    // description is not replaced by the name.
    if (serverInputs(&inputs))
        for (const ServerOutput &in : qAsConst(inputs))
            items.append({in.description.isEmpty()
                              ? in.name
                              : QString("%1 (%2)").arg(in.description, in.name),
                          in.name});
    return items;
}
