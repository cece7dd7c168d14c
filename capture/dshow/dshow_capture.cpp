// Windows' capture backend, on DirectShow.
//   Does: PARTICLES_VIDEO_SOURCE as a video file when such a file exists,
//   else as a camera's friendly name (dots, spaces and any script); else the
//   first video input device. A camera is set to the mode the shared rules
//   choose (capture/camera_mode.h) from the modes it lists; the graph is
//   source -> Sample Grabber (RGB24, newest frame kept) -> Null Renderer, and
//   the copy crops to 4:3, scales and flips whatever size and row order was
//   connected. EC_COMPLETE is a clip's end, EC_DEVICE_LOST an unplugged
//   camera, EC_ERRORABORT a failure; files that are missing, empty, a
//   folder, held or unplayable are told apart. A camera that has a preview
//   pin gets it rendered by Windows' default video renderer, which shows the
//   camera in a window of its own beside the program's (RenderStream with
//   PIN_CATEGORY_PREVIEW); one without a preview pin shows none.
//   Does not: read VIDEOINFOHEADER2-only modes; stop with a time limit (the
//   capture front calls stop on a thread of its own).
#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_backend.h"
#include "capture/frame_fit.h"
#include "common/file_check.h"
#include "common/win32/wide_text.h"
#include "dshow_devices.h"
#include "dshow_graph.h"
#include "dshow_modes.h"

// Defined in libstrmiids, declared in no header.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace {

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

// PARTICLES_VIDEO_SOURCE as Unicode, without the quotes and spaces around a
// pasted path ("Copy as path" quotes it).
std::wstring videoSourceSetting()
{
    std::wstring value = environmentValue(L"PARTICLES_VIDEO_SOURCE");
    auto trim = [](std::wstring& text) {
        const wchar_t* blank = L" \t\r\n";
        const size_t first = text.find_first_not_of(blank);
        text = first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(blank) + 1 - first);
    };
    trim(value);
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        value = value.substr(1, value.size() - 2);
        trim(value);
    }
    return value;
}


class DirectShowBackend : public CaptureBackend {
public:
    DirectShowBackend(int width, int height) : width(width), height(height) {}
    ~DirectShowBackend() override { releaseAll(); }

    // Builds and runs the graph; false with *trouble filled when it cannot.
    bool open(const std::wstring& videoSource, CaptureTrouble* trouble);

    CaptureEvent poll(CaptureTrouble* trouble) override;
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;
    void rewind() override;
    void stop() override;

private:
    static bool fail(CaptureTrouble* trouble, CaptureProblem problem, const std::string& detail)
    {
        *trouble = CaptureTrouble{problem, detail};
        return false;
    }
    static bool fail(CaptureTrouble* trouble, const char* step, HRESULT hr)
    {
        return fail(trouble, CaptureProblem::failed, std::string(step) + " (" + hresultText(hr) + ")");
    }
    // A file Windows cannot open or play.
    static bool failFile(CaptureTrouble* trouble, HRESULT hr)
    {
        const bool held = hr == E_ACCESSDENIED || hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
        return fail(trouble, held ? CaptureProblem::held : CaptureProblem::notPlayable, hresultText(hr));
    }
    bool findDevice(const std::wstring& wanted);
    void releaseAll();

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
    bool openSaid = false;
    bool outgrown = false;  // a frame no longer of the connected size
    FrameLayout layout = {};  // of the connected frame
    std::vector<unsigned char> raw;
};

// The first video input device, or the one whose friendly name is wanted;
// the label names it as the device calls itself.
bool DirectShowBackend::findDevice(const std::wstring& wanted)
{
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_ICreateDevEnum, reinterpret_cast<void**>(&deviceEnumerator));
    IEnumMoniker* monikers = nullptr;
    if (SUCCEEDED(hr))
        hr = deviceEnumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
    bool found = false;
    while (hr == S_OK && monikers && !found && monikers->Next(1, &deviceMoniker, nullptr) == S_OK) {
        const VideoDevice device = describeDevice(deviceMoniker);
        if (wanted.empty() || wanted == device.name) {
            found = SUCCEEDED(deviceMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                          reinterpret_cast<void**>(&captureFilter)));
            source = CaptureSource{SourceKind::camera, utf8(device.name), device.id, !wanted.empty()};
        }
        release(deviceMoniker);
    }
    release(monikers);
    release(deviceEnumerator);
    return found;
}

