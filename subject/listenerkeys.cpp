/*
 * Gives a key press its meaning for the listener, and an answer its button looks, without touching
 * a widget. The listener window asks answerKeyInterval first and turns to listenerKey when that
 * gives 0.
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

int answerKeyInterval(int key, Qt::KeyboardModifiers modifiers, const QVector<int> &positions)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    // Qt numbers the digit keys in sequence, so Key_3 - Key_0 is 3. Key_0 is left out because 0
    // means no answer.
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    // The keypad's arrows are its 4 and 6 without Num Lock, not the arrow keys.
    const bool arrow = !(modifiers & Qt::KeypadModifier) && positions.size() == 2;
    if (arrow && key == Qt::Key_Left)
        return positions[0];
    if (arrow && key == Qt::Key_Right)
        return positions[1];
    return 0;
}

FeedbackLooks feedbackLooks(int deviant, int chosen)
{
    FeedbackLooks looks;
    // Deviant 2 and chosen 3 make button[2] Wrong and button[1] Right; a correct answer marks one
    // button.
    if (chosen >= 1 && chosen <= 4 && chosen != deviant)
        looks.button[chosen - 1] = FeedbackLook::Wrong;
    if (deviant >= 1 && deviant <= 4)
        looks.button[deviant - 1] = FeedbackLook::Right;
    return looks;
}
