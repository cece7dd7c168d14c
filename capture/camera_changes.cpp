/*
 * Turns each new camera listing into queued gone and arrived changes against the listing kept from
 * start or the last listed call; next hands them out oldest first.
 */
#include "camera_changes.h"

static bool listedIn(const std::vector<WatchedCamera>& cameras, const WatchedCamera& camera)
{
    for (const WatchedCamera& c : cameras)
        if (c.id == camera.id)
            return true;
    return false;
}

void CameraChanges::listed(const std::vector<WatchedCamera>& now, bool offerAgain)
{
    for (const WatchedCamera& camera : known)
        if (!listedIn(now, camera))
            queue.emplace_back(CameraChange::gone, camera);
    for (const WatchedCamera& camera : now)
        if (offerAgain || !listedIn(known, camera))
            queue.emplace_back(CameraChange::arrived, camera);
    known = now;
}

CameraChange CameraChanges::next(WatchedCamera* camera)
{
    if (queue.empty())
        return CameraChange::none;
    const CameraChange change = queue.front().first;
    *camera = queue.front().second;
    queue.erase(queue.begin());
    return change;
}
