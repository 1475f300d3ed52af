#pragma once

// How long the feedback after an answer is shown, in ms; the next trial
// starts that much later.
constexpr int kFeedbackMs = 500;

// A reaction time beyond this, in ms, is named in the log.
constexpr int kLongReactionTimeMs = 10000;
