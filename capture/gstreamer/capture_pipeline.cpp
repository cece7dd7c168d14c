#include "capture_pipeline.h"

#include <gst/video/video.h>

#include <thread>
#include <utility>

#include "capture/camera_mode.h"

std::string frameTail(int width, int height)
{
    return "videocrop name=particles_crop ! videoscale add-borders=false ! videoconvert ! "
           "video/x-raw,format=BGR,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           " ! appsink name=particles_sink max-buffers=1 drop=true";
}

std::string errorDetail(GError* err, const char* otherwise)
{
    return err && err->message ? err->message : otherwise;
}

// Sets the crop for each size the source announces, before the crop sees it:
// one rule for every source and platform, whatever a file or a description
// turns out to deliver.
static GstPadProbeReturn cropForCaps(GstPad*, GstPadProbeInfo* info, gpointer element)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo video;
    if (caps && gst_video_info_from_caps(&video, caps)) {
        const Crop crop = centreCropTo4by3(GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video));
        g_object_set(element, "left", crop.left, "right", crop.right, "top", crop.top, "bottom", crop.bottom,
                     nullptr);
    }
    return GST_PAD_PROBE_OK;
}

static void cropEverySize(GstElement* pipeline)
{
    GstElement* crop = gst_bin_get_by_name(GST_BIN(pipeline), "particles_crop");
    if (!crop)
        return;
    GstPad* pad = gst_element_get_static_pad(crop, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, cropForCaps, crop, nullptr);
    gst_object_unref(pad);
    gst_object_unref(crop);  // the pipeline keeps it, and the probe goes with it
}

// Plays a pipeline: a live source answers NO_PREROLL and must not be
// synchronised (it would only add latency); a file plays at its own speed.
static void play(GstElement* pipeline)
{
    GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (ret != GST_STATE_CHANGE_FAILURE) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "particles_sink");
        g_object_set(sink, "sync", ret == GST_STATE_CHANGE_NO_PREROLL ? FALSE : TRUE, nullptr);
        gst_object_unref(sink);
        ret = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }
    if (ret == GST_STATE_CHANGE_FAILURE) {
        // Most elements say why on the bus first; this covers the rest.
        GError* err = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE,
                                          "the pipeline did not start");
        gst_element_post_message(pipeline, gst_message_new_error(GST_OBJECT(pipeline), err, nullptr));
        g_error_free(err);
    }
}

// Changes the pipeline's state on a thread of its own, after the change asked
// before (after); the thread holds its own reference to the pipeline.
static std::shared_future<void> changeStateAside(GstElement* pipeline, GstState target,
                                                 std::shared_future<void> after)
{
    std::promise<void> done;
    std::shared_future<void> result = done.get_future().share();
    gst_object_ref(pipeline);
    std::thread([pipeline, target, after, done = std::move(done)]() mutable {
        if (after.valid())
            after.wait();
        if (target == GST_STATE_PLAYING)
            play(pipeline);
        else
            gst_element_set_state(pipeline, target);
        gst_object_unref(pipeline);
        done.set_value();
    }).detach();
    return result;
}

CapturePipeline::CapturePipeline(GstElement* pipeline)
    : pipeline(pipeline),
      sinkElement(gst_bin_get_by_name(GST_BIN(pipeline), "particles_sink")),
      messages(gst_element_get_bus(pipeline))
{
    cropEverySize(pipeline);
    lastChange = changeStateAside(pipeline, GST_STATE_PLAYING, {});
}

std::unique_ptr<CapturePipeline> CapturePipeline::launch(const std::string& description, int width,
                                                         int height, std::string* error)
{
    const std::string full = description + " ! " + frameTail(width, height);
    GError* err = nullptr;
    GstElement* pipeline =
        gst_parse_launch_full(full.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &err);
    if (!pipeline) {
        *error = errorDetail(err, "cannot build the pipeline");
        g_clear_error(&err);
        return nullptr;
    }
    return std::unique_ptr<CapturePipeline>(new CapturePipeline(pipeline));
}

std::unique_ptr<CapturePipeline> CapturePipeline::launchElement(GstElement* source,
                                                                const std::string& between,
                                                                int width, int height,
                                                                std::string* error)
{
    const std::string rest = (between.empty() ? "" : between + " ! ") + frameTail(width, height);
    GError* err = nullptr;
    GstElement* bin = gst_parse_bin_from_description_full(rest.c_str(), TRUE, nullptr,
                                                          GST_PARSE_FLAG_FATAL_ERRORS, &err);
    if (!bin) {
        *error = errorDetail(err, "cannot build the pipeline");
        g_clear_error(&err);
        gst_object_unref(gst_object_ref_sink(source));
        return nullptr;
    }
    GstElement* pipeline = gst_pipeline_new("particles_capture");
    gst_bin_add_many(GST_BIN(pipeline), source, bin, nullptr);
    if (!gst_element_link(source, bin)) {
        *error = "the camera cannot deliver a usable picture";
        gst_object_unref(pipeline);
        return nullptr;
    }
    return std::unique_ptr<CapturePipeline>(new CapturePipeline(pipeline));
}

void CapturePipeline::stopStreaming()
{
    if (stopped)
        return;
    stopped = true;
    lastChange.wait();
    gst_element_set_state(pipeline, GST_STATE_NULL);
}

void CapturePipeline::playFromStart()
{
    // A clip loops at its end; a source that cannot seek starts again, its
    // state changes aside like every other.
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0)) {
        lastChange = changeStateAside(pipeline, GST_STATE_READY, lastChange);
        lastChange = changeStateAside(pipeline, GST_STATE_PLAYING, lastChange);
    }
}

CapturePipeline::~CapturePipeline()
{
    stopStreaming();
    // A change still under way holds its own reference to the pipeline.
    gst_object_unref(sinkElement);
    gst_object_unref(messages);
    gst_object_unref(pipeline);
}
