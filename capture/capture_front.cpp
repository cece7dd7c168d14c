#include "capture_front.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
                           const CaptureTrouble& failure, int width, int height, Clock clock,
                           std::unique_ptr<CameraWatcher> watcher)
    : backend(std::move(backend)), watcher(std::move(watcher)), width(width), height(height),
      clock(std::move(clock))
{
    wanted = this->backend ? this->backend->source : source;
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
    if (backend->stopsAtOnce()) {
        backend->stop();
        return true;
    }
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
    showWithoutSource();
}

void CaptureFront::showWithoutSource()
{
    letGoOfBackend();
    if (!pictureShown)
        pattern.reset(new TestPatternSource(width, height, clock));
}

bool CaptureFront::replaceable() const
{
    return wanted.kind != SourceKind::file && wanted.kind != SourceKind::description;
}

void CaptureFront::sayChange(const std::string& line, const std::string& kind, const CaptureSource& camera)
{
    const double now = clock();
    changes.erase(std::remove_if(changes.begin(), changes.end(), [now](double at) { return now - at >= 60; }),
                  changes.end());
    if (changes.empty())
        quiet = false;  // it has kept still for a minute
    changes.push_back(now);
    if (quiet)
        return;
    if (int(changes.size()) > changesPerMinute) {
        quiet = true;
        captureMessage(restlessLine(camera), "restless");
        return;
    }
    captureMessage(line, kind);
}

void CaptureFront::lose(const CaptureTrouble& trouble)
{
    lostId = backend->source.id;
    sayChange(troubleLine(backend->source, trouble, pictureShown), problemName(trouble.problem), backend->source);
    showWithoutSource();
}

void CaptureFront::take(const WatchedCamera& camera)
{
    const CaptureSource label{SourceKind::camera, camera.name, camera.id};
    CaptureTrouble trouble;
    std::unique_ptr<CaptureBackend> opened = watcher->open(camera, width, height, &trouble);
    if (!opened) {
        // Said once; it is tried again when it next arrives.
        if (trouble.problem == CaptureProblem::none)
            trouble.problem = CaptureProblem::failed;
        captureMessage(troubleLine(label, trouble, pictureShown), problemName(trouble.problem));
        return;
    }
    if (!camera.id.empty() && camera.id == lostId)
        sayChange(backLine(label), "back", label);
    else
        sayChange(foundLine(label, pattern != nullptr), "found", label);
    backend = std::move(opened);
    lostId.clear();
    open = backendShown = false;
    silenceSaid = false;
}

void CaptureFront::follow(CameraChange change, const WatchedCamera& camera)
{
    if (change == CameraChange::gone) {
        // The watcher may hear of it before the stream fails, or after.
        if (backend && !camera.id.empty() && backend->source.id == camera.id)
            lose(CaptureTrouble{CaptureProblem::unplugged, ""});
        return;
    }
    if (change != CameraChange::arrived || backend)
        return;
    // What the user named stays what the program shows, or waits for.
    if (!replaceable() || (wanted.named && camera.name != wanted.name))
        return;
    take(camera);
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
        if (trouble.problem == CaptureProblem::unplugged || trouble.problem == CaptureProblem::streamEnded) {
            lose(trouble);
            break;
        }
        giveUp(troubleLine(backend->source, trouble, pictureShown), problemName(trouble.problem));
        break;
    case CaptureEvent::none:
        break;
    }
}

bool CaptureFront::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    // This pass's changes together: what went first, then what came, its own
    // camera ahead of the others.
    std::vector<std::pair<CameraChange, WatchedCamera>> news;
    const bool waiting = !backend && replaceable();
    for (WatchedCamera camera; watcher && !stopped;) {
        const CameraChange change = watcher->poll(&camera, waiting);
        if (change == CameraChange::none)
            break;
        news.emplace_back(change, camera);
    }
    for (int rank = 0; rank < 3; ++rank)
        for (const auto& change : news) {
            const int its = change.first == CameraChange::gone ? 0 : change.second.id == lostId ? 1 : 2;
            if (its == rank)
                follow(change.first, change.second);
        }
    while (backend) {
        CaptureTrouble trouble;
        const CaptureEvent event = backend->poll(&trouble);
        if (event == CaptureEvent::none)
            break;
        handle(event, trouble);
    }
    if (backend) {
        if (backend->copyNewestFrame(buffer, bytes)) {
            pictureShown = backendShown = true;
            pattern.reset();  // a camera taken later replaces the test pattern with its first picture
            return true;
        }
        if (open && !silenceSaid && clock() - openedAt >= silenceBeforeNotice && !backendShown) {
            // Some sources wait without failing (a network source with no sender,
            // a file Windows opens and never plays): say so once, and keep waiting.
            captureMessage(silenceLine(backend->source), "silent");
            silenceSaid = true;
        }
    }
    if (pattern)
        return pattern->copyNewestFrame(buffer, bytes);
    return false;  // the last frame stays
}

void CaptureFront::stop()
{
    stopped = true;  // nothing is taken on the way out
    letGoOfBackend();
}

FrameSource* buildCaptureGraph(int width, int height)
{
    CaptureSource source;
    CaptureTrouble failure;
    std::unique_ptr<CameraWatcher> watcher = watchCameras();
    std::unique_ptr<CaptureBackend> backend = openCaptureBackend(width, height, &source, &failure);
    return new CaptureFront(std::move(backend), source, failure, width, height, CaptureFront::steadySeconds,
                            std::move(watcher));
}
