#pragma once

// The DirectShow helpers that the capture backend builds its graph with.
#include <windows.h>
#include <dshow.h>

#include <string>

template <class T>
void release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The first pin of filter with the wanted direction, or null.
IPin* findPin(IBaseFilter* filter, PIN_DIRECTION direction);
// The same as a result: S_OK with *pin set, or E_FAIL with *pin untouched.
HRESULT getPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);
// Connects upstream's first output pin to downstream's first input pin,
// letting the graph put decoders between them.
HRESULT connectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream);
// Frees a media type that DirectShow allocated, its format block and all.
void freeMediaType(AM_MEDIA_TYPE* type);
// "HRESULT 0x80070002", for the detail of a failure.
std::string hresultText(HRESULT hr);
