/*
 * Holds the string ID of each parameter as a compile-time constant, with each constant's text
 * equal to its own name. The layout table and other code name parameters through these constants
 * rather than through literals.
 */
#pragma once

// The parameter IDs link the processor, the editor's attachments, host automation, saved projects
// and preset files: they must never change.
namespace ParameterIds
{
// Knobs from here on become float parameters, continuous or stepped, in the layout table.
inline constexpr const char* intrimKnob = "intrimKnob";
inline constexpr const char* outtrimKnob = "outtrimKnob";
inline constexpr const char* drymixKnob = "drymixKnob";
inline constexpr const char* driveKnob = "driveKnob";
inline constexpr const char* outPKnob = "outPKnob";
inline constexpr const char* driveTypeKnob = "driveTypeKnob";
inline constexpr const char* lpKnob = "lpKnob";
inline constexpr const char* hpKnob = "hpKnob";
inline constexpr const char* LFFreqKnob = "LFFreqKnob";
inline constexpr const char* HFFreqKnob = "HFFreqKnob";
inline constexpr const char* LFKnob = "LFKnob";
inline constexpr const char* HFKnob = "HFKnob";
inline constexpr const char* LMKnob = "LMKnob";
inline constexpr const char* HMKnob = "HMKnob";
inline constexpr const char* LMQKnob = "LMQKnob";
inline constexpr const char* HMQKnob = "HMQKnob";
inline constexpr const char* LMFreqKnob = "LMFreqKnob";
inline constexpr const char* HMFreqKnob = "HMFreqKnob";
inline constexpr const char* expLKnob = "expLKnob";
inline constexpr const char* expHKnob = "expHKnob";
// Buttons from here on are toggle rows in the layout, built as `SwitchParameter`.
inline constexpr const char* ultraButton = "ultraButton";
// The concurrency test matches this text as a literal, so it depends on the value as well as the
// constant.
inline constexpr const char* powerButton = "powerButton";
inline constexpr const char* DriveButton = "DriveButton";
inline constexpr const char* LPHPButton = "LPHPButton";
inline constexpr const char* HFButton = "HFButton";
inline constexpr const char* EXPButton = "EXPButton";
inline constexpr const char* LFButton = "LFButton";
inline constexpr const char* HMButton = "HMButton";
inline constexpr const char* LMButton = "LMButton";
inline constexpr const char* ATKButton = "ATKButton";
inline constexpr const char* TYPEButton = "TYPEButton";
inline constexpr const char* AGButton = "AGButton";
inline constexpr const char* PREPOSTButton = "PREPOSTButton";
} // namespace ParameterIds
