#pragma once

#include <memory>
#include <string>

// What a platform's capture backend reports. A backend opens a source, copies
// its newest frame and says what happens to it; what the user then sees and
// reads is decided once, for every platform, in capture/capture_front.cpp.
enum class CaptureEvent {
    none,       // nothing new
    opened,     // the source runs (a browser reports it once the camera is allowed)
    ended,      // a clip reached its end
    failed,     // the source stopped or could not start; why says why
    unplugged,  // the camera was taken away
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() {}

    // The next event since the last call, oldest first; none when there is none.
    virtual CaptureEvent poll(std::string* why) = 0;

    // Copies the newest frame under the frame contract (capture/frame_source.h).
    virtual bool copyNewestFrame(unsigned char* buffer, int* bytes) = 0;

    // Plays the source again from its start, after `ended`.
    virtual void rewind() = 0;

    // Stops the stream, waiting about a second at most. False when it did not
    // stop: the backend is then left to its threads and never deleted.
    virtual bool stop() = 0;

    // Names the source in messages: Camera "...", Video file "...". Empty
    // until the backend knows it (a browser's camera, before it is allowed).
    std::string label;
};

// Opens the platform's source for frames of width x height: the one that
// PARTICLES_VIDEO_SOURCE names, else the first camera. Null when there is
// none; *failure then says why ("No camera found" when left empty).
std::unique_ptr<CaptureBackend> openCaptureBackend(int width, int height, std::string* failure);
