// Capture figures on real GStreamer pipelines (no display, no camera):
//   1. start of the pipeline to the first frame, for a live test source;
//   2. while a camera-like 640x480 source streams at 30 fps and a loop samples
//      it every pass: the process's CPU share and memory, the age of each
//      sampled frame (from its arrival in the sink to the copy), and the
//      frames that arrived but were never sampled.
//   bench_capture [PASS_MS [SECONDS]]    PASS_MS: one main-loop pass (default 10)
#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_front.h"
#include "capture/gstreamer/gst_backend.h"
#include "capture/video_grabber.h"
#include "particles/particle_field.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Arrival times of buffers at the appsink, from its streaming thread.
std::atomic<long> arrived{0};
std::atomic<long long> lastArrivalNs{0};

GstPadProbeReturn noteArrival(GstPad*, GstPadProbeInfo*, gpointer)
{
    lastArrivalNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    ++arrived;
    return GST_PAD_PROBE_OK;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

// A source on description, named after it; null with the reason on stderr.
static GstBackend* startSource(const char* description)
{
    std::string error;
    std::unique_ptr<CapturePipeline> pipeline = CapturePipeline::launch(description, cameraWidth, cameraHeight, &error);
    if (!pipeline) {
        std::fprintf(stderr, "bench_capture: %s\n", error.c_str());
        return nullptr;
    }
    return new GstBackend(std::move(pipeline), CaptureSource{SourceKind::description, description}, cameraWidth,
                          cameraHeight);
}

int main(int argc, char** argv)
{
    const double passMs = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    gst_init(nullptr, nullptr);
    std::vector<unsigned char> frame(160 * 120 * 3);

    // 1. Start to first frame.
    std::vector<double> starts;
    for (int run = 0; run < 20; ++run) {
        const Clock::time_point t0 = Clock::now();
        GstBackend* source = startSource("videotestsrc is-live=true");
        if (!source)
            return 1;
        int bytes = static_cast<int>(frame.size());
        while (!source->copyNewestFrame(frame.data(), &bytes) && msSince(t0) < 5000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        starts.push_back(msSince(t0));
        delete source;
    }

    // 2. Streaming at 30 fps, sampled once per pass by the real grabber.
    GstBackend* source =
        startSource("videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=480,framerate=30/1");
    if (!source)
        return 1;
    GstPad* sinkPad = gst_element_get_static_pad(source->appSink(), "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, noteArrival, nullptr, nullptr);
    gst_object_unref(sinkPad);
    static GstBackend* shared;
    shared = source;
    VideoGrabber grabber(cameraWidth, cameraHeight, fieldColumns, fieldRows, [](int w, int h) -> FrameSource* {
        return new CaptureFront(std::unique_ptr<CaptureBackend>(shared), CaptureSource{}, CaptureTrouble{}, w, h);
    });

    std::this_thread::sleep_for(std::chrono::seconds(1));  // settle
    const long rssStart = residentKb();
    const double cpuStart = cpuSeconds();
    const long arrivedStart = arrived;
    const long copiedStart = source->framesCopied;
    std::vector<double> ages;
    std::vector<double> grabUs;
    const Clock::time_point t0 = Clock::now();
    while (msSince(t0) < seconds * 1000) {
        const long copiedBefore = source->framesCopied;
        const Clock::time_point g0 = Clock::now();
        grabber.grabFrame();
        grabUs.push_back(msSince(g0) * 1000);
        if (source->framesCopied != copiedBefore) {
            long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
            ages.push_back((nowNs - lastArrivalNs) / 1e6);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(passMs * 1000)));
    }
    const double wall = msSince(t0) / 1000;
    const double cpu = cpuSeconds() - cpuStart;
    const long rssEnd = residentKb();
    const long arrivals = arrived - arrivedStart;
    const long copies = source->framesCopied - copiedStart;
    grabber.stopCapture();

    std::printf("| figure | value |\n|---|---|\n");
    std::printf("| pipeline start to first frame, median of 20 | %.1f ms (min %.1f, max %.1f) |\n",
                percentile(starts, 0.5), percentile(starts, 0), percentile(starts, 1));
    std::printf("| grabFrame per pass while streaming, median / p99 | %.1f / %.1f us |\n",
                percentile(grabUs, 0.5), percentile(grabUs, 0.99));
    std::printf("| CPU share while streaming 640x480 at 30 fps | %.1f %% of one core |\n", 100 * cpu / wall);
    std::printf("| resident memory while streaming | %.1f MB (start %.1f MB) |\n", rssEnd / 1024.0,
                rssStart / 1024.0);
    std::printf("| frame age at sampling (pass %.0f ms), median / p99 | %.1f / %.1f ms |\n", passMs,
                percentile(ages, 0.5), percentile(ages, 0.99));
    std::printf("| frames arrived / sampled / never sampled | %ld / %ld / %ld |\n", arrivals, copies,
                arrivals - copies);
    return 0;
}
