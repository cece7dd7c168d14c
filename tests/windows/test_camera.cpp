// A video input device for tests under Wine, where no camera exists: a
// DirectShow source filter that registers itself (regsvr32) in the video input
// device category as "USB2.0 HD Test Cam" (dots and spaces, as webcams name
// themselves). It lists four modes, as webcams do, and streams one of them:
// 320x180 RGB24, rows top-down, 30 a second, the one the shared rules must
// choose (fast enough, raw, the smallest of at least 160x120). Its
// picture is the 4:3 "top-right" picture (the top-right quarter white, the
// rest black) in the middle, with white bars at the sides: a program that
// does not flip what it gets shows the bottom right raised instead.
// With TEST_CAMERA_LOG set it writes what it was asked and did, a line each;
// with TEST_CAMERA_UNPLUG_AFTER=N it is "unplugged" after N frames: it tells
// the graph EC_DEVICE_LOST and sends nothing more, and with
// TEST_CAMERA_BACK_AFTER=MS as well it leaves the device list (once in a
// process) and is listed again MS milliseconds later, as a camera plugged
// back in is; with TEST_CAMERA_GROW_AFTER=N its frames are twice as large
// after N frames (a picture that stopped fitting what was connected); with
// TEST_CAMERA_STOP_HANGS
// set, stopping it while it runs never returns. With TEST_CAMERA_LISTINGS (a
// file) and TEST_CAMERA_LISTING (a name in it) it lists that real camera's
// modes instead, as a Windows driver does (each rate list or range as a frame
// interval range, the fastest rate the entry's default), and logs the mode it
// is asked for ("asked for YUY2 320x240 every 333333"); it refuses that mode,
// which it cannot make, and streams its own.
// Never installed or shipped.
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera_listings.h"

namespace {

// {5B6A1C2E-8F43-4C1D-9E2A-7D3B0A6F1C55}
const CLSID CLSID_TestCamera = {0x5b6a1c2e, 0x8f43, 0x4c1d, {0x9e, 0x2a, 0x7d, 0x3b, 0x0a, 0x6f, 0x1c, 0x55}};
const wchar_t friendlyName[] = L"USB2.0 HD Test Cam";
const int frameWidth = 320, frameHeight = 180;
const LONG frameBytes = frameWidth * 3 * frameHeight;  // rows of 960 bytes need no fill
const REFERENCE_TIME frameTime = 333333;               // 30 per second, in 100 ns units

HMODULE module;
std::atomic<long> objects{0};

void logLine(const char* format, ...)
{
    const char* path = std::getenv("TEST_CAMERA_LOG");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "ab")) {  // plain line ends
        va_list args;
        va_start(args, format);
        std::vfprintf(f, format, args);
        va_end(args);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// The one media type: VIDEOINFOHEADER, RGB24, negative height for top-down rows.
void fillMediaType(AM_MEDIA_TYPE* type)
{
    ZeroMemory(type, sizeof *type);
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = frameBytes;
    type->formattype = FORMAT_VideoInfo;
    type->cbFormat = sizeof(VIDEOINFOHEADER);
    VIDEOINFOHEADER* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    ZeroMemory(info, sizeof *info);
    info->AvgTimePerFrame = frameTime;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = frameWidth;
    info->bmiHeader.biHeight = -frameHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = frameBytes;
    type->pbFormat = reinterpret_cast<BYTE*>(info);
}

AM_MEDIA_TYPE* newMediaType()
{
    AM_MEDIA_TYPE* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    fillMediaType(type);
    return type;
}

void freeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    type.pbFormat = nullptr;
    type.pUnk = nullptr;
}

// The modes it lists: index 2 is ours. The others it only names: MJPEG it
// cannot make, 160x120 too slowly, 640x360 larger than needed.
struct ListedMode {
    bool mjpeg;
    int width, height;  // height negative: rows top-down
    REFERENCE_TIME frameTime;
};
const ListedMode listedModes[] = {
    {true, 1280, 720, 333333}, {false, 160, 120, 666666}, {false, frameWidth, -frameHeight, frameTime},
    {false, 640, -360, 333333}};
const int ourMode = 2;

