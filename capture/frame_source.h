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
//
// What each backend does; everything the user sees and reads beyond this is
// the front's, the same on all three.
//
// | | Linux: GStreamer | Windows: DirectShow | browser |
// |---|---|---|---|
// | source | PARTICLES_VIDEO_SOURCE as a pipeline description, else the first camera | PARTICLES_VIDEO_SOURCE as a file if one exists, else a camera by name; else the first camera | the first camera the user allows |
// | camera mode | listed modes, shared rules | listed modes (GetStreamCaps), shared rules | a size hint |
// | 4:3 crop, scale, flip | in the pipeline | in the copy (frame_fit.h) | createImageBitmap |
// | clip end | EOS | EC_COMPLETE | none (no files) |
// | failure | bus error, missing plug-in | EC_ERRORABORT | refused, no camera, stream ended |
// | unplugged | the device monitor (udev) | EC_DEVICE_LOST | not told apart from a revoked permission |
// | stop | state change aside, 1 s | IMediaControl::Stop aside, 1 s | tracks stopped |
FrameSource* buildCaptureGraph(int width, int height);
