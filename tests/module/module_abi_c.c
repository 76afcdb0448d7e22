/* The boundary header compiled as C: its layout assertions must hold for a
   C compiler too, and the layout it sees must be the one C++ sees. */
#include "tests/module/module_abi_c.h"

#include "abi/module_abi.h"
#include "abi/module_settings.h"

void MorvaneAbiLayoutFromC(MorvaneAbiLayout* layout) {
    layout->frameDataSize = sizeof(FrameData);
    layout->timeStamp = offsetof(FrameData, TimeStamp);
    layout->waveform0 = offsetof(FrameData, Waveform[0]);
    layout->waveform1 = offsetof(FrameData, Waveform[1]);
    layout->spectrum0 = offsetof(FrameData, Spectrum[0]);
    layout->spectrum1 = offsetof(FrameData, Spectrum[1]);
    layout->moduleInfoSize = sizeof(ModuleInfo);
    layout->version = offsetof(ModuleInfo, Version);
    layout->name = offsetof(ModuleInfo, Name);
    layout->flags = offsetof(ModuleInfo, Flags);
    layout->initialize = offsetof(ModuleInfo, Initialize);
    layout->render = offsetof(ModuleInfo, Render);
    layout->saveSettings = offsetof(ModuleInfo, SaveSettings);
    layout->openSettings = offsetof(ModuleInfo, OpenSettings);
    layout->frameBufferSize = sizeof(FrameBuffer);
}
