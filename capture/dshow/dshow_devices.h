#pragma once

// The video input devices Windows lists, as the capture backend and the
// camera watcher both read them.
#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

struct VideoDevice {
    std::wstring name;  // the friendly name, as the device calls itself
    std::string id;     // its device path, which stays the same when it comes back; else its name
};

// What a device's moniker says of it.
VideoDevice describeDevice(IMoniker* moniker);

// The video input devices now, in Windows' order; empty when there are none.
std::vector<VideoDevice> listVideoDevices();
