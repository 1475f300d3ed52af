/*
 * Builds the text of a settings file and reads one back, leaving the keys themselves to
 * settingsObject() and readSettings(). Reading goes from bytes to a JSON document to its
 * "settings" object, and the first step that fails returns a sentence with the path in it.
 */
#include "settingsfile.h"

#include "settingsobject.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

QByteArray settingsFileText(const Data &data, const QString &programVersion)
{
    QJsonObject root;
    root["program"] = QJsonObject{{"name", "fdmd"}, {"version", programVersion}};
    root["settings"] = settingsObject(data);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString readJsonFile(const QString &path, qint64 maxBytes, QJsonDocument &doc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString("%1 cannot be read: %2.").arg(path, f.errorString());
    const QByteArray bytes = f.read(maxBytes);
    QJsonParseError error;
    doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QString("%1 is not a JSON file (%2 at byte %3).")
            .arg(path, error.errorString())
            .arg(error.offset);
    return QString();
}

QString readSettingsFile(const QString &path, Data &data)
{
    // A settings file is a few kB; anything far larger is not one.
    QJsonDocument doc;
    // 4 << 20 is 4,194,304 bytes; a longer document is cut there, and the cut text then fails to
    // parse.
    const QString unreadable = readJsonFile(path, 4 << 20, doc);
    if (!unreadable.isEmpty())
        return unreadable;
    // For a document that is an array, object() is empty, so this lookup gives undefined and the
    // test below refuses it.
    const QJsonValue settings = doc.object().value("settings");
    if (!doc.isObject() || !settings.isObject())
        return QString("%1 holds no \"settings\" object: it is neither a settings file nor a "
                       "run's description.")
            .arg(path);
    const QString problem = readSettings(settings.toObject(), data);
    // The full stop is added only where the problem lacks one.
    if (!problem.isEmpty())
        return QString("%1: %2%3").arg(path, problem, problem.endsWith('.') ? "" : ".");
    return QString();
}