AM_MEDIA_TYPE* newListedType(const ListedMode& mode)
{
    AM_MEDIA_TYPE* type = newMediaType();
    VIDEOINFOHEADER* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    const LONG rows = mode.height < 0 ? -mode.height : mode.height;
    info->AvgTimePerFrame = mode.frameTime;
    info->bmiHeader.biWidth = mode.width;
    info->bmiHeader.biHeight = mode.height;
    info->bmiHeader.biSizeImage = type->lSampleSize = mode.width * 3 * rows;
    if (mode.mjpeg) {
        type->subtype = MEDIASUBTYPE_MJPG;
        type->bFixedSizeSamples = FALSE;
        info->bmiHeader.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
    }
    return type;
}

// A real camera's modes, from the listings file, when one is named.
struct RealMode {
    std::string format;  // YUY2, MJPG, ...
    int width, height;
    REFERENCE_TIME fastest, slowest;  // frame intervals
};

// "30/1" as a frame interval; 0 when it is not a rate.
REFERENCE_TIME intervalOf(const std::string& fraction)
{
    const size_t slash = fraction.find('/');
    if (slash == std::string::npos)
        return 0;
    const long long n = std::atoll(fraction.c_str()), d = std::atoll(fraction.c_str() + slash + 1);
    return n > 0 && d > 0 ? (10000000LL * d + n / 2) / n : 0;
}

const std::vector<RealMode>& realModes()
{
    static const std::vector<RealMode> modes = [] {
        std::vector<RealMode> all;
        const char* file = std::getenv("TEST_CAMERA_LISTINGS");
        const char* name = std::getenv("TEST_CAMERA_LISTING");
        if (!file || !name)
            return all;
        const std::vector<CameraListing> listings = readCameraListings(file);
        const CameraListing* listing = findCameraListing(listings, name);
        for (size_t i = 0; listing && i < listing->caps.size(); ++i) {
            const std::string& caps = listing->caps[i];
            RealMode mode;
            mode.format = caps.compare(0, 10, "image/jpeg") == 0 ? "MJPG" : capsField(caps, "format");
            mode.width = std::atoi(capsField(caps, "width").c_str());
            mode.height = std::atoi(capsField(caps, "height").c_str());
            mode.fastest = mode.slowest = 0;
            // Every fraction in the field: one, a list or a range's two ends.
            std::string rates = capsField(caps, "framerate");
            for (size_t at = 0; at < rates.size();) {
                const size_t start = rates.find_first_of("0123456789", at);
                if (start == std::string::npos)
                    break;
                size_t end = rates.find_first_not_of("0123456789/", start);
                end = end == std::string::npos ? rates.size() : end;
                const REFERENCE_TIME interval = intervalOf(rates.substr(start, end - start));
                if (interval > 0) {
                    mode.fastest = mode.fastest ? std::min(mode.fastest, interval) : interval;
                    mode.slowest = std::max(mode.slowest, interval);
                }
                at = end;
            }
            if (mode.format.size() == 4 && mode.width > 0 && mode.height > 0)  // fixed sizes only
                all.push_back(mode);
        }
        return all;
    }();
    return modes;
}

AM_MEDIA_TYPE* newRealType(const RealMode& mode)
{
    AM_MEDIA_TYPE* type = newMediaType();
    VIDEOINFOHEADER* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    const DWORD fourcc = MAKEFOURCC(mode.format[0], mode.format[1], mode.format[2], mode.format[3]);
    type->subtype = MEDIASUBTYPE_RGB24;
    type->subtype.Data1 = fourcc;  // {FOURCC-0000-0010-8000-00AA00389B71}
    type->subtype.Data2 = 0x0000;
    type->subtype.Data3 = 0x0010;
    const BYTE tail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    std::copy(tail, tail + 8, type->subtype.Data4);
    type->bFixedSizeSamples = FALSE;
    info->AvgTimePerFrame = mode.fastest;
    info->bmiHeader.biWidth = mode.width;
    info->bmiHeader.biHeight = mode.height;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biCompression = fourcc;
    info->bmiHeader.biSizeImage = type->lSampleSize = mode.width * mode.height * 2;
    return type;
}

// Our mode exactly, and nothing else.
bool isOurMode(const AM_MEDIA_TYPE* type)
{
    if (!type || type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB24 ||
        type->formattype != FORMAT_VideoInfo || type->cbFormat < sizeof(VIDEOINFOHEADER) || !type->pbFormat)
        return false;
    const BITMAPINFOHEADER& bmi = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    return bmi.biWidth == frameWidth && bmi.biHeight == -frameHeight && bmi.biBitCount == 24;
}

