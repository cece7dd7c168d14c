#pragma once

// The camera frame the system works on: 160 by 120 pixels of 3 bytes.
constexpr int cameraWidth = 160;
constexpr int cameraHeight = 120;
constexpr int cameraFrameBytes = cameraWidth * cameraHeight * 3;  // 57,600

// What the frame sampler needs of a camera: once started, hand over the newest
// frame on request. Frames are captureWidth x captureHeight, bytes blue-green-red,
// rows packed, the first row the bottom row of the picture.
class FrameSource {
public:
    virtual ~FrameSource() {}

    // bytes: in, the size of buffer; out, the bytes copied. Copies one whole frame
    // when a new one has arrived and buffer can hold it; otherwise touches neither
    // buffer nor bytes and returns false. A frame is seen at most once.
    virtual bool copyNewestFrame(unsigned char* buffer, int* bytes) = 0;

    // Stops the stream so no capture thread runs while the process ends.
    virtual void stop() {}
};

// Starts the platform's frame source for frames of the given size: the capture
// front (capture/capture_front.h) on the platform's backend
// (capture/capture_backend.h). Never null: without a camera, the test pattern.
// What each backend does and does not do is said at the top of its file:
// capture/gstreamer/gst_capture.cpp, capture/dshow/dshow_capture.cpp,
// capture/web/web_capture.cpp. Everything the user sees and reads beyond
// that is the front's, the same on all three.
FrameSource* buildCaptureGraph(int width, int height);
