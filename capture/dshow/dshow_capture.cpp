// The Windows frame source: a DirectShow graph on the first video input
// device (or on PARTICLES_VIDEO_SOURCE: the path of a video file, or a
// camera's friendly name) through a Sample Grabber that keeps the newest
// RGB24 frame, into a Null Renderer. The copy scales, crops to 4:3 and flips
// whatever the graph connected, so the frame contract always holds.
#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/frame_fit.h"
#include "capture/frame_source.h"
#include "capture/test_pattern.h"

// Defined in libstrmiids, declared in no header.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace {

template <class T>
void release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The first pin of filter with the wanted direction, or null.
IPin* findPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* pin = nullptr;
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
    in->Release();
    out->Release();
    return hr;
}

// Counts the frames the grabber sees, on the graph's own thread, so that a
// copy can tell a new frame from the one it took before.
class FrameCounter : public ISampleGrabberCB {
public:
    std::atomic<long> frames{0};
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP SampleCB(double, IMediaSample*) override
    {
        ++frames;
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
};

std::wstring widen(const char* text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    return out;
}

class DirectShowSource : public FrameSource {
public:
    DirectShowSource(int width, int height) : width(width), height(height) {}
    ~DirectShowSource() override { stop(); }

    // Builds and runs the graph; false, with one line said, when a step fails.
    bool build(const char* videoSource);
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;
    void stop() override;

    std::string label = "The camera";
    bool noDevice = false;  // build found no device to use

private:
    bool fail(const char* step, HRESULT hr);
    bool findDevice(const std::wstring& wanted);

    int width, height;
    IGraphBuilder* filterGraph = nullptr;
    IMoniker* deviceMoniker = nullptr;
    IBaseFilter* captureFilter = nullptr;
    ICreateDevEnum* deviceEnumerator = nullptr;
    IAMStreamConfig* streamConfig = nullptr;
    IBaseFilter* grabberFilter = nullptr;
    ISampleGrabber* sampleGrabber = nullptr;
    IBaseFilter* nullRenderer = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    FrameCounter counter;
    long framesTaken = 0;
    bool playing = false;
    bool isFile = false;
    FrameLayout layout = {};  // of the connected frame
    std::vector<unsigned char> raw;
};

bool DirectShowSource::fail(const char* step, HRESULT hr)
{
    std::fprintf(stderr, "%s failed: %s (HRESULT 0x%08lx); showing a test pattern instead.\n", label.c_str(),
                 step, static_cast<unsigned long>(hr));
    return false;
}

// The first video input device, or the one whose friendly name is wanted.
bool DirectShowSource::findDevice(const std::wstring& wanted)
{
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_ICreateDevEnum, reinterpret_cast<void**>(&deviceEnumerator));
    IEnumMoniker* monikers = nullptr;
    if (SUCCEEDED(hr))
        hr = deviceEnumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
    bool found = false;
    while (hr == S_OK && monikers && !found && monikers->Next(1, &deviceMoniker, nullptr) == S_OK) {
        found = wanted.empty();
        IPropertyBag* bag = nullptr;
        if (!found && SUCCEEDED(deviceMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                             reinterpret_cast<void**>(&bag)))) {
            VARIANT name;
            VariantInit(&name);
            if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
                found = wanted == name.bstrVal;
            VariantClear(&name);
            bag->Release();
        }
        if (found)
            found = SUCCEEDED(deviceMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                          reinterpret_cast<void**>(&captureFilter)));
        release(deviceMoniker);
    }
    release(monikers);
    release(deviceEnumerator);
    return found;
}

