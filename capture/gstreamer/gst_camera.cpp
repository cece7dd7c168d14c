#include "gst_camera.h"

#include "capture/camera_list.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The rates a structure offers, one by one and as ranges, as GStreamer lists
// them: a fraction, a list of fractions, a fraction range, or a list of both.
void addRates(const GstStructure* s, CameraMode* mode)
{
    const GValue* rate = gst_structure_get_value(s, "framerate");
    auto fraction = [](const GValue* v) {
        return FrameRate{gst_value_get_fraction_numerator(v), gst_value_get_fraction_denominator(v)};
    };
    auto add = [&](const GValue* v) {
        if (GST_VALUE_HOLDS_FRACTION(v))
            mode->rates.push_back(fraction(v));
        else if (GST_VALUE_HOLDS_FRACTION_RANGE(v))
            mode->rateRanges.push_back(
                RateRange{fraction(gst_value_get_fraction_range_min(v)), fraction(gst_value_get_fraction_range_max(v))});
    };
    if (rate && GST_VALUE_HOLDS_LIST(rate)) {
        for (guint i = 0; i < gst_value_list_get_size(rate); ++i)
            add(gst_value_list_get_value(rate, i));
    } else if (rate) {
        add(rate);
    }
}

// The values a size field offers, as sizes to try: a fixed value, each value
// of a list, or from a range (with its step, if any) the one nearest want.
std::vector<int> sizeValues(const GstStructure* s, const char* name, int want)
{
    std::vector<int> values;
    auto add = [&](const GValue* v) {
        if (G_VALUE_HOLDS_INT(v)) {
            values.push_back(g_value_get_int(v));
        } else if (GST_VALUE_HOLDS_INT_RANGE(v)) {
            const int lo = gst_value_get_int_range_min(v);
            const int hi = gst_value_get_int_range_max(v);
            const int step = std::max(1, gst_value_get_int_range_step(v));
            // The smallest size of the range's steps that reaches want, else its largest.
            long long pick = want <= lo ? lo : lo + (long long)(want - lo + step - 1) / step * step;
            if (pick > hi)
                pick = lo + (long long)(hi - lo) / step * step;
            values.push_back(static_cast<int>(pick));
        }
    };
    const GValue* v = gst_structure_get_value(s, name);
    if (v && GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            add(gst_value_list_get_value(v, i));
    } else if (v) {
        add(v);
    }
    values.erase(std::remove_if(values.begin(), values.end(), [](int x) { return x <= 0; }), values.end());
    return values;
}

// The raw formats a structure offers: one, or each of a list.
std::vector<std::string> rawFormats(const GstStructure* s)
{
    std::vector<std::string> formats;
    const GValue* v = gst_structure_get_value(s, "format");
    if (v && G_VALUE_HOLDS_STRING(v)) {
        formats.push_back(g_value_get_string(v));
    } else if (v && GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* item = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_STRING(item))
                formats.push_back(g_value_get_string(item));
        }
    }
    return formats;
}

}  // namespace

std::vector<CameraMode> cameraModesFromCaps(const GstCaps* caps)
{
    std::vector<CameraMode> modes;
    if (!caps || gst_caps_is_any(caps))
        return modes;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        // Frames in GL textures or other special memory cannot reach our sink.
        GstCapsFeatures* features = gst_caps_get_features(caps, i);
        if (features && !gst_caps_features_is_any(features) &&
            !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            continue;
        const GstStructure* s = gst_caps_get_structure(caps, i);
        std::vector<std::string> formats;
        const bool jpeg = gst_structure_has_name(s, "image/jpeg");
        if (jpeg)
            formats.push_back("");
        else if (gst_structure_has_name(s, "video/x-raw"))
            formats = rawFormats(s);
        CameraMode mode;
        mode.jpeg = jpeg;
        addRates(s, &mode);
        for (const std::string& format : formats)
            for (int width : sizeValues(s, "width", cameraWidth))
                for (int height : sizeValues(s, "height", cameraHeight)) {
                    mode.rawFormat = format;
                    mode.width = width;
                    mode.height = height;
                    modes.push_back(mode);
                }
    }
    return modes;
}

