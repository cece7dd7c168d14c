// The browser's camera for capture/web/web_capture.cpp: getUserMedia (the
// front camera first) into a <video>; each new frame is cut to the part the
// program names (its centre 4:3 crop) and scaled by createImageBitmap, off
// the page's main thread, and the newest such picture is copied as
// blue-green-red rows, bottom row first, into the program's buffer. (Drawing
// the video element itself into the canvas waits for the GPU process on the
// main thread when the machine is busy: 1.3 ms a frame against 0.3 ms, and
// costs the same frame rate with the ceiling lifted: bench/README.md.)
mergeInto(LibraryManager.library, {
  // The cameras the page may take, listed again whenever the device's list
  // changes (a camera plugged in or out): the program's watcher reads them.
  particlesCameraWatch: function() {
    var list = Module.particlesCameraList = {listing: 0, listed: ''};
    var devices = navigator.mediaDevices;
    if (!devices || !devices.enumerateDevices || !devices.addEventListener) return;
    devices.addEventListener('devicechange', function() {
      devices.enumerateDevices().then(function(all) {
        list.listed = all.filter(function(d) { return d.kind === 'videoinput' && d.deviceId; })
                         .map(function(d) { return d.deviceId + '\t' + d.label; }).join('\n');
        ++list.listing;
      }, function() {});
    });
  },
  particlesCameraListing: function() {
    var list = Module.particlesCameraList;
    return list ? list.listing : 0;
  },
  // "id<TAB>name" a line; the caller frees it.
  particlesCameraListed__deps: ['$particlesCameraString'],
  particlesCameraListed: function() {
    var list = Module.particlesCameraList;
    return particlesCameraString(list ? list.listed : '');
  },

  // Starts the camera deviceId names (empty: the front one), or, when the
  // program takes a camera again, opens it in the page's one camera.
  particlesCameraStart: function(width, height, deviceIdText) {
    var deviceId = deviceIdText ? UTF8ToString(deviceIdText) : '';
    if (Module.particlesCamera) {
      Module.particlesCamera.restart(deviceId);
      return;
    }
    var cam = Module.particlesCamera = {state: 0, stream: null, stopped: false, picture: null, converting: false,
                                        message: '', width: width, height: height, crop: null, video: null,
                                        devices: [], deviceId: '', target: '', away: false, switching: false,
                                        opens: 0};
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    cam.context = canvas.getContext('2d', {willReadFrequently: true});
    // The program words it: only the name of what went wrong goes back.
    var fail = function(name) {
      cam.state = 2;
      cam.message = name;
    };
    var failed = function(error) { fail(String((error && error.name) || error)); };
    // The page's own facts (hidden, shown again), said in the program's words.
    var away = function(hidden) { if (Module._particlesCameraAway) Module._particlesCameraAway(hidden ? 1 : 0); };
    var hidden = function() { return document.visibilityState === 'hidden'; };
    var stopTracks = function(stream) { stream.getTracks().forEach(function(track) { track.stop(); }); };
    cam.restart = function(deviceId) {
      cam.stopped = false;
      cam.state = 0;
      cam.message = '';
      start(deviceId);
    };
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      fail('NoCameraSupport');
      return;
    }
    var video = cam.video = document.createElement('video');
    // Safari plays a camera in full screen unless it plays inline, muted.
    video.muted = true;
    video.playsInline = true;
    video.setAttribute('playsinline', '');
    // Each new frame of the video; where the browser cannot tell (no
    // requestVideoFrameCallback), each animation frame in which its time moved.
    var lastTime = -1;
    var nextFrame = video.requestVideoFrameCallback ? function() { video.requestVideoFrameCallback(onFrame); }
      : function() {
        requestAnimationFrame(function() {
          if (video.readyState < 2 || video.currentTime === lastTime) return nextFrame();
          lastTime = video.currentTime;
          onFrame();
        });
      };
    var onFrame = function() {
      nextFrame();
      if (cam.converting) return;  // one picture on its way at a time
      var crop = cam.crop;
      if (!crop || !crop.width || !crop.height || crop.videoWidth !== video.videoWidth ||
          crop.videoHeight !== video.videoHeight) return;  // the program has not seen this size yet
      cam.converting = true;
      createImageBitmap(video, crop.left, crop.top, crop.width, crop.height,
                        {resizeWidth: width, resizeHeight: height})
        .then(function(picture) {
          if (cam.picture) cam.picture.close();
          cam.picture = picture;
          cam.converting = false;
        }, function() { cam.converting = false; });
    };
    nextFrame();

    // The one way the camera comes on. Every open is numbered and only the
    // newest is wanted, and only while the program runs and the page shows:
    // a stream that arrives for any other (the page hidden since, Escape, a
    // newer switch or open) is stopped at once, so the camera is never on
    // where the page says it is off, nor twice. Resolves to whether this
    // open is the camera now. The front camera when deviceId is empty (a
    // preference: a laptop's only camera faces the user anyway).
    cam.open = function(deviceId) {
      var number = ++cam.opens;
      cam.release();  // one camera at a time: a phone opens no second
      cam.target = deviceId;  // what the page takes when it shows again
      var wanted = {width: width, height: height};
      if (deviceId) wanted.deviceId = {exact: deviceId};
      else wanted.facingMode = 'user';
      var asked;
      try {
        asked = Promise.resolve(navigator.mediaDevices.getUserMedia({video: wanted, audio: false}));
      } catch (error) {  // some browsers throw instead of rejecting
        asked = Promise.reject(error);
      }
      return asked.then(function(stream) {
        if (number !== cam.opens || cam.stopped || hidden()) {
          stopTracks(stream);
          return false;
        }
        cam.stream = stream;
        var track = stream.getVideoTracks()[0];
        var settings = track && track.getSettings ? track.getSettings() : {};
        cam.deviceId = cam.target = settings.deviceId || deviceId || '';
        cam.video.srcObject = stream;
        cam.video.play().catch(function() {});  // interrupted when the program ends first
        return true;
      }, function(error) {
        if (number !== cam.opens) return false;  // a failure nobody waits for any more
        throw error;
      });
    };
    // Lets the camera go, and any open still on its way.
    cam.cancel = function() {
      ++cam.opens;
      cam.release();
    };
    cam.release = function() {
      if (cam.stream) stopTracks(cam.stream);
      if (cam.picture) cam.picture.close();
      cam.picture = null;
    };

    // The cameras there are, once the user has allowed one (browsers name
    // them only then): the one open first, the others after it.
    var listCameras = function() {
      if (!navigator.mediaDevices.enumerateDevices) return;
      navigator.mediaDevices.enumerateDevices().then(function(all) {
        var ids = all.filter(function(d) { return d.kind === 'videoinput' && d.deviceId; })
                     .map(function(d) { return d.deviceId; });
        var first = ids.indexOf(cam.deviceId);
        if (first > 0) ids = ids.slice(first).concat(ids.slice(0, first));
        cam.devices = ids;
        if (Module.onCamerasListed) Module.onCamerasListed(ids.length);
      }, function() {});
    };
    // shown: the page shows again, said once the camera is on.
    var start = function(deviceId, shown) {
      cam.open(deviceId).then(function(opened) {
        if (!opened) return;  // hidden or ended meanwhile: it starts when the page shows
        cam.state = 1;
        if (shown) away(false);
        listCameras();
      }).catch(failed);
    };
    start(deviceId);

    // A hidden page (another tab, the phone locked) lets the camera go, an
    // open on its way included, and takes the same one again when it shows.
    document.addEventListener('visibilitychange', function() {
      if (cam.stopped || cam.state >= 2) return;
      if (hidden()) {
        var already = cam.away;
        cam.away = true;
        cam.switching = false;
        cam.cancel();
        if (!already) away(true);
      } else if (cam.away) {
        if (cam.state === 0) {  // hidden while it started: start again
          cam.away = false;
          start(cam.target, true);
          return;
        }
        cam.open(cam.target).then(function(opened) {
          if (!opened) return;  // hidden again meanwhile
          cam.away = false;
          away(false);
        }, function(error) {
          cam.away = false;
          failed(error);
        });
      }
    });

    // The next of the device's cameras, the grid running on meanwhile; back
    // to the one before if the next cannot be opened.
    cam.switchCamera = function() {
      if (cam.stopped || cam.state !== 1 || cam.away || cam.switching || cam.devices.length < 2) return;
      var before = cam.deviceId;
      var next = cam.devices[(cam.devices.indexOf(before) + 1) % cam.devices.length];
      cam.switching = true;
      cam.open(next).catch(function() { return cam.open(before); }).then(function() {
        cam.switching = false;
      }, function(error) {
        cam.switching = false;
        failed(error);
      });
    };
  },

  // Lets the camera go (its light goes off); says whether one was on.
  particlesCameraStop: function() {
    var cam = Module.particlesCamera;
    if (!cam || cam.stopped) return 0;
    var on = cam.stream && cam.stream.getTracks().some(function(track) { return track.readyState === 'live'; });
    cam.stopped = true;
    if (cam.cancel) cam.cancel();
    if (cam.video) cam.video.pause();
    return on ? 1 : 0;
  },

  // 0 asking, 1 streaming, 2 failed to start, 3 its stream ended: a track
  // ends when the camera is unplugged, the permission is taken back or
  // anything stops it, and only some of these fire its "ended" event.
  particlesCameraState: function() {
    var cam = Module.particlesCamera;
    if (!cam) return 2;
    if (cam.away || cam.switching) return cam.state;  // let go on purpose, for a while
    if (cam.state === 1 && cam.stream && cam.stream.getVideoTracks().some(function(t) { return t.readyState === 'ended'; }))
      cam.state = 3;
    return cam.state;
  },

  // The video's size, for the program to work out its crop (0 until known).
  particlesCameraVideoWidth: function() {
    var cam = Module.particlesCamera;
    return cam && cam.video ? cam.video.videoWidth : 0;
  },
  particlesCameraVideoHeight: function() {
    var cam = Module.particlesCamera;
    return cam && cam.video ? cam.video.videoHeight : 0;
  },
  particlesCameraSetCrop: function(videoWidth, videoHeight, left, top, width, height) {
    Module.particlesCamera.crop = {videoWidth: videoWidth, videoHeight: videoHeight, left: left, top: top,
                                   width: width, height: height};
  },

  particlesCameraCopy: function(buffer, bytes) {
    var cam = Module.particlesCamera;
    var w = cam.width, h = cam.height;
    if (!cam.picture || bytes < w * h * 3) return 0;
    cam.context.drawImage(cam.picture, 0, 0);
    cam.picture.close();
    cam.picture = null;
    var rgba = cam.context.getImageData(0, 0, w, h).data;
    for (var row = 0; row < h; ++row) {
      var from = (h - 1 - row) * w * 4, to = buffer + row * w * 3;
      for (var x = 0; x < w; ++x) {
        HEAPU8[to + x * 3] = rgba[from + x * 4 + 2];
        HEAPU8[to + x * 3 + 1] = rgba[from + x * 4 + 1];
        HEAPU8[to + x * 3 + 2] = rgba[from + x * 4];
      }
    }
    return 1;
  },

  // A string the caller frees.
  $particlesCameraString__deps: ['malloc'],
  $particlesCameraString: function(text) {
    var size = lengthBytesUTF8(text) + 1;
    var copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
  },

  // The name of what kept the camera from starting: a DOMException's name
  // (NotAllowedError, NotFoundError, ...), or NoCameraSupport.
  particlesCameraMessage__deps: ['$particlesCameraString'],
  particlesCameraMessage: function() {
    var cam = Module.particlesCamera;
    return particlesCameraString(cam ? cam.message : 'NoCameraSupport');
  },

  // The camera's id, as the device's list names it.
  particlesCameraDeviceId__deps: ['$particlesCameraString'],
  particlesCameraDeviceId: function() {
    var cam = Module.particlesCamera;
    return particlesCameraString(cam ? cam.deviceId : '');
  },

  // The camera's name as the browser gives it; empty when it gives none.
  particlesCameraLabel__deps: ['$particlesCameraString'],
  particlesCameraLabel: function() {
    var cam = Module.particlesCamera, track = cam && cam.stream && cam.stream.getVideoTracks()[0];
    return particlesCameraString(track && track.label ? track.label : '');
  },
});
