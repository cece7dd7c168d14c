/*
 * Reads a GStreamer camera's caps as CameraModes, has the shared rules choose one, and builds the
 * caps filter, JPEG decoder and crop chain that holds the camera to it. Sizes from ranges are
 * taken nearest 160 × 120 and the rate is the fastest offered. launchFirstCamera ties these
 * together for the first video source the device monitor lists, starting a GstFrameSource that
 * falls back to the test pattern on an early failure.
 */
#include "gst_camera.h"

#include <algorithm>

#include "message_text.h"

namespace {

// The fastest rate a structure offers, as a fraction.
void fastestRate(const GstStructure* s, int* num, int* den)
{
    *num = 0;
    *den = 1;
    const GValue* rate = gst_structure_get_value(s, "framerate");
    if (!rate)
        return;
    // Fractions are compared by cross-multiplying in 64 bits: 30/1 beats 25/1 because 30 × 1 > 25
    // × 1. A denominator of zero or less never wins, and a value that is neither fraction nor
    // range keeps n at 0, which cannot beat a start of 0/1.
    auto consider = [&](const GValue* v) {
        int n = 0, d = 1;
        if (GST_VALUE_HOLDS_FRACTION(v)) {
            n = gst_value_get_fraction_numerator(v);
            d = gst_value_get_fraction_denominator(v);
        } else if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
            const GValue* max = gst_value_get_fraction_range_max(v);
            n = gst_value_get_fraction_numerator(max);
            d = gst_value_get_fraction_denominator(max);
        }
        if (d > 0 && (long long)n * *den > (long long)*num * d) {
            *num = n;
            *den = d;
        }
    };
    // A list offers each entry in turn.
    if (GST_VALUE_HOLDS_LIST(rate)) {
        for (guint i = 0; i < gst_value_list_get_size(rate); ++i)
            consider(gst_value_list_get_value(rate, i));
    } else {
        consider(rate);
    }
}

// A size field: a fixed value, or from a range the value nearest to want.
int sizeField(const GstStructure* s, const char* name, int want)
{
    const GValue* v = gst_structure_get_value(s, name);
    if (!v)
        return 0;
    if (G_VALUE_HOLDS_INT(v))
        return g_value_get_int(v);
    if (GST_VALUE_HOLDS_INT_RANGE(v))
        return std::clamp(want, gst_value_get_int_range_min(v), gst_value_get_int_range_max(v));
    return 0;
}

}  // namespace

std::vector<CameraMode> cameraModesFromCaps(const GstCaps* caps)
{
    std::vector<CameraMode> modes;
    // ANY caps name no concrete mode, so none is returned.
    if (!caps || gst_caps_is_any(caps))
        return modes;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        CameraMode mode;
        if (gst_structure_has_name(s, "video/x-raw")) {
            const char* format = gst_structure_get_string(s, "format");
            if (!format)
                continue;  // a list of formats: let the next structure speak
            mode.jpeg = false;
            mode.rawFormat = format;
        } else if (gst_structure_has_name(s, "image/jpeg")) {
            mode.jpeg = true;
        } else {
            continue;
        }
        // A missing or otherwise typed field gives 0.
        mode.width = sizeField(s, "width", 160);
        mode.height = sizeField(s, "height", 120);
        fastestRate(s, &mode.rateNumerator, &mode.rateDenominator);
        modes.push_back(mode);
    }
    return modes;
}

std::string cameraModeChain(const CameraMode& mode)
{
    // For example raw YUY2 at 640 × 480 and 30/1 gives
    // "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1"; with no known rate the
    // framerate field is left out.
    std::string caps = mode.jpeg ? "image/jpeg" : "video/x-raw,format=" + mode.rawFormat;
    caps += ",width=" + std::to_string(mode.width) + ",height=" + std::to_string(mode.height);
    if (mode.rateNumerator > 0)
        caps += ",framerate=" + std::to_string(mode.rateNumerator) + "/" +
                std::to_string(mode.rateDenominator);

    std::string chain = "capsfilter caps=\"" + caps + "\"";
    if (mode.jpeg)
        chain += " ! jpegdec";
    Crop crop = centreCropTo4by3(mode.width, mode.height);
    // videocrop is added only when the crop cuts something.
    if (crop.left || crop.right || crop.top || crop.bottom)
        chain += " ! videocrop left=" + std::to_string(crop.left) + " right=" +
                 std::to_string(crop.right) + " top=" + std::to_string(crop.top) +
                 " bottom=" + std::to_string(crop.bottom);
    return chain;
}

// Whether any installed plug-in can list cameras at all.
static bool canListCameras()
{
    // Every provider is listed, whatever its rank; the loop stops at the first that offers
    // Video/Source.
    GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
    bool found = false;
    for (GList* f = factories; f && !found; f = f->next)
        found = gst_device_provider_factory_has_classes(GST_DEVICE_PROVIDER_FACTORY(f->data), "Video/Source");
    gst_plugin_feature_list_free(factories);
    return found;
}

GstFrameSource* launchFirstCamera(int width, int height, std::string* failure)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    gst_object_unref(monitor);
    // With no device the failure text is set only when no provider exists at all; otherwise it is
    // left as the caller gave it.
    if (!devices) {
        if (!canListCameras())
            *failure = "GStreamer has no plug-in that finds cameras";
        return nullptr;
    }

    // Only the first device listed is used.
    GstDevice* device = GST_DEVICE(devices->data);
    gchar* name = gst_device_get_display_name(device);
    std::string label = "Camera \"" + printableExcerpt(name ? name : "") + "\"";
    g_free(name);

    GstCaps* caps = gst_device_get_caps(device);
    std::vector<CameraMode> modes = cameraModesFromCaps(caps);
    if (caps)
        gst_caps_unref(caps);
    int chosen = chooseCameraMode(modes);
    // A camera that names no usable mode still gets a chance with its default.
    std::string chain = chosen >= 0 ? cameraModeChain(modes[chosen]) : "";

    // The element is made before the list, which holds the device, is freed.
    GstElement* element = gst_device_create_element(device, nullptr);
    g_list_free_full(devices, gst_object_unref);

    // Preset so a camera whose element cannot be made still gets a message.
    std::string error = "the camera's element cannot be made";
    GstFrameSource* source =
        element ? GstFrameSource::launchElement(element, chain, width, height, &error) : nullptr;
    if (!source) {
        *failure = label + " failed: " + error;
        return nullptr;
    }
    source->label = label;
    // A camera that fails before its first frame is swapped for the test pattern.
    source->fallBackOnFailure = true;
    return source;
}
