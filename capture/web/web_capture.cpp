// The browser's frame source: the camera that getUserMedia gives, read
// through a canvas (capture/web/camera.js); without one, the program's own
// test pattern and a message in the page.
#include <cstdio>
#include <cstdlib>

#include "capture/frame_source.h"
#include "capture/test_pattern.h"

extern "C" {
void particlesCameraStart(int width, int height);
int particlesCameraState();  // 0 starting, 1 streaming, 2 failed
int particlesCameraCopy(unsigned char* buffer, int bytes);
char* particlesCameraMessage();  // why it failed; the caller frees it
int particlesCameraStop();  // 1 when a camera was on and is now off
}

class BrowserCameraSource : public FrameSource {
public:
    BrowserCameraSource(int width, int height) : width(width), height(height)
    {
        particlesCameraStart(width, height);
    }

    bool copyNewestFrame(unsigned char* buffer, int* bytes) override
    {
        if (pattern)
            return pattern->copyNewestFrame(buffer, bytes);
        const int state = particlesCameraState();
        if (state == 2) {
            char* why = particlesCameraMessage();
            std::fprintf(stderr, "%s; showing a test pattern instead.\n", why ? why : "No camera");
            std::free(why);
            pattern = new TestPatternSource(width, height);
            return pattern->copyNewestFrame(buffer, bytes);
        }
        const int frameSize = width * height * 3;
        if (state != 1 || *bytes < frameSize || !particlesCameraCopy(buffer, *bytes))
            return false;
        *bytes = frameSize;
        return true;
    }

    // A page cannot end its process: the camera is let go here, so that the
    // browser's camera light goes off when the program ends (the page says so).
    void stop() override { particlesCameraStop(); }

private:
    int width;
    int height;
    TestPatternSource* pattern = nullptr;  // lives as long as the page
};

FrameSource* buildCaptureGraph(int width, int height)
{
    return new BrowserCameraSource(width, height);
}
