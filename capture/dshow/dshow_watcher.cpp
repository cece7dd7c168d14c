// Windows' camera watcher: the video input devices listed again at most once
// a second while the program waits for a camera (listing them costs a few
// milliseconds, too much for every pass, and nothing while a camera runs:
// DirectShow tells of an unplugged camera itself, EC_DEVICE_LOST).
#include <windows.h>

#include <chrono>
#include <utility>
#include <vector>

#include "capture/camera_watcher.h"
#include "common/win32/wide_text.h"
#include "dshow_devices.h"

std::unique_ptr<CaptureBackend> openDirectShowCamera(const std::wstring& name, int width, int height,
                                                     CaptureTrouble* trouble);

namespace {

class DirectShowWatcher : public CameraWatcher {
public:
    DirectShowWatcher() : known(listVideoDevices()), lastLook(std::chrono::steady_clock::now()) {}

    CameraChange poll(WatchedCamera* camera, bool waiting) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (changes.empty() && waiting && now - lastLook >= std::chrono::seconds(1)) {
            lastLook = now;
            compare(listVideoDevices());
        }
        if (changes.empty())
            return CameraChange::none;
        *camera = changes.front().second;
        const CameraChange change = changes.front().first;
        changes.erase(changes.begin());
        return change;
    }

    std::unique_ptr<CaptureBackend> open(const WatchedCamera& camera, int width, int height,
                                         CaptureTrouble* trouble) override
    {
        return openDirectShowCamera(widen(camera.name), width, height, trouble);
    }

private:
    static bool listed(const std::vector<VideoDevice>& devices, const std::string& id)
    {
        for (const VideoDevice& device : devices)
            if (device.id == id)
                return true;
        return false;
    }

    void compare(const std::vector<VideoDevice>& now)
    {
        for (const VideoDevice& device : known)
            if (!listed(now, device.id))
                changes.emplace_back(CameraChange::gone, WatchedCamera{device.id, utf8(device.name)});
        for (const VideoDevice& device : now)
            if (!listed(known, device.id))
                changes.emplace_back(CameraChange::arrived, WatchedCamera{device.id, utf8(device.name)});
        known = now;
    }

    std::vector<VideoDevice> known;
    std::chrono::steady_clock::time_point lastLook;
    std::vector<std::pair<CameraChange, WatchedCamera>> changes;
};

}  // namespace

std::unique_ptr<CameraWatcher> watchCameras()
{
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE)
        return nullptr;  // openCaptureBackend says why
    return std::unique_ptr<CameraWatcher>(new DirectShowWatcher);
}
