#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A camera as a system's device lister names it, before anything opens it.
// Linux lists one camera in two ways when libcamera is installed: through
// its V4L2 node and through libcamera, which drives the same hardware.
struct ListedCamera {
    enum class Api { v4l2, libcamera, other };
    Api api = Api::other;
    std::string id;        // libcamera's camera id
    std::string usbId;     // a USB camera's V4L2 node: "046d:0825" (vendor:product)
    std::string usbPort;   // and its interface without the bus: "1.2:1.0"
    bool sensorOnly = false;  // a V4L2 node that gives only raw Bayer frames
};

// The cameras to offer, as indices into listed in its order, each camera
// once. A libcamera camera that is a USB camera also listed through V4L2
// gives way to that node (v4l2src streams it, MJPEG included); a V4L2 node
// that gives only a sensor's Bayer frames gives way to libcamera's cameras,
// which turn such frames into pictures, where libcamera lists any.
std::vector<std::size_t> distinctCameras(const std::vector<ListedCamera>& listed);

// A V4L2 node's USB interface, "1.2:1.0", from its sysfs path
// (".../usb1/1-1.2/1-1.2:1.0/video4linux/video0"); empty when the path shows
// no USB interface.
std::string usbPortFromSysfsPath(const std::string& path);