std::string cameraModeChain(const CameraMode& mode, FrameRate rate)
{
    std::string caps = mode.jpeg ? "image/jpeg" : "video/x-raw,format=" + mode.rawFormat;
    caps += ",width=" + std::to_string(mode.width) + ",height=" + std::to_string(mode.height);
    if (rate.numerator > 0)
        caps += ",framerate=" + std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);

    std::string chain = "capsfilter caps=\"" + caps + "\"";
    if (mode.jpeg)
        chain += " ! jpegdec";
    return chain;
}

// Whether any installed plug-in can list cameras at all.
static bool canListCameras()
{
    GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
    bool found = false;
    for (GList* f = factories; f && !found; f = f->next)
        found = gst_device_provider_factory_has_classes(GST_DEVICE_PROVIDER_FACTORY(f->data), "Video/Source");
    gst_plugin_feature_list_free(factories);
    return found;
}

// What a listed device tells of the camera behind it: which lister found it
// and, for a V4L2 node, the USB camera it belongs to or that it gives only a
// sensor's raw frames.
static ListedCamera listedCamera(GstDevice* device)
{
    ListedCamera camera;
    // libcamera's device provider names its devices' type, not their API.
    if (g_strcmp0(G_OBJECT_TYPE_NAME(device), "GstLibcameraDevice") == 0) {
        camera.api = ListedCamera::Api::libcamera;
        gchar* name = gst_device_get_display_name(device);
        camera.id = name ? name : "";
        g_free(name);
        return camera;
    }
    GstStructure* properties = gst_device_get_properties(device);
    if (!properties || g_strcmp0(gst_structure_get_string(properties, "device.api"), "v4l2") != 0) {
        if (properties)
            gst_structure_free(properties);
        return camera;
    }
    camera.api = ListedCamera::Api::v4l2;
    const gchar* vendor = gst_structure_get_string(properties, "device.vendor.id");
    const gchar* product = gst_structure_get_string(properties, "device.product.id");
    if (vendor && product && g_strcmp0(gst_structure_get_string(properties, "device.bus"), "usb") == 0)
        camera.usbId = std::string(vendor) + ":" + product;
    const gchar* sysfs = gst_structure_get_string(properties, "sysfs.path");
    camera.usbPort = usbPortFromSysfsPath(sysfs ? sysfs : "");
    gst_structure_free(properties);

    GstCaps* caps = gst_device_get_caps(device);
    if (caps && cameraModesFromCaps(caps).empty()) {
        for (guint i = 0; i < gst_caps_get_size(caps) && !camera.sensorOnly; ++i)
            camera.sensorOnly = gst_structure_has_name(gst_caps_get_structure(caps, i), "video/x-bayer");
    }
    if (caps)
        gst_caps_unref(caps);
    return camera;
}

// Whether device is no longer among the devices the running monitor lists.
static bool deviceRemoved(GstDeviceMonitor* monitor, GstDevice* device)
{
    GList* devices = gst_device_monitor_get_devices(monitor);
    bool listed = false;
    for (GList* d = devices; d && !listed; d = d->next)
        listed = d->data == device;
    g_list_free_full(devices, gst_object_unref);
    return !listed;
}

std::string cameraIdentity(GstDevice* device)
{
    if (g_strcmp0(G_OBJECT_TYPE_NAME(device), "GstLibcameraDevice") == 0)
        return "libcamera " + listedCamera(device).id;
    std::string id;
    if (GstStructure* properties = gst_device_get_properties(device)) {
        // A USB camera keeps its port and serial when it comes back; its node may not.
        const gchar* port = gst_structure_get_string(properties, "device.bus_path");
        const gchar* serial = gst_structure_get_string(properties, "device.serial");
        const gchar* path = gst_structure_get_string(properties, "device.path");
        if (port && *port)
            id = std::string("port ") + port + (serial && *serial ? std::string(" serial ") + serial : "");
        else if (path)
            id = std::string("node ") + path;
        gst_structure_free(properties);
    }
    if (id.empty()) {
        gchar* name = gst_device_get_display_name(device);
        id = std::string("name ") + (name ? name : "");
        g_free(name);
    }
    return id;
}