bool DirectShowBackend::open(const std::wstring& videoSource, CaptureTrouble* trouble)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&filterGraph));
    source = CaptureSource{SourceKind::library, "DirectShow"};
    if (FAILED(hr))
        return fail(trouble, CaptureProblem::cannotStart, "making the filter graph: " + hresultText(hr));

    // A file when such a file exists; else a camera by its friendly name.
    long long size;
    int error;
    const FileState state = videoSource.empty() ? FileState::missing : checkFile(utf8(videoSource).c_str(), &size, &error);
    const bool isFile = state != FileState::missing;
    if (isFile) {
        source = CaptureSource{SourceKind::file, utf8(videoSource)};
        switch (state) {
        case FileState::folder: return fail(trouble, CaptureProblem::folder, "");
        case FileState::empty: return fail(trouble, CaptureProblem::emptyFile, "");
        case FileState::notRegular: return fail(trouble, CaptureProblem::notPlayable, "not a regular file");
        case FileState::unreadable: return fail(trouble, CaptureProblem::held, std::strerror(error));
        case FileState::regular:
        case FileState::missing: break;
        }
        hr = filterGraph->AddSourceFilter(videoSource.c_str(), L"Video Capture", &captureFilter);
        if (FAILED(hr))
            return failFile(trouble, hr);
    } else {
        if (!findDevice(videoSource)) {
            const bool looksLikePath = videoSource.find_first_of(L"\\/") != std::wstring::npos;
            if (videoSource.empty())
                return fail(trouble, CaptureProblem::noCamera, "");
            source = CaptureSource{looksLikePath ? SourceKind::file : SourceKind::camera, utf8(videoSource), "", true};
            return fail(trouble, CaptureProblem::notFound, "");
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
        return fail(trouble, "making the Sample Grabber", hr);
    }
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    sampleGrabber->SetMediaType(&type);
    sampleGrabber->SetBufferSamples(TRUE);
    sampleGrabber->SetCallback(&counter, 0);
    filterGraph->AddFilter(grabberFilter, L"Grabber");

    if (!isFile && builder &&
        SUCCEEDED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, captureFilter,
                                         IID_IAMStreamConfig, reinterpret_cast<void**>(&streamConfig))))
        setCameraMode(streamConfig);

    hr = connectFilters(filterGraph, captureFilter, grabberFilter);
    if (FAILED(hr)) {
        release(builder);
        if (isFile)
            return failFile(trouble, hr);
        return fail(trouble, "no picture Windows can turn into RGB", hr);
    }
    hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&nullRenderer));
    if (SUCCEEDED(hr)) {
        filterGraph->AddFilter(nullRenderer, L"NullRenderer");
        hr = connectFilters(filterGraph, grabberFilter, nullRenderer);
    }
    if (FAILED(hr)) {
        release(builder);
        return fail(trouble, "connecting the Null Renderer", hr);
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
        return fail(trouble, "reading the connected video format", E_UNEXPECTED);
    raw.resize(static_cast<size_t>(layout.stride) * layout.height);

    filterGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    filterGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    filterGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    hr = control ? control->Run() : E_NOINTERFACE;
    if (FAILED(hr))
        return fail(trouble, "running the graph", hr);
    return true;
}

CaptureEvent DirectShowBackend::poll(CaptureTrouble* trouble)
{
    if (!openSaid) {
        openSaid = true;
        return CaptureEvent::opened;
    }
    if (outgrown) {
        *trouble = CaptureTrouble{CaptureProblem::sizeChanged, ""};
        return CaptureEvent::trouble;
    }
    long code;
    LONG_PTR a, b;
    while (events && events->GetEvent(&code, &a, &b, 0) == S_OK) {
        events->FreeEventParams(code, a, b);
        switch (code) {
        case EC_COMPLETE:
            return CaptureEvent::ended;
        case EC_DEVICE_LOST:
            if (b == 0) {  // 1 when it comes back
                *trouble = CaptureTrouble{CaptureProblem::unplugged, ""};
                return CaptureEvent::trouble;
            }
            break;
        case EC_ERRORABORT:
        case EC_STREAM_ERROR_STOPPED:
            *trouble = CaptureTrouble{CaptureProblem::failed, "the graph stopped (" + hresultText(static_cast<HRESULT>(a)) + ")"};
            return CaptureEvent::trouble;
        default:
            break;
        }
    }
    return CaptureEvent::none;
}

bool DirectShowBackend::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    const long seen = counter.frames.load();
    if (!sampleGrabber || seen == framesTaken || *bytes < width * height * 3)
        return false;
    long size = static_cast<long>(raw.size());
    const HRESULT hr = sampleGrabber->GetCurrentBuffer(&size, reinterpret_cast<long*>(raw.data()));
    // A clip whose pictures change size mid-stream no longer fits what was
    // connected: said once (poll), instead of failing every pass unseen.
    if (hr == E_OUTOFMEMORY || (SUCCEEDED(hr) && size != static_cast<long>(raw.size()))) {
        outgrown = true;
        return false;
    }
    if (FAILED(hr))
        return false;
    framesTaken = seen;
    fitFrame(raw.data(), layout, buffer, width, height);
    *bytes = width * height * 3;
    return true;
}

void DirectShowBackend::rewind()
{
    LONGLONG start = 0;
    if (seeking)
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

void DirectShowBackend::stop()
{
    // Stop waits for the graph's stream threads, and a parser stuck on a
    // damaged file may never return; the front runs this aside for that. It
    // only stops: the graph is released by the destructor, which never runs
    // for a graph left behind, whose threads may still use what a release
    // would free. This may be a thread of its own, which COM must know.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (control)
        control->Stop();
    if (SUCCEEDED(com))
        CoUninitialize();
}

void DirectShowBackend::releaseAll()
{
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

std::unique_ptr<CaptureBackend> openCaptureBackend(int width, int height, CaptureSource* source,
                                                   CaptureTrouble* trouble)
{
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
        *source = CaptureSource{SourceKind::library, "Windows' COM"};
        *trouble = CaptureTrouble{CaptureProblem::cannotStart, hresultText(hr)};
        return nullptr;
    }
    std::unique_ptr<DirectShowBackend> backend(new DirectShowBackend(width, height));
    if (!backend->open(videoSourceSetting(), trouble)) {
        *source = backend->source;
        return nullptr;
    }
    return std::unique_ptr<CaptureBackend>(backend.release());
}

std::unique_ptr<CaptureBackend> openDirectShowCamera(const std::wstring& name, int width, int height,
                                                     CaptureTrouble* trouble)
{
    std::unique_ptr<DirectShowBackend> backend(new DirectShowBackend(width, height));
    if (!backend->open(name, trouble))
        return nullptr;
    return std::unique_ptr<CaptureBackend>(backend.release());
}
