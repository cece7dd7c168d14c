// Windows' camera watcher: the video input devices listed again at most once
// a second while the program waits for a camera (listing them costs a few
// milliseconds, too much for every pass, and nothing while a camera runs:
// DirectShow tells of an unplugged camera itself, EC_DEVICE_LOST).
#include <windows.h>

#include <chrono>
#include <vector>

#include "capture/camera_changes.h"
#include "common/win32/wide_text.h"
#include "dshow_devices.h"

std::unique_ptr<CaptureBackend> openDirectShowCamera(const std::wstring& name, int width, int height,
                                                     CaptureTrouble* trouble);

namespace {

class DirectShowWatcher : public CameraWatcher {
public:
    DirectShowWatcher() : lastLook(std::chrono::steady_clock::now()) { changes.start(list()); }

    CameraChange poll(WatchedCamera* camera, bool waiting) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (!changes.pending() && waiting && now - lastLook >= std::chrono::seconds(1)) {
            lastLook = now;
            changes.listed(list());
        }
        return changes.next(camera);
    }

    std::unique_ptr<CaptureBackend> open(const WatchedCamera& camera, int width, int height,
                                         CaptureTrouble* trouble) override
    {
        return openDirectShowCamera(widen(camera.name), width, height, trouble);
    }

private:
    static std::vector<WatchedCamera> list()
    {
        std::vector<WatchedCamera> cameras;
        for (const VideoDevice& device : listVideoDevices())
            cameras.push_back(WatchedCamera{device.id, utf8(device.name)});
        return cameras;
    }

    std::chrono::steady_clock::time_point lastLook;
    CameraChanges changes;
};

}  // namespace

std::unique_ptr<CameraWatcher> watchCameras()
{
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE)
        return nullptr;  // openCaptureBackend says why
    return std::unique_ptr<CameraWatcher>(new DirectShowWatcher);
}