std::vector<std::shared_ptr<GstDevice>> listedCameras(GstDeviceMonitor* monitor)
{
    GList* devices = gst_device_monitor_get_devices(monitor);
    std::vector<GstDevice*> listed;
    std::vector<ListedCamera> facts;
    for (GList* d = devices; d; d = d->next) {
        listed.push_back(GST_DEVICE(d->data));
        facts.push_back(listedCamera(listed.back()));
    }
    std::vector<std::shared_ptr<GstDevice>> cameras;
    for (std::size_t i : distinctCameras(facts))
        cameras.emplace_back(GST_DEVICE(gst_object_ref(listed[i])), [](GstDevice* d) { gst_object_unref(d); });
    g_list_free_full(devices, gst_object_unref);
    return cameras;
}

std::shared_ptr<GstDeviceMonitor> startCameraMonitor(bool* watching)
{
    // A device provider is one per process and tells its news to the monitor
    // started last only: whatever watches cameras shares one monitor while it lives.
    static std::weak_ptr<GstDeviceMonitor> live;
    static bool liveWatching = false;
    if (std::shared_ptr<GstDeviceMonitor> running = live.lock()) {
        *watching = liveWatching;
        return running;
    }
    std::shared_ptr<GstDeviceMonitor> monitor(gst_device_monitor_new(), [](GstDeviceMonitor* m) {
        gst_device_monitor_stop(m);
        gst_object_unref(m);
    });
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    *watching = liveWatching = gst_device_monitor_start(monitor.get());
    live = monitor;
    return monitor;
}

std::unique_ptr<CaptureBackend> launchCamera(GstDevice* device, const std::shared_ptr<GstDeviceMonitor>& monitor,
                                             bool watching, int width, int height, CaptureSource* source,
                                             CaptureTrouble* trouble)
{
    gchar* name = gst_device_get_display_name(device);
    *source = CaptureSource{SourceKind::camera, name ? name : "", cameraIdentity(device)};
    g_free(name);

    GstCaps* caps = gst_device_get_caps(device);
    std::vector<CameraMode> modes = cameraModesFromCaps(caps);
    if (caps)
        gst_caps_unref(caps);
    const CameraChoice choice = chooseCameraMode(modes);
    // A camera that names no usable mode keeps the one it is in.
    std::string chain = choice.index >= 0 ? cameraModeChain(modes[choice.index], choice.rate) : "";

    GstElement* element = gst_device_create_element(device, nullptr);
    std::shared_ptr<GstDevice> camera(GST_DEVICE(gst_object_ref(device)), [](GstDevice* d) { gst_object_unref(d); });

    std::string error = "the camera's element cannot be made";
    std::unique_ptr<CapturePipeline> pipeline =
        element ? CapturePipeline::launchElement(element, chain, width, height, &error) : nullptr;
    if (!pipeline) {
        *trouble = CaptureTrouble{CaptureProblem::failed, error};
        return nullptr;
    }
    std::function<bool()> gone;
    if (watching)
        gone = [monitor, camera] { return deviceRemoved(monitor.get(), camera.get()); };
    return std::unique_ptr<CaptureBackend>(new GstBackend(std::move(pipeline), *source, width, height, gone));
}

std::unique_ptr<CaptureBackend> launchFirstCamera(int width, int height, CaptureSource* source,
                                                  CaptureTrouble* trouble)
{
    // Started, the monitor keeps watching udev, so the source can tell an
    // unplugged camera from a failing one.
    bool watching = false;
    std::shared_ptr<GstDeviceMonitor> monitor = startCameraMonitor(&watching);
    // The first camera listed, once: libcamera and V4L2 may both list it.
    const std::vector<std::shared_ptr<GstDevice>> cameras = listedCameras(monitor.get());
    if (cameras.empty()) {
        if (canListCameras()) {
            *trouble = CaptureTrouble{CaptureProblem::noCamera, ""};
        } else {
            *source = CaptureSource{SourceKind::library, "GStreamer"};
            *trouble = CaptureTrouble{CaptureProblem::noCapturePlugins, ""};
        }
        return nullptr;
    }
    return launchCamera(cameras.front().get(), monitor, watching, width, height, source, trouble);
}
