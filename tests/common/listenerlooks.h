/*
 * Holds the exact style sheets expected on the listener's buttons and turns a sheet back into a
 * short name, so tests compare words such as "played" and "right".
 */
#pragma once

#include <QString>

// The listener window's button looks by name, so that a failing test says
// "wrong" rather than printing a style sheet.
namespace ListenerLooks {
const QString kSpent = " QPushButton {background-color: rgb(190, 190, 190); border: none;} ";
const QString kPlaying =
    " QPushButton {background-color: rgb(0, 255, 0); border: 1px solid rgb(180, 180, 180);} ";
const QString kPlayed =
    " QPushButton {background-color: rgb(240, 240, 240); border: 1px solid rgb(180, 180, 180);} ";
const QString kAnswerable =
    "QPushButton:hover {background-color: rgb(0, 255, 255); border: 1px solid blue;}";
const QString kRight =
    " QPushButton {background-color: rgb(0, 170, 0); border: 2px solid rgb(0, 100, 0);} ";
const QString kWrong =
    " QPushButton {background-color: rgb(220, 0, 0); border: 2px solid rgb(120, 0, 0);} ";

// The match is on the whole text, spaces included, so a sheet that differs only in spacing comes
// back as "other: " with its full text. Any change to a sheet in the window must be repeated in
// the constants above.
inline QString lookName(const QString &sheet)
{
    if (sheet.isEmpty())
        return "default";
    if (sheet == kSpent)
        return "spent";
    if (sheet == kPlaying)
        return "playing";
    if (sheet == kPlayed)
        return "played";
    if (sheet == kAnswerable)
        return "answerable";
    if (sheet == kRight)
        return "right";
    if (sheet == kWrong)
        return "wrong";
    return "other: " + sheet;
}
} // namespace ListenerLooks
