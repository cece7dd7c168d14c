#pragma once

#include <memory>
#include <string>
#include <utility>

// What a platform's capture backend reports: facts, never sentences. A
// backend opens a source, copies its newest frame and says what happens to
// it; the words the user reads and what the user sees are decided once, for
// every platform, by the capture front (capture/capture_front.cpp, the words
// in capture/capture_lines.cpp).

// What the source is, for its label.
enum class SourceKind {
    camera,       // Camera "<name>"; "The camera" while its name is unknown
    file,         // Video file "<name>"
    description,  // Video source "<name>": a GStreamer pipeline description
    library,      // the capture library itself, by its name ("GStreamer")
};

struct CaptureSource {
    CaptureSource() = default;
    CaptureSource(SourceKind kind, std::string name, std::string id = "", bool named = false)
        : kind(kind), name(std::move(name)), id(std::move(id)), named(named)
    {
    }
    SourceKind kind = SourceKind::camera;
    std::string name;  // as the platform or the user gives it; cleaned before printing
    std::string id;    // a camera's identity, as its platform's watcher reports it (camera_watcher.h)
    bool named = false;  // a camera the user named (PARTICLES_VIDEO_SOURCE): the only one to wait for
};

// What went wrong, from one list for every platform.
enum class CaptureProblem {
    none,
    cannotStart,       // the capture library cannot start at all
    noCapturePlugins,  // nothing installed can list cameras
    noCamera,          // no camera at all
    noCameraSupport,   // the browser offers no camera to pages
    refused,           // the user refused the camera
    notFound,          // the named camera or file does not exist
    folder,            // a folder where a video file was named
    emptyFile,         // the named file is empty
    held,              // another program holds it, or it may not be opened
    notPlayable,       // a file that is no video the platform can play
    failed,            // anything else: the detail says what
    unplugged,         // the camera was taken away
    streamEnded,       // the stream was ended from outside (a browser's track)
    sizeChanged,       // a clip's pictures changed size mid-stream
};

// The problem's name for a page or a script to act on ("refused").
const char* problemName(CaptureProblem problem);

struct CaptureTrouble {
    CaptureProblem problem = CaptureProblem::none;
    std::string detail;  // the platform's own words: an HRESULT, GStreamer's text, a DOMException's name
};

enum class CaptureEvent {
    none,     // nothing new
    opened,   // the source runs (a browser reports it once the camera is allowed)
    ended,    // a clip reached its end
    trouble,  // the source stopped or could not start; the trouble says why
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() {}

    // The next event since the last call, oldest first; none when there is
    // none. trouble is filled for CaptureEvent::trouble.
    virtual CaptureEvent poll(CaptureTrouble* trouble) = 0;

    // Copies the newest frame under the frame contract (capture/frame_source.h).
    virtual bool copyNewestFrame(unsigned char* buffer, int* bytes) = 0;

    // Plays the source again from its start, after `ended`.
    virtual void rewind() = 0;

    // Stops the stream and returns once it has stopped. It may block for
    // ever on a source stuck in the system: the front calls it on a thread
    // of its own and leaves behind a backend that does not return in time.
    // It stops only: the platform's objects are freed when the backend is
    // deleted, which the front never does to one left behind (its threads,
    // or a stop returning late during the exit, would find them gone).
    virtual void stop() = 0;

    // Whether stop returns at once whatever the source does (a browser's
    // camera): the front then stops it where it is, with no thread aside.
    virtual bool stopsAtOnce() const { return false; }

    // What the source is; the name may come only once it opens.
    CaptureSource source;
};

// Opens the platform's source for frames of width x height: the one that
// PARTICLES_VIDEO_SOURCE names, else the first camera. Null when there is
// none: *source and *trouble then say which and why (noCamera, when the
// machine has no camera).
std::unique_ptr<CaptureBackend> openCaptureBackend(int width, int height, CaptureSource* source,
                                                   CaptureTrouble* trouble);