bool DirectShowSource::build(const char* videoSource)
{
    CoInitialize(nullptr);
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&filterGraph));
    if (FAILED(hr))
        return fail("making the filter graph", hr);

    const std::wstring name = videoSource ? widen(videoSource) : std::wstring();
    // A path names a file; anything else, a camera's friendly name.
    isFile = videoSource && (std::strpbrk(videoSource, "\\/:.") != nullptr);
    if (isFile) {
        label = std::string("Video file \"") + videoSource + "\"";
        if (GetFileAttributesA(videoSource) == INVALID_FILE_ATTRIBUTES) {
            std::fprintf(stderr, "%s not found; showing a test pattern instead.\n", label.c_str());
            return false;
        }
        hr = filterGraph->AddSourceFilter(name.c_str(), L"Video Capture", &captureFilter);
        if (FAILED(hr))
            return fail("opening the file", hr);
    } else {
        if (videoSource)
            label = std::string("Camera \"") + videoSource + "\"";
        if (!findDevice(name)) {
            noDevice = true;
            return false;
        }
        filterGraph->AddFilter(captureFilter, L"Video Capture");
    }

    ICaptureGraphBuilder2* builder = nullptr;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                     IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder));
    if (builder)
        builder->SetFiltergraph(filterGraph);

    hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&grabberFilter));
    if (SUCCEEDED(hr))
        hr = grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sampleGrabber));
    if (FAILED(hr)) {
        release(builder);
        return fail("making the Sample Grabber", hr);
    }
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    sampleGrabber->SetMediaType(&type);
    sampleGrabber->SetBufferSamples(TRUE);
    sampleGrabber->SetCallback(&counter, 0);
    filterGraph->AddFilter(grabberFilter, L"Grabber");

    // Ask a camera for 160x120 where its format allows; the copy copes with
    // whatever it gives.
    if (!isFile && builder &&
        SUCCEEDED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, captureFilter,
                                         IID_IAMStreamConfig, reinterpret_cast<void**>(&streamConfig)))) {
        AM_MEDIA_TYPE* format = nullptr;
        if (SUCCEEDED(streamConfig->GetFormat(&format)) && format) {
            if (format->formattype == FORMAT_VideoInfo && format->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                VIDEOINFOHEADER* info = reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat);
                info->bmiHeader.biWidth = width;
                info->bmiHeader.biHeight = height;
                streamConfig->SetFormat(format);
            }
            if (format->pbFormat)
                CoTaskMemFree(format->pbFormat);
            CoTaskMemFree(format);
        }
    }

    hr = connectFilters(filterGraph, captureFilter, grabberFilter);
    if (FAILED(hr)) {
        release(builder);
        return fail("connecting the source to the Sample Grabber", hr);
    }
    hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&nullRenderer));
    if (SUCCEEDED(hr)) {
        filterGraph->AddFilter(nullRenderer, L"NullRenderer");
        hr = connectFilters(filterGraph, grabberFilter, nullRenderer);
    }
    if (FAILED(hr)) {
        release(builder);
        return fail("connecting the Null Renderer", hr);
    }
    if (!isFile && builder)
        builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, captureFilter, nullptr, nullptr);
    release(builder);

    AM_MEDIA_TYPE connected = {};
    if (SUCCEEDED(sampleGrabber->GetConnectedMediaType(&connected))) {
        if (connected.formattype == FORMAT_VideoInfo && connected.cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const BITMAPINFOHEADER& bmi = reinterpret_cast<VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader;
            layout.width = bmi.biWidth;
            layout.height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
            layout.topDown = bmi.biHeight < 0;
            layout.stride = (layout.width * 3 + 3) & ~3;
        }
        if (connected.pbFormat)
            CoTaskMemFree(connected.pbFormat);
    }
    if (layout.width <= 0 || layout.height <= 0)
        return fail("reading the connected video format", E_UNEXPECTED);
    raw.resize(static_cast<size_t>(layout.stride) * layout.height);

    filterGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    filterGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    filterGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    hr = control ? control->Run() : E_NOINTERFACE;
    if (FAILED(hr))
        return fail("running the graph", hr);
    playing = true;
    return true;
}

bool DirectShowSource::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    if (!playing)
        return false;
    long code;
    LONG_PTR a, b;
    while (events && events->GetEvent(&code, &a, &b, 0) == S_OK) {
        events->FreeEventParams(code, a, b);
        if (code == EC_COMPLETE && isFile && seeking) {
            // A clip loops at its end.
            LONGLONG start = 0;
            seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        } else if (code == EC_ERRORABORT || code == EC_DEVICE_LOST) {
            std::fprintf(stderr, "%s stopped; keeping the last frame.\n", label.c_str());
            stop();
            return false;
        }
    }
    const long seen = counter.frames.load();
    if (seen == framesTaken || *bytes < width * height * 3)
        return false;
    long size = static_cast<long>(raw.size());
    if (FAILED(sampleGrabber->GetCurrentBuffer(&size, reinterpret_cast<long*>(raw.data()))) ||
        size < static_cast<long>(raw.size()))
        return false;
    framesTaken = seen;
    fitFrame(raw.data(), layout, buffer, width, height);
    *bytes = width * height * 3;
    return true;
}

void DirectShowSource::stop()
{
    // Released, not only stopped: a graph left behind crashes the process at exit.
    if (control && playing)
        control->Stop();
    playing = false;
    if (sampleGrabber)
        sampleGrabber->SetCallback(nullptr, 0);
    release(seeking);
    release(events);
    release(control);
    release(nullRenderer);
    release(sampleGrabber);
    release(grabberFilter);
    release(streamConfig);
    release(captureFilter);
    release(filterGraph);
}

}  // namespace

FrameSource* buildCaptureGraph(int width, int height)
{
    const char* videoSource = std::getenv("PARTICLES_VIDEO_SOURCE");
    if (videoSource && !*videoSource)
        videoSource = nullptr;
    DirectShowSource* source = new DirectShowSource(width, height);
    if (source->build(videoSource))
        return source;
    if (source->noDevice)
        std::fprintf(stderr, "%s; showing a test pattern instead.\n",
                     videoSource ? (source->label + " not found").c_str() : "No camera found");
    delete source;
    return new TestPatternSource(width, height);
}
