/*
 * Two lookups without state: one turns a key press into the answer or confirmation it asks for,
 * the other turns the deviant and chosen intervals into a look for each button.
 */
#include "listenerkeys.h"

ListenerKey listenerKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return ListenerKey::None;
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_2:
        return ListenerKey::Answer2;
    case Qt::Key_3:
        return ListenerKey::Answer3;
    case Qt::Key_Left:
        return keypad ? ListenerKey::None : ListenerKey::Answer2;
    case Qt::Key_Right:
        return keypad ? ListenerKey::None : ListenerKey::Answer3;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ListenerKey::Confirm;
    default:
        return ListenerKey::None;
    }
}

FeedbackLooks feedbackLooks(int deviant, int chosen)
{
    FeedbackLooks looks;
    // Deviant 3, chosen 2: button[1] becomes Wrong and button[2] Right. Equal intervals skip this,
    // so a correct answer shows Right alone.
    if (chosen >= 1 && chosen <= 4 && chosen != deviant)
        looks.button[chosen - 1] = FeedbackLook::Wrong;
    if (deviant >= 1 && deviant <= 4)
        looks.button[deviant - 1] = FeedbackLook::Right;
    return looks;
}
