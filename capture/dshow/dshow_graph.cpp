/*
 * DirectShow helpers: finding a filter's pin by direction, connecting two filters through the
 * graph, freeing a media type that DirectShow allocated, and formatting an HRESULT for messages.
 */
#include "dshow_graph.h"

#include <cstdio>

// The first pin of filter with the wanted direction, or null.
IPin* findPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* pin = nullptr;
    // Each pin that does not match is released and set to null, so running out of pins returns
    // null. The matching pin's reference passes to the caller.
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            break;
        release(pin);
    }
    pins->Release();
    return pin;
}

HRESULT getPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin)
{
    IPin* found = findPin(filter, direction);
    if (!found)
        return E_FAIL;
    *pin = found;
    return S_OK;
}

// Connects upstream's first output pin to downstream's first input pin,
// letting the graph put decoders between them.
HRESULT connectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream)
{
    IPin* out = nullptr;
    HRESULT hr = getPin(upstream, PINDIR_OUTPUT, &out);
    if (FAILED(hr))
        return hr;
    IPin* in = nullptr;
    hr = getPin(downstream, PINDIR_INPUT, &in);
    if (FAILED(hr)) {
        out->Release();
        return hr;
    }
    hr = graph->Connect(out, in);
    // Both pins are released whatever Connect returned.
    in->Release();
    out->Release();
    return hr;
}

void freeMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    if (type->pbFormat)
        CoTaskMemFree(type->pbFormat);
    if (type->pUnk)
        type->pUnk->Release();
    // The block itself is freed last, after its format and pUnk fields have been read.
    CoTaskMemFree(type);
}

std::string hresultText(HRESULT hr)
{
    char text[32];
    // The cast to unsigned long prints a failure code as eight hex digits. 32 bytes holds those 18
    // characters and the terminator.
    std::snprintf(text, sizeof text, "HRESULT 0x%08lx", static_cast<unsigned long>(hr));
    return text;
}
