#include "capture_front.h"

#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "capture_lines.h"
#include "capture_message.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

double CaptureFront::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

CaptureFront::CaptureFront(std::unique_ptr<CaptureBackend> backend, const CaptureSource& source,
                           const CaptureTrouble& failure, int width, int height, Clock clock)
    : backend(std::move(backend)), width(width), height(height), clock(std::move(clock))
{
    if (!this->backend) {
        CaptureTrouble why = failure;
        if (why.problem == CaptureProblem::none)
            why.problem = CaptureProblem::noCamera;
        giveUp(troubleLine(source, why, false), problemName(why.problem));
    }
}

CaptureFront::~CaptureFront()
{
    stop();
}

// Runs backend->stop() on a thread of its own; false when it has not
// returned within limit (it then goes on alone, and the backend with it).
static bool stopWithin(CaptureBackend* backend, std::chrono::milliseconds limit)
{
#ifdef __EMSCRIPTEN__
    // A page has no threads to spare, and a browser's camera stops at once.
    (void)limit;
    backend->stop();
    return true;
#else
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> stopped = done->get_future();
    try {
        std::thread([backend, done] {
            backend->stop();
            done->set_value();
        }).detach();
    } catch (const std::system_error&) {
        backend->stop();  // no thread to spare: stop here
        return true;
    }
    return stopped.wait_for(limit) == std::future_status::ready;
#endif
}

void CaptureFront::letGoOfBackend()
{
    if (!backend)
        return;
    if (!stopWithin(backend.get(), stopLimit)) {
        // A source stuck in the system may never let go; the program must still end.
        // Never deleted: its threads may still use it, and a backend frees
        // its platform objects only when deleted.
        captureMessage(leftBehindLine(backend->source), "leftBehind");
        CaptureBackend* running = backend.release();
#ifdef __SANITIZE_ADDRESS__
        __lsan_ignore_object(running);  // kept on purpose: its threads may still use it
#else
        (void)running;
#endif
    }
    backend.reset();
}

void CaptureFront::giveUp(const std::string& line, const std::string& kind)
{
    captureMessage(line, kind);
    letGoOfBackend();
    if (!pictureShown)
        pattern.reset(new TestPatternSource(width, height, clock));
}

void CaptureFront::handle(CaptureEvent event, const CaptureTrouble& trouble)
{
    switch (event) {
    case CaptureEvent::opened:
        open = true;
        openedAt = clock();
        break;
    case CaptureEvent::ended:
        // Looping a source that never shows a picture would spin for ever.
        if (!pictureShown)
            giveUp(endedEarlyLine(backend->source), "endedEarly");
        else
            backend->rewind();
        break;
    case CaptureEvent::trouble:
        giveUp(troubleLine(backend->source, trouble, pictureShown), problemName(trouble.problem));
        break;
    case CaptureEvent::none:
        break;
    }
}

bool CaptureFront::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    if (pattern)
        return pattern->copyNewestFrame(buffer, bytes);
    while (backend) {
        CaptureTrouble trouble;
        const CaptureEvent event = backend->poll(&trouble);
        if (event == CaptureEvent::none)
            break;
        handle(event, trouble);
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
        captureMessage(silenceLine(backend->source), "silent");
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
    CaptureSource source;
    CaptureTrouble failure;
    std::unique_ptr<CaptureBackend> backend = openCaptureBackend(width, height, &source, &failure);
    return new CaptureFront(std::move(backend), source, failure, width, height);
}
