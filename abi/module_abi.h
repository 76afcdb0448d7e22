/*
 * The boundary between a host player and the Morvane.svp module.
 *
 * Usage, from the host's side:
 *
 *     ModuleInfo* info = QueryModule();      // resolved by name from the library
 *     info->Initialize();
 *     info->OpenSettings("/path/to/host.ini");
 *     for (each video frame)
 *         info->Render(pixels, width, height, pitch, &frameData);
 *     info->SaveSettings();
 *
 * Pixels are 32-bit words; pixel (x, y) is the word at index x + y * Pitch
 * from Pixels, with Pitch counted in pixels, not bytes (it may be larger than
 * Width, or negative for a bottom-up buffer). The module writes whole words
 * only, never reads a pixel and never clears the buffer.
 *
 * Threads: the module starts none and takes no locks. The host calls the
 * entry points one at a time, from whichever thread it likes; no two calls
 * may overlap.
 *
 * This header compiles as C and as C++. Every record's layout is pinned by
 * compile-time assertions at the end.
 */
#ifndef MORVANE_ABI_MODULE_ABI_H
#define MORVANE_ABI_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "abi/abi_macros.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of FrameData that the module reads: offsets 0 to 1475. */
#define MORVANE_FRAME_DATA_BYTES_READ 1476

/* Samples per waveform channel and bins per spectrum channel. */
#define MORVANE_WAVEFORM_SAMPLES 512
#define MORVANE_SPECTRUM_BINS 256

/*
 * The host's audio snapshot for one frame, passed to Render by pointer and
 * only read, during that call and never after it. 1540 bytes, no padding.
 * The module reads no byte past offset 1475 (MORVANE_FRAME_DATA_BYTES_READ),
 * so a host may pass a shorter record that ends there.
 */
typedef struct FrameData {
    /* The frame's time in the host's clock units (milliseconds for the
       morvane host). Read as unsigned: all bits set is 4294967295. */
    uint32_t TimeStamp;
    /* Waveform[0] is the left channel, drawn in LeftColour; Waveform[1] the
       right channel, drawn in RightColour. Each sample is an unsigned byte,
       0 to 255. */
    uint8_t Waveform[2][MORVANE_WAVEFORM_SAMPLES];
    /* Spectrum[0] left, Spectrum[1] right: 256 unsigned magnitude bytes per
       channel, bin 0 the lowest frequency. Only bins 32-47, 64-95 and
       128-191 affect the picture. */
    uint8_t Spectrum[2][MORVANE_SPECTRUM_BINS];
} FrameData;

/*
 * The pixel target of one frame. Render takes these four values as its first
 * four arguments rather than this record; the record is for hosts that keep
 * the four together. The buffer belongs to the host and is used only during
 * the Render call that receives it.
 */
typedef struct FrameBuffer {
    /* First pixel of row 0. */
    uint32_t* Pixels;
    /* Columns 0 <= x < Width of every row may be written. */
    int32_t Width;
    /* Rows 0 <= y < Height may be written. */
    int32_t Height;
    /* Distance from the start of one row to the next, in pixels. */
    int32_t Pitch;
} FrameBuffer;

/*
 * Does nothing. May be called at any time, any number of times.
 */
typedef void(MORVANE_CALL* ModuleInitializeFn)(void);

/*
 * Draws one frame over whatever the buffer holds: turns the ball by the
 * energy of three spectrum bands of each channel, then draws its wire-frame
 * lattice and the two waveform curves. Writes only pixels (x, y) with
 * 0 <= x < Width and 0 <= y < Height. Works before any OpenSettings, with
 * the default settings. Allocates nothing. Always returns 1.
 *
 * Pixels, Width, Height, Pitch: the host's buffer, as in FrameBuffer.
 * frameData: at least MORVANE_FRAME_DATA_BYTES_READ readable bytes.
 * Neither is kept after the call.
 */
typedef int32_t(MORVANE_CALL* ModuleRenderFn)(uint32_t* Pixels, int32_t Width, int32_t Height,
                                              int32_t Pitch, const FrameData* frameData);

/*
 * Stores nothing: the module never writes its settings. Always returns 1.
 */
typedef int32_t(MORVANE_CALL* ModuleSaveSettingsFn)(void);

/*
 * Reads the five settings of section [Morvane] from the host's INI file
 * (BallColour, LeftColour, RightColour, DrawRatio, StrechBall; a missing
 * file, section or key gives that key's default), then places the camera
 * and sets the ball's shape. The ball keeps its rotation. May be called
 * again at any time; every call reads the file afresh. Never writes the
 * file. Always returns 1.
 *
 * iniPath: NUL-terminated 8-bit path, used only during the call.
 */
typedef int32_t(MORVANE_CALL* ModuleOpenSettingsFn)(const char* iniPath);

/*
 * The module's descriptor. One static record that the module never changes;
 * the host only reads it.
 */