// The picture, top row first.
void drawPicture(BYTE* bytes)
{
    const int pictureWidth = frameHeight * 4 / 3, left = (frameWidth - pictureWidth) / 2;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            const bool bar = x < left || x >= left + pictureWidth;
            const bool topRight = y < frameHeight / 2 && x >= left + pictureWidth / 2;
            const BYTE level = bar || topRight ? 255 : 0;
            BYTE* p = bytes + (y * frameWidth + x) * 3;
            p[0] = p[1] = p[2] = level;
        }
}

class CameraFilter;

// A COM object's reference count: it starts with one reference and is
// deleted with the last.
template <class Interface>
class Counted : public Interface {
public:
    virtual ~Counted() = default;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --references;
        if (!left)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> references{1};
};

// A list of one item, as each of the filter's lists is: make gives the item
// (with its reference, or as a new copy); owner stays alive while the list does.
template <class Interface, class Item>
class ListOfOne final : public Counted<Interface> {
public:
    ListOfOne(REFIID iid, IUnknown* owner, std::function<Item*()> make, ULONG position = 0)
        : iid(iid), owner(owner), make(std::move(make)), position(position)
    {
        if (owner)
            owner->AddRef();
        ++objects;
    }
    ~ListOfOne()
    {
        if (owner)
            owner->Release();
        --objects;
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (riid != IID_IUnknown && riid != iid)
            return *out = nullptr, E_NOINTERFACE;
        *out = this;
        this->AddRef();
        return S_OK;
    }
    STDMETHODIMP Next(ULONG count, Item** items, ULONG* fetched) override
    {
        ULONG n = 0;
        if (count > 0 && position == 0) {
            items[n++] = make();
            ++position;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        position += count;
        return position <= 1 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** out) override
    {
        *out = new ListOfOne(iid, owner, make, position);
        return S_OK;
    }

private:
    const IID& iid;
    IUnknown* owner;
    std::function<Item*()> make;
    ULONG position;
};

// The filter's one pin: capture output, with the stream configuration a
// capture graph looks for.
class OutputPin : public IPin, public IAMStreamConfig, public IKsPropertySet {
public:
    explicit OutputPin(CameraFilter* filter) : filter(filter) {}
    ~OutputPin() { Disconnect(); }

