#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The sound server's outputs (PulseAudio, or PipeWire's PulseAudio service)
// by name and description, for the "Output" list: Qt's list also holds ALSA's
// plugins (lavrate, upmix, pulse…), which are no devices to present a
// stimulus on, and names the server's sinks only by their internal names.

struct ServerOutput
{
    QString name;        // the sink's name, as Qt lists the device
    QString description; // "Built-in Audio Analog Stereo"
};

// Asks the running server for its sinks, in its order; false (and nothing in
// *outputs) when no server answers within timeoutMs. Never starts a server.
bool serverOutputs(QVector<ServerOutput> *outputs, int timeoutMs = 1000);

// The same for its inputs: the sources that are not a sink's monitor (a
// sound card's input, for a loopback cable from its output).
bool serverInputs(QVector<ServerOutput> *inputs, int timeoutMs = 1000);

// One entry of the "Output" list after "system default": the text shown and
// the name kept (in the settings, the journal, the run's description).
struct OutputItem
{
    QString text;
    QString name;
};

// The devices the list offers. With a server's answer (`server` not null):
// its sinks that Qt lists too (`qtNames`), in the server's order, each shown
// by its description; a description that is empty, or that two sinks share,
// is shown with the name in parentheses. Without one: Qt's names as they are.
QVector<OutputItem> outputItems(const QStringList &qtNames, const QVector<ServerOutput> *server);
