/*
 * The module's settings as they stand in the host's INI file: one section,
 * five keys, each an unsigned 32-bit integer with a default that applies
 * when the file, the section or the key is missing.
 *
 *     [Morvane]
 *     BallColour=2152747088     ; 0x80505050, the lattice lines
 *     LeftColour=2147533055     ; 0x8000C0FF, the curve of waveform channel 0
 *     RightColour=2164244480    ; 0x80FFC000, the curve of waveform channel 1
 *     DrawRatio=450             ; drawing size: DrawScale = DrawRatio * 0.00001
 *     StrechBall=1              ; not 0: swell the drawing with the band energy
 *
 * "StrechBall" is spelt so in every settings file that hosts have written
 * for this module; the key must keep that spelling, or existing files
 * would silently lose the setting.
 *
 * Colours are 32-bit pixel values written into the buffer unchanged.
 * The module reads the file on every OpenSettings call and never writes it.
 * This header compiles as C and as C++.
 */
#ifndef MORVANE_ABI_MODULE_SETTINGS_H
#define MORVANE_ABI_MODULE_SETTINGS_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

#define MORVANE_SETTINGS_SECTION "Morvane"

#define MORVANE_KEY_BALL_COLOUR "BallColour"
#define MORVANE_KEY_LEFT_COLOUR "LeftColour"
#define MORVANE_KEY_RIGHT_COLOUR "RightColour"
#define MORVANE_KEY_DRAW_RATIO "DrawRatio"
#define MORVANE_KEY_STRECH_BALL "StrechBall"

#define MORVANE_DEFAULT_BALL_COLOUR 0x80505050u
#define MORVANE_DEFAULT_LEFT_COLOUR 0x8000C0FFu
#define MORVANE_DEFAULT_RIGHT_COLOUR 0x80FFC000u
#define MORVANE_DEFAULT_DRAW_RATIO 450u
#define MORVANE_DEFAULT_STRECH_BALL 1u

/* DrawRatio units per unit of DrawScale: 100000 gives a DrawScale of 1.0. */
#define MORVANE_DRAW_SCALE_PER_RATIO_UNIT 0.00001

#ifdef __cplusplus
namespace morvane {

struct SettingsKey {
    const char* name;
    std::uint32_t defaultValue;
};

/* The five keys in the order OpenSettings reads them. */
inline constexpr SettingsKey kSettingsKeys[] = {
    {MORVANE_KEY_BALL_COLOUR, MORVANE_DEFAULT_BALL_COLOUR},
    {MORVANE_KEY_LEFT_COLOUR, MORVANE_DEFAULT_LEFT_COLOUR},
    {MORVANE_KEY_RIGHT_COLOUR, MORVANE_DEFAULT_RIGHT_COLOUR},
    {MORVANE_KEY_DRAW_RATIO, MORVANE_DEFAULT_DRAW_RATIO},
    {MORVANE_KEY_STRECH_BALL, MORVANE_DEFAULT_STRECH_BALL},
};

}  // namespace morvane
#endif

#endif /* MORVANE_ABI_MODULE_SETTINGS_H */