typedef struct ModuleInfo {
    /* Always 0. */
    int32_t Version;
    /* Display name, NUL-terminated: "morvane...". */
    const char* Name;
    /* Always 7. */
    int32_t Flags;
    ModuleInitializeFn Initialize;
    ModuleRenderFn Render;
    ModuleSaveSettingsFn SaveSettings;
    ModuleOpenSettingsFn OpenSettings;
} ModuleInfo;

/*
 * The module's only export, looked up by the name MORVANE_QUERY_MODULE_SYMBOL.
 * May be called at any time after the module is loaded, any number of
 * times, from any thread that the host also uses for the entry points.
 * Reads no arguments.
 *
 * Returns the address of the same ModuleInfo on every call; never null.
 * The record, the Name text it points to and the entry points it lists
 * remain valid and unchanged from the first call until the module is
 * unloaded; the host must not use any of them after that. The host must
 * not write to the record.
 */
MORVANE_EXPORT ModuleInfo* MORVANE_CALL QueryModule(void);

/* QueryModule's type, for hosts that resolve it at run time. */
typedef ModuleInfo*(MORVANE_CALL* QueryModuleFn)(void);

#define MORVANE_QUERY_MODULE_SYMBOL "QueryModule"

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Layout checks: the records are read by hosts built elsewhere. */
#ifdef __cplusplus
#define MORVANE_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define MORVANE_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

MORVANE_STATIC_ASSERT(sizeof(FrameData) == 1540, "FrameData is 1540 bytes");
MORVANE_STATIC_ASSERT(offsetof(FrameData, TimeStamp) == 0, "TimeStamp at 0");
MORVANE_STATIC_ASSERT(offsetof(FrameData, Waveform) == 4, "Waveform[0] at 4");
MORVANE_STATIC_ASSERT(offsetof(FrameData, Waveform) + MORVANE_WAVEFORM_SAMPLES == 516,
                      "Waveform[1] at 516");
MORVANE_STATIC_ASSERT(offsetof(FrameData, Spectrum) == 1028, "Spectrum[0] at 1028");
MORVANE_STATIC_ASSERT(offsetof(FrameData, Spectrum) + MORVANE_SPECTRUM_BINS == 1284,
                      "Spectrum[1] at 1284");

/* FrameBuffer: the pointer, then the three 32-bit sizes. On 32-bit targets
   16 bytes at offsets 0, 4, 8 and 12 with no padding; on 64-bit targets the
   sizes follow at 8, 12 and 16 and the record is padded to 24 bytes. */
#define MORVANE_WORD sizeof(void*)
MORVANE_STATIC_ASSERT(offsetof(FrameBuffer, Pixels) == 0, "Pixels at 0");
MORVANE_STATIC_ASSERT(offsetof(FrameBuffer, Width) == MORVANE_WORD, "Width after Pixels");
MORVANE_STATIC_ASSERT(offsetof(FrameBuffer, Height) == MORVANE_WORD + 4, "Height after Width");
MORVANE_STATIC_ASSERT(offsetof(FrameBuffer, Pitch) == MORVANE_WORD + 8, "Pitch after Height");
MORVANE_STATIC_ASSERT(sizeof(FrameBuffer) == (MORVANE_WORD == 4 ? 16 : 24),
                      "FrameBuffer is 16 bytes on 32-bit targets, 24 on 64-bit ones");

/* ModuleInfo: seven fields, each starting a word of the platform's pointer
   size. On 32-bit targets that is 28 bytes at offsets 0, 4, ... 24 with no
   padding; on 64-bit targets Version and Flags are each followed by 4 bytes
   of padding, so that the pointers after them stay aligned: 56 bytes. */
MORVANE_STATIC_ASSERT(sizeof(ModuleInfo) == 7 * MORVANE_WORD, "ModuleInfo is seven words");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, Version) == 0, "Version at word 0");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, Name) == 1 * MORVANE_WORD, "Name at word 1");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, Flags) == 2 * MORVANE_WORD, "Flags at word 2");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, Initialize) == 3 * MORVANE_WORD, "Initialize at 3");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, Render) == 4 * MORVANE_WORD, "Render at word 4");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, SaveSettings) == 5 * MORVANE_WORD, "SaveSettings at 5");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, OpenSettings) == 6 * MORVANE_WORD, "OpenSettings at 6");
#if UINTPTR_MAX == 0xFFFFFFFFu
MORVANE_STATIC_ASSERT(sizeof(ModuleInfo) == 28, "ModuleInfo is 28 bytes on 32-bit targets");
MORVANE_STATIC_ASSERT(offsetof(ModuleInfo, OpenSettings) == 24, "OpenSettings at 24");
#endif
#undef MORVANE_WORD
#undef MORVANE_STATIC_ASSERT

#endif /* MORVANE_ABI_MODULE_ABI_H */
