// Linux's camera watcher: GStreamer's device monitor, watching udev for the
// whole run (V4L2 and libcamera alike, each camera once), reports the
// cameras that arrive and go, by the identity they keep when plugged in
// again (gst_camera.h).
#include <cstdlib>
#include <utility>
#include <vector>

#include "capture/camera_changes.h"
#include "gst_camera.h"

namespace {

class GstCameraWatcher : public CameraWatcher {
public:
    explicit GstCameraWatcher(std::shared_ptr<GstDeviceMonitor> monitor)
        : monitor(std::move(monitor)), bus(gst_device_monitor_get_bus(this->monitor.get()))
    {
        changes.start(list());
    }
    ~GstCameraWatcher() override { gst_object_unref(bus); }

    CameraChange poll(WatchedCamera* camera, bool) override
    {
        if (!changes.pending() && busSaysChanged())
            changes.listed(list());
        return changes.next(camera);
    }

    std::unique_ptr<CaptureBackend> open(const WatchedCamera& camera, int width, int height,
                                         CaptureTrouble* trouble) override
    {
        for (const std::shared_ptr<GstDevice>& device : listedCameras(monitor.get())) {
            if (cameraIdentity(device.get()) != camera.id)
                continue;
            CaptureSource source;
            return launchCamera(device.get(), monitor, true, width, height, &source, trouble);
        }
        *trouble = CaptureTrouble{CaptureProblem::unplugged, ""};  // gone again meanwhile
        return nullptr;
    }

private:
    std::vector<WatchedCamera> list()
    {
        std::vector<WatchedCamera> cameras;
        for (const std::shared_ptr<GstDevice>& device : listedCameras(monitor.get())) {
            gchar* name = gst_device_get_display_name(device.get());
            cameras.push_back(WatchedCamera{cameraIdentity(device.get()), name ? name : ""});
            g_free(name);
        }
        return cameras;
    }

    // Whether devices were added or removed since the last look. Every
    // message is popped, so nothing piles up without a main loop.
    bool busSaysChanged()
    {
        bool changed = false;
        while (GstMessage* message = gst_bus_pop(bus)) {
            const GstMessageType type = GST_MESSAGE_TYPE(message);
            changed = changed || type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED;
            gst_message_unref(message);
        }
        return changed;
    }

    std::shared_ptr<GstDeviceMonitor> monitor;
    GstBus* bus;
    CameraChanges changes;
};

}  // namespace

std::unique_ptr<CameraWatcher> watchCameras()
{
    const char* description = std::getenv("PARTICLES_VIDEO_SOURCE");
    std::string error;  // said by openCaptureBackend, which meets it too
    if ((description && *description) || !startGstreamer(&error))
        return nullptr;
    bool watching = false;
    std::shared_ptr<GstDeviceMonitor> monitor = startCameraMonitor(&watching);
    if (!watching)
        return nullptr;
    return std::unique_ptr<CameraWatcher>(new GstCameraWatcher(std::move(monitor)));
}
