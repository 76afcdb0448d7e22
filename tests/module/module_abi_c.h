/* Sizes and offsets of the boundary records as a C compiler lays them out. */
#ifndef MORVANE_TESTS_MODULE_MODULE_ABI_C_H
#define MORVANE_TESTS_MODULE_MODULE_ABI_C_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MorvaneAbiLayout {
    size_t frameDataSize, timeStamp, waveform0, waveform1, spectrum0, spectrum1;
    size_t moduleInfoSize, version, name, flags, initialize, render, saveSettings, openSettings;
    size_t frameBufferSize;
} MorvaneAbiLayout;

void MorvaneAbiLayoutFromC(MorvaneAbiLayout* layout);

#ifdef __cplusplus
}
#endif

#endif
