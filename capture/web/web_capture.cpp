// The browser's capture backend: the camera that getUserMedia gives
// (capture/web/camera.js).
//   Does: the front camera where there is one (else the one the browser
//   offers), once the user allows it, at a size hint of 160x120; cropped to
//   4:3 (the shared rule) and scaled by the browser; a refused, missing or
//   held camera by getUserMedia's error name, and a stream that ends
//   (unplugged, the permission taken back, stopped); the camera let go on
//   stop, so the browser's camera light goes off. The page itself lets the
//   camera go while it is hidden and switches between a device's cameras
//   (camera.js): the program sees one camera streaming throughout, and hears
//   of the page hidden and shown as facts it words. The watcher lists the
//   cameras again at each change of the device's list (devicechange), and
//   offers every listed camera again then (the page hears only that the list
//   changed, and a camera whose stream ended may be listed still): the front
//   takes such a camera again when it is offered.
//   Does not: list or choose the camera's modes (browsers do not tell them),
//   play video files, tell an unplugged camera from a revoked permission.
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture/camera_mode.h"
#include "capture/camera_watcher.h"
#include "capture/camera_changes.h"
#include "capture/capture_lines.h"
#include "capture/capture_message.h"

extern "C" {
void particlesCameraStart(int width, int height, const char* deviceId);  // empty: the front camera
void particlesCameraWatch();
int particlesCameraListing();  // counts the device list's changes
char* particlesCameraListed();  // "id<TAB>name" a line; the caller frees it
char* particlesCameraDeviceId();  // the open camera's id; the caller frees it
int particlesCameraState();  // 0 asking, 1 streaming, 2 failed to start, 3 its stream ended
int particlesCameraVideoWidth();
int particlesCameraVideoHeight();
void particlesCameraSetCrop(int videoWidth, int videoHeight, int left, int top, int width, int height);
int particlesCameraCopy(unsigned char* buffer, int bytes);
char* particlesCameraMessage();  // the name of why it failed; the caller frees it
char* particlesCameraLabel();  // the camera's name, or empty; the caller frees it
int particlesCameraStop();  // 1 when a camera was on and is now off
}

namespace {

std::string takeString(char* text)
{
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// What getUserMedia's error, by its DOMException name, means to the user.
CaptureTrouble troubleNamed(const std::string& name)
{
    if (name == "NoCameraSupport")
        return {CaptureProblem::noCameraSupport, ""};
    if (name == "NotAllowedError" || name == "SecurityError")
        return {CaptureProblem::refused, name};
    if (name == "NotFoundError" || name == "OverconstrainedError")
        return {CaptureProblem::noCamera, name};
    if (name == "NotReadableError" || name == "AbortError")  // another program holds it
        return {CaptureProblem::held, name};
    return {CaptureProblem::failed, name};
}

class BrowserCameraBackend : public CaptureBackend {
public:
    BrowserCameraBackend(int width, int height, const std::string& deviceId) : width(width), height(height)
    {
        particlesCameraStart(width, height, deviceId.c_str());
    }

    CaptureEvent poll(CaptureTrouble* trouble) override
    {
        const int state = particlesCameraState();
        if ((state == 1 || state == 3) && !openSaid) {
            openSaid = true;
            source.name = takeString(particlesCameraLabel());
            source.id = takeString(particlesCameraDeviceId());
            return CaptureEvent::opened;
        }
        if (state >= 2 && !endSaid) {
            endSaid = true;
            *trouble = state == 2 ? troubleNamed(takeString(particlesCameraMessage()))
                                  : CaptureTrouble{CaptureProblem::streamEnded, ""};
            return CaptureEvent::trouble;
        }
        return CaptureEvent::none;
    }

    bool copyNewestFrame(unsigned char* buffer, int* bytes) override
    {
        // The crop follows the video's size, which may change while it plays.
        const int videoWidth = particlesCameraVideoWidth(), videoHeight = particlesCameraVideoHeight();
        if (videoWidth != cropFor[0] || videoHeight != cropFor[1]) {
            const Crop crop = centreCropTo4by3(videoWidth, videoHeight);
            particlesCameraSetCrop(videoWidth, videoHeight, crop.left, crop.top,
                                   videoWidth - crop.left - crop.right, videoHeight - crop.top - crop.bottom);
            cropFor[0] = videoWidth;
            cropFor[1] = videoHeight;
        }
        const int frameSize = width * height * 3;
        if (*bytes < frameSize || !particlesCameraCopy(buffer, *bytes))
            return false;
        *bytes = frameSize;
        return true;
    }

    void rewind() override {}

    // A page cannot end its process: the camera is let go here, so that the
    // browser's camera light goes off when the program ends (the page says so).
    void stop() override { particlesCameraStop(); }
    bool stopsAtOnce() const override { return true; }

private:
    int width;
    int height;
    bool openSaid = false;
    bool endSaid = false;
    int cropFor[2] = {0, 0};
};

class BrowserCameraWatcher : public CameraWatcher {
public:
    BrowserCameraWatcher() { particlesCameraWatch(); }

    CameraChange poll(WatchedCamera* camera, bool) override
    {
        const int listing = particlesCameraListing();
        if (!changes.pending() && listing != seenListing) {
            seenListing = listing;
            changes.listed(list(), true);
        }
        return changes.next(camera);
    }

    std::unique_ptr<CaptureBackend> open(const WatchedCamera& camera, int width, int height,
                                         CaptureTrouble*) override
    {
        return std::unique_ptr<CaptureBackend>(new BrowserCameraBackend(width, height, camera.id));
    }

private:
    static std::vector<WatchedCamera> list()
    {
        std::vector<WatchedCamera> cameras;
        // No iostreams: they would treble the page's program.
        const std::string lines = takeString(particlesCameraListed());
        for (std::size_t start = 0; start < lines.size();) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos)
                end = lines.size();
            const std::string line = lines.substr(start, end - start);
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos)
                cameras.push_back(WatchedCamera{line.substr(0, tab), line.substr(tab + 1)});
            start = end + 1;
        }
        return cameras;
    }

    int seenListing = 0;
    CameraChanges changes;
};

}  // namespace

// The page hidden, or shown again with the camera back on: said by camera.js
// when it happens (no pass runs while a page is hidden), in the program's words.
extern "C" EMSCRIPTEN_KEEPALIVE void particlesCameraAway(int hidden)
{
    captureMessage(hidden ? pageHiddenLine() : pageShownLine(), hidden ? "hidden" : "shown");
}

std::unique_ptr<CaptureBackend> openCaptureBackend(int width, int height, CaptureSource*, CaptureTrouble*)
{
    return std::unique_ptr<CaptureBackend>(new BrowserCameraBackend(width, height, ""));
}

std::unique_ptr<CameraWatcher> watchCameras()
{
    return std::unique_ptr<CameraWatcher>(new BrowserCameraWatcher);
}