    // Lives as long as its filter.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override
    {
        if (!receiver)
            return E_POINTER;
        if (connected)
            return VFW_E_ALREADY_CONNECTED;
        if (type && type->majortype != GUID_NULL && !isOurMode(type))
            return VFW_E_TYPE_NOT_ACCEPTED;
        AM_MEDIA_TYPE ours;
        fillMediaType(&ours);
        HRESULT hr = receiver->ReceiveConnection(this, &ours);
        if (SUCCEEDED(hr))
            hr = agreeAllocator(receiver);
        freeMediaType(ours);
        if (FAILED(hr)) {
            release();
            receiver->Disconnect();
            logLine("connection refused (0x%08lx)", static_cast<unsigned long>(hr));
            return hr;
        }
        connected = receiver;
        connected->AddRef();
        logLine("connected %dx%d RGB24 top-down", frameWidth, frameHeight);
        return S_OK;
    }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP Disconnect() override
    {
        if (!connected)
            return S_FALSE;
        release();
        connected->Release();
        connected = nullptr;
        return S_OK;
    }
    STDMETHODIMP ConnectedTo(IPin** pin) override
    {
        *pin = connected;
        if (!connected)
            return VFW_E_NOT_CONNECTED;
        connected->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override
    {
        if (!connected)
            return ZeroMemory(type, sizeof *type), VFW_E_NOT_CONNECTED;
        fillMediaType(type);
        return S_OK;
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override
    {
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override
    {
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof L"Capture"));
        wcscpy(*id, L"Capture");
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override { return isOurMode(type) ? S_OK : S_FALSE; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override
    {
        *out = new ListOfOne<IEnumMediaTypes, AM_MEDIA_TYPE>(IID_IEnumMediaTypes, nullptr, newMediaType);
        return S_OK;
    }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IAMStreamConfig: one mode, and a refusal for any other.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override
    {
        if (!realModes().empty()) {
            if (type && type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                const VIDEOINFOHEADER* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
                const DWORD fourcc = type->subtype.Data1;
                logLine("asked for %c%c%c%c %ldx%ld every %lld", char(fourcc), char(fourcc >> 8), char(fourcc >> 16),
                        char(fourcc >> 24), info->bmiHeader.biWidth, info->bmiHeader.biHeight,
                        static_cast<long long>(info->AvgTimePerFrame));
            }
            return VFW_E_INVALIDMEDIATYPE;  // a real camera's mode it cannot make
        }
        if (type && type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const BITMAPINFOHEADER& bmi = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
            logLine("asked for %ldx%ld: %s", bmi.biWidth, bmi.biHeight, isOurMode(type) ? "kept" : "refused");
        }
        return isOurMode(type) ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override
    {
        *type = newMediaType();
        return S_OK;
    }
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override
    {
        *count = realModes().empty() ? int(sizeof listedModes / sizeof listedModes[0]) : int(realModes().size());
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override
    {
        if (!realModes().empty()) {
            if (index < 0 || index >= int(realModes().size()))
                return S_FALSE;
            const RealMode& mode = realModes()[index];
            *type = newRealType(mode);
            VIDEO_STREAM_CONFIG_CAPS* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
            ZeroMemory(c, sizeof *c);
            const SIZE size{mode.width, mode.height};
            c->guid = FORMAT_VideoInfo;
            c->InputSize = c->MinCroppingSize = c->MaxCroppingSize = c->MinOutputSize = c->MaxOutputSize = size;
            c->MinFrameInterval = mode.fastest;
            c->MaxFrameInterval = mode.slowest;
            return S_OK;
        }
        if (index < 0 || index >= int(sizeof listedModes / sizeof listedModes[0]))
            return S_FALSE;
        const ListedMode& mode = listedModes[index];
        *type = newListedType(mode);
        VIDEO_STREAM_CONFIG_CAPS* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
        ZeroMemory(c, sizeof *c);
        const SIZE size{mode.width, mode.height < 0 ? -mode.height : mode.height};
        c->guid = FORMAT_VideoInfo;
        c->InputSize = c->MinCroppingSize = c->MaxCroppingSize = c->MinOutputSize = c->MaxOutputSize = size;
        c->MinFrameInterval = c->MaxFrameInterval = mode.frameTime;
        return S_OK;
    }

    // IKsPropertySet: the pin's category, which is how a graph tells capture from preview.
    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override
    {
        if (set != AMPROPSETID_Pin)
            return E_PROP_SET_UNSUPPORTED;
        if (id != AMPROPERTY_PIN_CATEGORY)
            return E_PROP_ID_UNSUPPORTED;
        if (!data || size < sizeof(GUID))
            return E_UNEXPECTED;
        *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
        if (returned)
            *returned = sizeof(GUID);
        return S_OK;
    }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override
    {
        if (set != AMPROPSETID_Pin)
            return E_PROP_SET_UNSUPPORTED;
        if (id != AMPROPERTY_PIN_CATEGORY)
            return E_PROP_ID_UNSUPPORTED;
        if (support)
            *support = KSPROPERTY_SUPPORT_GET;
        return S_OK;
    }

    // Streaming, from the filter's state changes.
    HRESULT start();
    void stop();

private:
    HRESULT agreeAllocator(IPin* receiver)
    {
        HRESULT hr = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
        if (FAILED(hr))
            return hr;
        if (FAILED(input->GetAllocator(&allocator))) {
            hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(&allocator));
            if (FAILED(hr))
                return hr;
        }
        // Room for the frames of twice the size a growing camera sends.
        ALLOCATOR_PROPERTIES wanted = {2, frameBytes * 2, 1, 0}, actual;
        hr = allocator->SetProperties(&wanted, &actual);
        if (SUCCEEDED(hr) && actual.cbBuffer < frameBytes)
            hr = E_FAIL;
        return SUCCEEDED(hr) ? input->NotifyAllocator(allocator, FALSE) : hr;
    }
    void release()
    {
        stop();
        if (allocator)
            allocator->Release();
        if (input)
            input->Release();
        allocator = nullptr;
        input = nullptr;
    }
    void run();

    CameraFilter* filter;
    IPin* connected = nullptr;
    IMemInputPin* input = nullptr;
    IMemAllocator* allocator = nullptr;
    std::thread streaming;
    std::atomic<bool> streamingOn{false};
};

class CameraFilter final : public Counted<IBaseFilter> {
public:
    CameraFilter() : pin(this) { ++objects; }
    ~CameraFilter()
    {
        pin.stop();
        if (clock)
            clock->Release();
        --objects;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
            *out = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        *clsid = CLSID_TestCamera;
        return S_OK;
    }
    STDMETHODIMP Stop() override
    {
        if (const char* hang = std::getenv("TEST_CAMERA_STOP_HANGS")) {
            if (*hang && state != State_Stopped) {  // as a driver stuck in the kernel would
                logLine("stop hangs");
                Sleep(INFINITE);
            }
        }
        pin.stop();
        state = State_Stopped;
        return S_OK;
    }
    STDMETHODIMP Pause() override
    {
        // A live source sends nothing while paused.
        state = State_Paused;
        return S_OK;
    }
    STDMETHODIMP Run(REFERENCE_TIME) override
    {
        state = State_Running;
        return pin.start();
    }
    STDMETHODIMP GetState(DWORD, FILTER_STATE* current) override
    {
        *current = state;
        return state == State_Paused ? VFW_S_CANT_CUE : S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock* newClock) override
    {
        if (newClock)
            newClock->AddRef();
        if (clock)
            clock->Release();
        clock = newClock;
        return S_OK;
    }
    STDMETHODIMP GetSyncSource(IReferenceClock** out) override
    {
        *out = clock;
        if (clock)
            clock->AddRef();
        return S_OK;
    }
    STDMETHODIMP EnumPins(IEnumPins** out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** out) override
    {
        if (wcscmp(id, L"Capture") != 0)
            return *out = nullptr, VFW_E_NOT_FOUND;
        *out = &pin;
        pin.AddRef();
        return S_OK;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override
    {
        wcscpy(info->achName, name);
        info->pGraph = graph;
        if (graph)
            graph->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* newGraph, LPCWSTR newName) override
    {
        graph = newGraph;  // not held: the graph holds the filter
        name[0] = 0;
        if (newName)
            wcsncpy(name, newName, MAX_FILTER_NAME - 1);
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    // What Windows' own capture filters do when their device goes.
    void unplug()
    {
        IMediaEventSink* sink = nullptr;
        if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            sink->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)), 0);
            sink->Release();
        }
        logLine("unplugged");
    }

    OutputPin pin;

private:
    FILTER_STATE state = State_Stopped;
    IReferenceClock* clock = nullptr;
    IFilterGraph* graph = nullptr;
    wchar_t name[MAX_FILTER_NAME] = {};
};

STDMETHODIMP OutputPin::QueryInterface(REFIID riid, void** out)
{
    if (riid == IID_IUnknown || riid == IID_IPin)
        *out = static_cast<IPin*>(this);
    else if (riid == IID_IAMStreamConfig)
        *out = static_cast<IAMStreamConfig*>(this);
    else if (riid == IID_IKsPropertySet)
        *out = static_cast<IKsPropertySet*>(this);
    else
        return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
}
STDMETHODIMP_(ULONG) OutputPin::AddRef() { return filter->AddRef(); }
STDMETHODIMP_(ULONG) OutputPin::Release() { return filter->Release(); }

STDMETHODIMP OutputPin::QueryPinInfo(PIN_INFO* info)
{
    info->pFilter = filter;
    filter->AddRef();
    info->dir = PINDIR_OUTPUT;
    wcscpy(info->achName, L"Capture");
    return S_OK;
}

HRESULT OutputPin::start()
{
    if (!connected || streamingOn)
        return S_OK;
    HRESULT hr = allocator->Commit();
    if (FAILED(hr))
        return hr;
    streamingOn = true;
    streaming = std::thread(&OutputPin::run, this);
    return S_OK;
}

void OutputPin::stop()
{
    if (!streaming.joinable())
        return;
    streamingOn = false;
    allocator->Decommit();  // wakes a GetBuffer that waits
    streaming.join();
}

HRESULT listInCategory(bool listed);
std::atomic<bool> unpluggedOnce{false};  // a camera that comes back is unplugged once

void OutputPin::run()
{
    const char* unplugSetting = std::getenv("TEST_CAMERA_UNPLUG_AFTER");
    const long unplugAfter = unplugSetting ? std::atol(unplugSetting) : 0;
    const char* growSetting = std::getenv("TEST_CAMERA_GROW_AFTER");
    const long growAfter = growSetting ? std::atol(growSetting) : LONG_MAX;
    long sent = 0;
    while (streamingOn) {
        IMediaSample* sample = nullptr;
        if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0)))
            break;
        BYTE* bytes = nullptr;
        sample->GetPointer(&bytes);
        drawPicture(bytes);
        sample->SetActualDataLength(sent >= growAfter ? frameBytes * 2 : frameBytes);
        sample->SetSyncPoint(TRUE);
        const HRESULT hr = input->Receive(sample);
        sample->Release();
        if (hr != S_OK)
            break;
        if (++sent == 1)
            logLine("first frame sent");
        const char* backAfter = std::getenv("TEST_CAMERA_BACK_AFTER");
        if (sent == unplugAfter && !(backAfter && unpluggedOnce.exchange(true))) {
            filter->unplug();
            if (backAfter) {
                listInCategory(false);
                const DWORD ms = static_cast<DWORD>(std::atol(backAfter));
                std::thread([ms] {
                    Sleep(ms);
                    listInCategory(true);
                    logLine("plugged in again");
                }).detach();
            }
            break;
        }
        Sleep(33);
    }
}

