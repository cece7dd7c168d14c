#include "capture_pipeline.h"

#include <thread>
#include <utility>

#include "message_text.h"

std::string frameTail(int width, int height)
{
    return "videoscale add-borders=false ! videoconvert ! video/x-raw,format=BGR,width=" +
           std::to_string(width) + ",height=" + std::to_string(height) +
           " ! appsink name=particles_sink max-buffers=1 drop=true";
}

std::string errorText(GError* err, const char* otherwise)
{
    return printableExcerpt(err ? err->message : otherwise, 200);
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
      appSink(gst_bin_get_by_name(GST_BIN(pipeline), "particles_sink")),
      messages(gst_element_get_bus(pipeline)),
      lastChange(changeStateAside(pipeline, GST_STATE_PLAYING, {}))
{
}

std::unique_ptr<CapturePipeline> CapturePipeline::launch(const std::string& description, int width,
                                                         int height, std::string* error)
{
    const std::string full = description + " ! " + frameTail(width, height);
    GError* err = nullptr;
    GstElement* pipeline =
        gst_parse_launch_full(full.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &err);
    if (!pipeline) {
        *error = errorText(err, "cannot build the pipeline");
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
        *error = errorText(err, "cannot build the pipeline");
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

bool CapturePipeline::stop()
{
    // Waits for the streaming threads to finish, but not for ever.
    if (stopped)
        return true;
    stopped = true;
    lastChange = changeStateAside(pipeline, GST_STATE_NULL, lastChange);
    return lastChange.wait_for(stopTimeout) == std::future_status::ready;
}

void CapturePipeline::rewind()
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
    stop();
    // A change still under way holds its own reference to the pipeline.
    gst_object_unref(appSink);
    gst_object_unref(messages);
    gst_object_unref(pipeline);
}
