// The texts of the frame's status-bar parts and its progress bar, for the commands.
#pragma once

#include <string>
#include <string_view>

namespace torval {

constexpr int kStatusNoBorder = 2;
constexpr int kStatusRaised = 3;
constexpr int kStatusSunken = 1;
// Sets the text (trailing blanks removed) of status-bar part `part` (1–8) in the style given
// (2 no border, 3 raised, otherwise sunken). Returns 1, or 0 without a frame or for a bad part.
int SetStatusBarText(int part, int style, std::string_view text);
// The text of part 1–8 (empty without a frame).
std::string StatusBarText(int part);
// The progress bar (range 0–20): one step on, or back to 0.
void StepProgressBar();
void ResetProgressBar();
int ProgressBarValue();

}  // namespace torval
