# Sourced by what runs the programs on the virtual USB webcam
# (tests/linux/virtual_camera), after e2e_lib.sh (WORK and BUILD set):
# GStreamer's registry and plug-ins as the webcam's fixture needs them.
unset FAKE_CAMERAS GST_PLUGIN_PATH PARTICLES_VIDEO_SOURCE
# v4l2's plug-in probes /dev/video* when the registry is built: keep it private.
export GST_REGISTRY_1_0="$WORK/registry.bin"
# libcamera's plug-in, where installed, links LTTng, whose start-up threads
# deadlock with umockdev's preload while the plug-in loads; the V4L2 path under
# test does without it, so the system's plug-ins are seen through a folder
# without that one.
mkdir -p "$WORK/plugins"
for plugin in "$(pkg-config --variable=pluginsdir gstreamer-1.0)"/*; do
    [ "$(basename "$plugin")" = libgstlibcamera.so ] || ln -s "$plugin" "$WORK/plugins/"
done
export GST_PLUGIN_SYSTEM_PATH_1_0="$WORK/plugins"
export VIRTUAL_CAMERA_PRELOAD="$BUILD/tests/libvirtual_camera_dup.so"
