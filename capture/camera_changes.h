#pragma once

#include <utility>
#include <vector>

#include "camera_watcher.h"

// What a watcher that lists cameras reports: the changes from one listing to
// the next, queued and handed out one at a time, the same on every platform.
class CameraChanges {
public:
    // The listing the watcher starts from: nothing to report.
    void start(const std::vector<WatchedCamera>& now) { known = now; }

    // A new listing: the cameras gone since the last one, then the new ones;
    // with offerAgain every camera listed, new or not (a page hears only
    // that the list changed, and a camera whose stream ended may be listed
    // still).
    void listed(const std::vector<WatchedCamera>& now, bool offerAgain = false);

    bool pending() const { return !queue.empty(); }

    // The oldest change not yet handed out; none when there is none.
    CameraChange next(WatchedCamera* camera);

private:
    std::vector<WatchedCamera> known;
    std::vector<std::pair<CameraChange, WatchedCamera>> queue;
};
