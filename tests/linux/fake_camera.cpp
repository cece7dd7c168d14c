// Test-only GStreamer device provider: lists fake cameras under "Video/Source"
// so the device path can be tested on a machine without one. Never shipped.
//
//   FAKE_CAMERAS         comma-separated kinds to list, in order: webcam, mjpeg,
//                        wide, or a real camera's listing by its name in
//                        tests/data/camera_listings.txt (listing-a ...)
//   FAKE_CAMERA_PICTURE  PNG the cameras show (default: a moving test pattern)
//   FAKE_CAMERA_LOG      file that receives "<camera> <negotiated caps>" lines
//
// Built into the tests, and as a plugin (libgstfakecamera.so) for GST_PLUGIN_PATH.
#include "fake_camera.h"

#include "camera_listings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Kind {
    std::string name;
    std::string displayName;
    std::string caps;
    bool jpeg;
};

std::vector<Kind> readKinds()
{
    std::vector<Kind> all = {
        {"webcam", "Fake YUYV webcam",
         "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1; "
         "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1; "
         "video/x-raw,format=YUY2,width=160,height=120,framerate=15/1; "
         "image/jpeg,width=1280,height=720,framerate=30/1",
         false},
        {"mjpeg", "Fake MJPEG camera",
         "image/jpeg,width=1280,height=720,framerate=30/1; "
         "image/jpeg,width=640,height=480,framerate=30/1; "
         "image/jpeg,width=320,height=240,framerate=15/1",
         true},
        {"wide", "Fake 16:9 camera",
         "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1; "
         "video/x-raw,format=YUY2,width=640,height=360,framerate=30/1",
         false},
    };
    // Real cameras' listings, offered whole; each fake delivers the kind of
    // frame (raw or JPEG) of the mode the listing must give, so a mode of the
    // other kind fails to negotiate.
    for (const CameraListing& listing : readCameraListings(CAMERA_LISTINGS_FILE))
        all.push_back(Kind{listing.name, "Fake camera " + listing.name, listing.allCaps(),
                           listing.chooses.compare(0, 10, "image/jpeg") == 0});
    return all;
}

// Read once: devices keep pointers to their kind.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = readKinds();
    return all;
}

// The part of a kind's listing its element can deliver: raw or JPEG frames in
// system memory.
std::string deliverableCaps(const Kind& kind)
{
    GstCaps* all = gst_caps_from_string(kind.caps.c_str());
    GstCaps* some = gst_caps_new_empty();
    for (guint i = 0; all && i < gst_caps_get_size(all); ++i) {
        GstCapsFeatures* features = gst_caps_get_features(all, i);
        const GstStructure* s = gst_caps_get_structure(all, i);
        if (features && !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            continue;
        if (gst_structure_has_name(s, kind.jpeg ? "image/jpeg" : "video/x-raw"))
            gst_caps_append_structure(some, gst_structure_copy(s));
    }
    gchar* text = gst_caps_to_string(some);
    std::string result = text;
    g_free(text);
    gst_caps_unref(some);
    if (all)
        gst_caps_unref(all);
    return result;
}

}  // namespace

// --- The device ------------------------------------------------------------------

struct FakeCameraDevice {
    GstDevice parent;
    const Kind* kind;
};
struct FakeCameraDeviceClass {
    GstDeviceClass parent_class;
};

G_DEFINE_TYPE(FakeCameraDevice, fake_camera_device, GST_TYPE_DEVICE)

static GstPadProbeReturn logCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const char* log = std::getenv("FAKE_CAMERA_LOG");
    if (log && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        gchar* text = gst_caps_to_string(caps);
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s %s\n", static_cast<const Kind*>(data)->name.c_str(), text);
            std::fclose(f);
        }
        g_free(text);
    }
    return GST_PAD_PROBE_OK;
}

static GstElement* fake_camera_device_create_element(GstDevice* device, const gchar* name)
{
    const Kind* kind = reinterpret_cast<FakeCameraDevice*>(device)->kind;
    const char* picture = std::getenv("FAKE_CAMERA_PICTURE");
    std::string description =
        picture ? std::string("filesrc location=\"") + picture + "\" ! pngdec ! imagefreeze is-live=true"
                : "videotestsrc is-live=true pattern=ball";
    description += " ! videoscale ! videoconvert";
    if (kind->jpeg)
        description += " ! jpegenc";
    description += " ! capsfilter caps=\"" + deliverableCaps(*kind) + "\"";

    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (!bin) {
        g_clear_error(&error);
        return nullptr;
    }
    if (name)
        gst_object_set_name(GST_OBJECT(bin), name);
    GstPad* src = gst_element_get_static_pad(bin, "src");
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, logCaps,
                      const_cast<Kind*>(kind), nullptr);
    gst_object_unref(src);
    return bin;
}

static void fake_camera_device_class_init(FakeCameraDeviceClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = fake_camera_device_create_element;
}

static void fake_camera_device_init(FakeCameraDevice* device)
{
    device->kind = nullptr;
}

// --- The provider ------------------------------------------------------------------

struct FakeCameraProvider {
    GstDeviceProvider parent;
};
struct FakeCameraProviderClass {
    GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(FakeCameraProvider, fake_camera_provider, GST_TYPE_DEVICE_PROVIDER)

static GList* fake_camera_provider_probe(GstDeviceProvider*)
{
    GList* devices = nullptr;
    const char* wanted = std::getenv("FAKE_CAMERAS");
    std::string list = wanted ? wanted : "";
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        for (const Kind& kind : kinds()) {
            if (name != kind.name)
                continue;
            GstCaps* caps = gst_caps_from_string(kind.caps.c_str());
            GstDevice* device = GST_DEVICE(g_object_new(fake_camera_device_get_type(), "display-name",
                                                        kind.displayName.c_str(), "device-class",
                                                        "Video/Source", "caps", caps, nullptr));
            gst_caps_unref(caps);
            reinterpret_cast<FakeCameraDevice*>(device)->kind = &kind;
            devices = g_list_append(devices, gst_object_ref_sink(device));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return devices;
}

static void fake_camera_provider_class_init(FakeCameraProviderClass* klass)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = fake_camera_provider_probe;
    gst_device_provider_class_set_static_metadata(provider, "Fake cameras", "Video/Source",
                                                  "Lists test cameras", "particles tests");
}

static void fake_camera_provider_init(FakeCameraProvider*) {}

gboolean registerFakeCameras(GstPlugin* plugin)
{
    // Above every real provider, so a fake camera is the first one listed.
    return gst_device_provider_register(plugin, "fakecameraprovider", GST_RANK_PRIMARY + 100,
                                        fake_camera_provider_get_type());
}

#ifdef FAKE_CAMERA_PLUGIN
#define VERSION "1.0"
#define PACKAGE "particles-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, fakecamera, "Fake cameras for tests",
                  registerFakeCameras, VERSION, "Proprietary", PACKAGE, "https://localhost/")
#endif
