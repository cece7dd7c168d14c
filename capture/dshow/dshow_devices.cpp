/*
 * Describes Windows' video input devices. describeDevice reads one moniker's property bag for the
 * device's friendly name and a lasting id. listVideoDevices walks the whole category and applies
 * it to each device.
 */
#include "dshow_devices.h"

#include "common/win32/wide_text.h"
#include "dshow_graph.h"

// Empty when the property is missing or not a string. VariantClear frees the BSTR only after it
// has been copied.
static std::wstring readText(IPropertyBag* bag, const wchar_t* property)
{
    std::wstring text;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(bag->Read(property, &value, nullptr)) && value.vt == VT_BSTR)
        text = value.bstrVal;
    VariantClear(&value);
    return text;
}

VideoDevice describeDevice(IMoniker* moniker)
{
    VideoDevice device;
    IPropertyBag* bag = nullptr;
    // When the bag cannot be bound, the device comes back with an empty name and id.
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        device.name = readText(bag, L"FriendlyName");
        const std::wstring path = readText(bag, L"DevicePath");  // software devices have none
        // The prefixes keep a path id from ever matching a name id. For example, a device with no
        // path that is named X gets the id "name X".
        device.id = utf8(path.empty() ? L"name " + device.name : L"path " + path);
        bag->Release();
    }
    return device;
}

std::vector<VideoDevice> listVideoDevices()
{
    std::vector<VideoDevice> devices;
    ICreateDevEnum* enumerator = nullptr;
    IEnumMoniker* monikers = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_ICreateDevEnum, reinterpret_cast<void**>(&enumerator));
    if (SUCCEEDED(hr))
        hr = enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
    IMoniker* moniker = nullptr;
    // An empty category yields S_FALSE and no enumerator, which the S_OK test stops on.
    while (hr == S_OK && monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
        devices.push_back(describeDevice(moniker));
        release(moniker);
    }
    release(monikers);
    release(enumerator);
    return devices;
}
