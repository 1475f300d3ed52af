#pragma once

// How long the feedback after an answer is shown, in ms; the next trial
// starts that much later.
constexpr int kFeedbackMs = 500;
