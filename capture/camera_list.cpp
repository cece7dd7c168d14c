/*
 * Chooses which listed cameras to offer when Linux lists one device both as a V4L2 node and
 * through libcamera, matching the two by the USB vendor:product and interface a node carries,
 * which usbPortFromSysfsPath reads from the node's sysfs path.
 */
#include "camera_list.h"

#include <algorithm>

namespace {

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// libcamera names a USB camera "<controller>-<interface>-<vendor>:<product>".
// The same model on two ports is told apart by the interface; with only one
// node of that model, the model is enough.
bool sameUsbCamera(const ListedCamera& libcamera, const ListedCamera& node, int nodesOfModel)
{
    if (node.usbId.empty() || !endsWith(libcamera.id, "-" + node.usbId))
        return false;
    if (!node.usbPort.empty() && endsWith(libcamera.id, "-" + node.usbPort + "-" + node.usbId))
        return true;
    return nodesOfModel == 1;
}

}  // namespace

std::vector<std::size_t> distinctCameras(const std::vector<ListedCamera>& listed)
{
    using Api = ListedCamera::Api;
    const bool libcameraListsAny = std::any_of(listed.begin(), listed.end(),
                                               [](const ListedCamera& c) { return c.api == Api::libcamera; });
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ListedCamera& camera = listed[i];
        bool duplicate = false;
        if (camera.api == Api::v4l2) {
            // A Bayer-only node is dropped only when libcamera lists some camera, and then every
            // such node is.
            duplicate = camera.sensorOnly && libcameraListsAny;
        } else if (camera.api == Api::libcamera) {
            for (const ListedCamera& node : listed) {
                if (node.api != Api::v4l2)
                    continue;
                // Counted for each node: two nodes of one model each count 2, so such a libcamera
                // camera is a duplicate only by its port.
                const int nodesOfModel = int(std::count_if(listed.begin(), listed.end(), [&](const ListedCamera& c) {
                    return c.api == Api::v4l2 && c.usbId == node.usbId;
                }));
                duplicate = duplicate || sameUsbCamera(camera, node, nodesOfModel);
            }
        }
        if (!duplicate)
            kept.push_back(i);
    }
    return kept;
}

std::string usbPortFromSysfsPath(const std::string& path)
{
    // The folder above "video4linux" is the USB interface, "<bus>-<ports>:<config>.<interface>".
    const std::string marker = "/video4linux/";
    const std::size_t at = path.find(marker);
    if (at == std::string::npos || at == 0)
        return "";
    // For ".../1-1.2/1-1.2:1.0/video4linux/video0" the slash before "1-1.2:1.0" is found, that
    // folder is the interface, and the text after its first dash, "1.2:1.0", is returned; a folder
    // without both a dash and a colon gives empty.
    const std::size_t slash = path.rfind('/', at - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string interface = path.substr(start, at - start);
    const std::size_t dash = interface.find('-');
    if (dash == std::string::npos || interface.find(':') == std::string::npos)
        return "";
    return interface.substr(dash + 1);
}