STDMETHODIMP CameraFilter::EnumPins(IEnumPins** out)
{
    OutputPin* capture = &pin;
    *out = new ListOfOne<IEnumPins, IPin>(IID_IEnumPins, static_cast<IBaseFilter*>(this), [capture] {
        capture->AddRef();
        return static_cast<IPin*>(capture);
    });
    return S_OK;
}

class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return *out = nullptr, E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (outer)
            return *out = nullptr, CLASS_E_NOAGGREGATION;
        CameraFilter* filter = new CameraFilter();
        const HRESULT hr = filter->QueryInterface(riid, out);
        filter->Release();
        if (SUCCEEDED(hr))
            logLine("made");
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        objects += lock ? 1 : -1;
        return S_OK;
    }
};
Factory factory;

std::wstring clsidText()
{
    wchar_t text[40];
    StringFromGUID2(CLSID_TestCamera, text, 40);
    return text;
}

// The filter in the video input device category, or out of it: how Windows
// lists a camera plugged in, and drops one unplugged.
HRESULT listInCategory(bool listed)
{
    const HRESULT initialised = CoInitialize(nullptr);
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&mapper));
    if (SUCCEEDED(hr) && !listed) {
        mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, CLSID_TestCamera);
    } else if (SUCCEEDED(hr)) {
        REGPINTYPES type = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
        REGFILTERPINS2 pin = {};
        pin.dwFlags = REG_PINFLAG_B_OUTPUT;
        pin.cInstances = 1;
        pin.nMediaTypes = 1;
        pin.lpMediaType = &type;
        pin.clsPinCategory = &PIN_CATEGORY_CAPTURE;
        REGFILTER2 filter = {};
        filter.dwVersion = 2;
        filter.dwMerit = MERIT_DO_NOT_USE;
        filter.cPins2 = 1;
        filter.rgPins2 = &pin;
        hr = mapper->RegisterFilter(CLSID_TestCamera, friendlyName, nullptr, &CLSID_VideoInputDeviceCategory,
                                    nullptr, &filter);
    }
    if (mapper)
        mapper->Release();
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return hr;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        module = instance;
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    if (clsid != CLSID_TestCamera)
        return *out = nullptr, CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, out);
}

extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    return objects == 0 ? S_OK : S_FALSE;
}

// The COM class, then the filter in the video input device category.
extern "C" HRESULT WINAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring key = L"CLSID\\" + clsidText() + L"\\InprocServer32";
    HKEY server;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr) !=
        ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>((wcslen(path) + 1) * sizeof(wchar_t)));
    RegSetValueExW(server, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Both"),
                   sizeof L"Both");
    RegCloseKey(server);

    return listInCategory(true);
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    listInCategory(false);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsidText()).c_str());
    return S_OK;
}
