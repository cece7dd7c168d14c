// The picture's mouse and touch input and the buttons beside it, for the
// program's input seam (app/web/page_input.cpp). Every movement is counted in
// CSS pixels, so a gesture turns the grid as far at any pixel density and in
// the narrow layout. One finger spins as the left button does; two fingers
// zoom as the right button does, the change of their distance counting as a
// vertical drag (apart: nearer, as dragging down is).
(function() {
  'use strict';
  var canvas = document.getElementById('canvas');
  var LEFT = 1, RIGHT = 3;
  var MASK = {1: 1, 3: 4};  // SDL_BUTTON(button)

  function running() {
    return Module.calledRun && !document.body.dataset.ended;
  }
  // Escape ends the program, which unwinds the stack through this call.
  function call(name) {
    if (!running()) return;
    try {
      Module[name].apply(null, Array.prototype.slice.call(arguments, 1));
    } catch (e) {
      if (e !== 'unwind') throw e;
    }
  }

  // SDL's own mouse and touch handlers count in drawing-buffer pixels and
  // see one finger only: they never see the picture's events.
  ['mousedown', 'mouseup', 'mousemove', 'mouseout', 'touchstart', 'touchmove', 'touchend', 'touchcancel']
    .forEach(function(type) {
      window.addEventListener(type, function(event) {
        if (event.target === canvas) event.stopImmediatePropagation();
      }, true);
    });

  // Movement keeps its fractions until they make a whole pixel.
  var spare = {x: 0, y: 0};
  function move(dx, dy, buttons) {
    spare.x += dx;
    spare.y += dy;
    var x = Math.trunc(spare.x), y = Math.trunc(spare.y);
    spare.x -= x;
    spare.y -= y;
    if (x || y) call('_particlesMouseMotion', x, y, buttons);
  }
  var held = {};  // SDL button -> true
  function button(which, down) {
    if (!!held[which] === down) return;
    held[which] = down;
    if (!down && !held[LEFT] && !held[RIGHT]) spare.x = spare.y = 0;
    call('_particlesMouseButton', which, down ? 1 : 0);
  }
  function heldMask() {
    return (held[LEFT] ? MASK[LEFT] : 0) | (held[RIGHT] ? MASK[RIGHT] : 0);
  }

  // The mouse: its buttons as a whole on every event (a second button
  // pressed during a drag comes as a move).
  var mouse = null;
  function fromMouse(event) {
    button(LEFT, (event.buttons & 1) !== 0);
    button(RIGHT, (event.buttons & 2) !== 0);
    if (mouse && heldMask()) move(event.clientX - mouse.x, event.clientY - mouse.y, heldMask());
    mouse = {x: event.clientX, y: event.clientY};
  }

  // Fingers: the first two on the picture count, in the order they came.
  var fingers = [];
  function finger(id) {
    for (var i = 0; i < fingers.length; ++i) if (fingers[i].id === id) return fingers[i];
    return null;
  }
  function spread() {
    return Math.hypot(fingers[0].x - fingers[1].x, fingers[0].y - fingers[1].y);
  }
  var lastSpread = 0;
  // One finger is the left button, two the right: a change of count starts
  // the other gesture from where the fingers are, so nothing jumps.
  function fingersChanged() {
    button(LEFT, fingers.length === 1);
    button(RIGHT, fingers.length >= 2);
    if (fingers.length >= 2) lastSpread = spread();
  }

  canvas.addEventListener('pointerdown', function(event) {
    event.preventDefault();
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    if (event.pointerType === 'mouse') {
      fromMouse(event);
      return;
    }
    if (fingers.length >= 2) return;
    fingers.push({id: event.pointerId, x: event.clientX, y: event.clientY});
    fingersChanged();
  });
  canvas.addEventListener('pointermove', function(event) {
    if (event.pointerType === 'mouse') {
      fromMouse(event);
      return;
    }
    var f = finger(event.pointerId);
    if (!f) return;
    var dx = event.clientX - f.x, dy = event.clientY - f.y;
    f.x = event.clientX;
    f.y = event.clientY;
    if (fingers.length === 1) {
      move(dx, dy, MASK[LEFT]);
    } else {
      var now = spread();
      move(0, now - lastSpread, MASK[RIGHT]);
      lastSpread = now;
    }
  });
  function fingerUp(event) {
    if (event.pointerType === 'mouse') {
      fromMouse(event);
      return;
    }
    var f = finger(event.pointerId);
    if (!f) return;
    fingers.splice(fingers.indexOf(f), 1);
    fingersChanged();
  }
  canvas.addEventListener('pointerup', fingerUp);
  canvas.addEventListener('pointercancel', fingerUp);

  // The buttons: each does what its key does, and shows the program's state.
  var SDLK_RETURN = 13, SDLK_ESCAPE = 27, SDLK_SPACE = 32;
  var colours = document.getElementById('colours');
  var twinkle = document.getElementById('twinkle');
  var camera = document.getElementById('camera');
  var switcher = document.getElementById('switch-camera');
  colours.addEventListener('click', function() { call('_particlesPressKey', SDLK_SPACE); showModes(); });
  twinkle.addEventListener('click', function() { call('_particlesPressKey', SDLK_RETURN); showModes(); });
  camera.addEventListener('click', function() {
    if (running()) call('_particlesPressKey', SDLK_ESCAPE);
    else location.reload();
  });
  switcher.addEventListener('click', function() {
    if (running() && Module.particlesCamera && Module.particlesCamera.switchCamera) Module.particlesCamera.switchCamera();
  });

  // The buttons show the program's state when it changes: at once after a
  // button, after the next pass for a key the picture took (the pass that
  // handles it runs first in the next frame), when the device's cameras are
  // known, and when the program ends, after which the camera button starts
  // it again.
  function showModes() {
    if (document.body.dataset.ended) {
      camera.textContent = 'Take the camera again';
      colours.disabled = twinkle.disabled = switcher.disabled = true;
      return;
    }
    if (!Module.calledRun) return;
    var modes = Module._particlesModes();
    twinkle.setAttribute('aria-pressed', String((modes & 1) !== 0));
    colours.setAttribute('aria-pressed', String((modes & 2) !== 0));
    var cam = Module.particlesCamera;
    switcher.hidden = !(cam && cam.devices.length >= 2);
  }
  canvas.addEventListener('keydown', function() { requestAnimationFrame(showModes); });
  Module.onCamerasListed = showModes;
  new MutationObserver(showModes).observe(document.body, {attributes: true, attributeFilter: ['data-ended']});
})();
