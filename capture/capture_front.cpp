#include "capture_front.h"

#include <chrono>
#include <utility>

#include "capture_message.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

double CaptureFront::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

CaptureFront::CaptureFront(std::unique_ptr<CaptureBackend> backend, const std::string& failure,
                           int width, int height, Clock clock)
    : backend(std::move(backend)), width(width), height(height), clock(std::move(clock))
{
    if (!this->backend)
        giveUp(failure.empty() ? "No camera found" : failure);
}

CaptureFront::~CaptureFront()
{
    stop();
}

void CaptureFront::letGoOfBackend()
{
    if (!backend)
        return;
    if (!backend->stop()) {
        // A source stuck in the system may never let go; the program must still end.
        captureMessage(backend->label + " does not stop; leaving it behind.");
        CaptureBackend* leftBehind = backend.release();
#ifdef __SANITIZE_ADDRESS__
        __lsan_ignore_object(leftBehind);  // kept on purpose: its threads may still use it
#else
        (void)leftBehind;
#endif
    }
    backend.reset();
}

void CaptureFront::giveUp(const std::string& line)
{
    captureMessage(line + (pictureShown ? "; keeping the last frame." : "; showing a test pattern instead."));
    letGoOfBackend();
    if (!pictureShown)
        pattern.reset(new TestPatternSource(width, height, clock));
}

void CaptureFront::handle(CaptureEvent event, const std::string& why)
{
    const std::string& label = backend->label;
    switch (event) {
    case CaptureEvent::opened:
        open = true;
        openedAt = clock();
        break;
    case CaptureEvent::ended:
        // Looping a source that never shows a picture would spin for ever.
        if (!pictureShown)
            giveUp(label + " failed: it ended before its first picture");
        else
            backend->rewind();
        break;
    case CaptureEvent::failed:
        if (label.empty())  // it never opened, and says what it is itself
            giveUp(why);
        else
            giveUp(label + (pictureShown ? " stopped: " : " failed: ") + why);
        break;
    case CaptureEvent::unplugged:
        giveUp(label + " was unplugged");
        break;
    case CaptureEvent::none:
        break;
    }
}

bool CaptureFront::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    if (pattern)
        return pattern->copyNewestFrame(buffer, bytes);
    std::string why;
    while (backend) {
        const CaptureEvent event = backend->poll(&why);
        if (event == CaptureEvent::none)
            break;
        handle(event, why);
    }
    if (pattern)
        return pattern->copyNewestFrame(buffer, bytes);
    if (!backend)
        return false;  // the last frame stays

    if (backend->copyNewestFrame(buffer, bytes)) {
        pictureShown = true;
        return true;
    }
    if (open && !pictureShown && !silenceSaid && clock() - openedAt >= silenceBeforeNotice) {
        // Some sources wait without failing (a network source with no sender,
        // a file Windows opens and never plays): say so once, and keep waiting.
        captureMessage(backend->label + " has shown no picture yet; still waiting for it.");
        silenceSaid = true;
    }
    return false;
}

void CaptureFront::stop()
{
    letGoOfBackend();
}

FrameSource* buildCaptureGraph(int width, int height)
{
    std::string failure;
    std::unique_ptr<CaptureBackend> backend = openCaptureBackend(width, height, &failure);
    return new CaptureFront(std::move(backend), failure, width, height);
}
