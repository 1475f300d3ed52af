#pragma once

#include <QVector>
#include <Qt>

// What a key pressed in the listener window asks for. The window decides
// whether it is due; this only names the key's meaning.
enum class ListenerKey {
    None,    // not one of the listener's keys
    Answer2, // "2" (main or keypad with Num Lock on), Left arrow
    Answer3, // "3" (main or keypad with Num Lock on), Right arrow
    Confirm, // Space, Return, keypad Enter: "I am ready" or "Done"
};

// The meaning of `key` (a Qt::Key) pressed with `modifiers`. A key held with
// Ctrl, Alt or Meta means nothing; the keypad's arrows (its 4 and 6 without
// Num Lock) are not the arrow keys.
ListenerKey listenerKey(int key, Qt::KeyboardModifiers modifiers);

// The interval a key answers when `positions` (ascending) are the intervals
// that may hold the deviant: a digit 1..9 on the main row or the keypad (Num
// Lock on) names that interval, whether it may be answered or not; Left and
// Right name the first and the second position where there are exactly two.
// 0 for any other key and for a key held with Ctrl, Alt or Meta.
int answerKeyInterval(int key, Qt::KeyboardModifiers modifiers, const QVector<int> &positions);

// The feedback look of each of the buttons 1..4 (index 0..3) after an answer
// `chosen` when the deviant was in `deviant`: the deviant's button Right, the
// chosen one Wrong when it is not the deviant's, the others None. Intervals
// outside 1..4 mark nothing.
enum class FeedbackLook { None, Right, Wrong };
struct FeedbackLooks
{
    FeedbackLook button[4] = {FeedbackLook::None, FeedbackLook::None, FeedbackLook::None,
                              FeedbackLook::None};
};
FeedbackLooks feedbackLooks(int deviant, int chosen);
