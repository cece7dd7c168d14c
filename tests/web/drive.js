// Drives the page in headless Chromium through the devtools protocol
// (playwright-core), in real time, and checks what a user would see.
//   node drive.js URL camera|refused WORKDIR
// camera: Chromium's fake camera plays a picture this script writes (a white
// top-right quarter on black); refused: the camera permission is denied.
// Prints "ok: ..." lines, "FAIL: ..." lines, and "rate: N" (passes a second);
// exits with the number of failures.
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

const [url, mode, work] = process.argv.slice(2);
let failures = 0;
const fail = (what) => { console.log('FAIL: ' + what); failures++; };
const ok = (what) => console.log('ok: ' + what);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A 160x120 I420 picture: the top-right quarter white, the rest black.
function writeY4m(file) {
  const w = 160, h = 120;
  const y = Buffer.alloc(w * h, 16), u = Buffer.alloc(w * h / 4, 128), v = Buffer.alloc(w * h / 4, 128);
  for (let row = 0; row < h / 2; ++row)
    for (let x = w / 2; x < w; ++x) y[row * w + x] = 235;
  const frame = Buffer.concat([Buffer.from('FRAME\n'), y, u, v]);
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`YUV4MPEG2 W${w} H${h} F30:1 Ip A1:1 C420jpeg\n`), frame]));
}

// What the canvas shows: lit pixels per quarter and colour sums.
async function look(page) {
  const box = await page.locator('#canvas').boundingBox();
  const png = PNG.sync.read(await page.screenshot({ clip: box }));
  const s = { lit: 0, tl: 0, tr: 0, bl: 0, br: 0, red: 0, green: 0, blue: 0, raw: png.data };
  for (let y = 0; y < png.height; ++y)
    for (let x = 0; x < png.width; ++x) {
      const i = (y * png.width + x) * 4;
      const r = png.data[i], g = png.data[i + 1], b = png.data[i + 2];
      s.red += r; s.green += g; s.blue += b;
      if (r + g + b > 60) {
        ++s.lit;
        s[(y < png.height / 2 ? 't' : 'b') + (x < png.width / 2 ? 'l' : 'r')]++;
      }
    }
  return s;
}

// Pixels that differ between two looks ms apart.
async function change(page, ms) {
  const a = (await look(page)).raw;
  await sleep(ms);
  const b = (await look(page)).raw;
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
  return n;
}

async function until(seconds, check) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (await check()) return true;
    if (Date.now() > end) return false;
    await sleep(200);
  }
}

(async () => {
  const y4m = path.join(work, 'picture.y4m');
  writeY4m(y4m);
  const args = [
    '--no-sandbox', '--disable-gpu', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--use-fake-device-for-media-stream', '--use-file-for-fake-video-capture=' + y4m,
  ];
  if (mode === 'camera') args.push('--use-fake-ui-for-media-stream');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  const page = await browser.newPage({ viewport: { width: 700, height: 620 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push('exception: ' + error.message));
  page.on('console', (message) => {
    if (/failed loading texture!/.test(message.text())) problems.push('the sprite did not load');
    // The GL emulation logs the calls it ignores (glShadeModel, glHint): harmless.
    if (message.type() === 'error' && !/glShadeModel|glHint|GL_PERSPECTIVE|GL_POINT_SMOOTH/.test(message.text()))
      problems.push('console error: ' + message.text());
  });
  await page.goto(url);
  await page.locator('#canvas').click({ position: { x: 5, y: 5 } });  // the page takes the keys

  const grid = async () => (await look(page)).lit > 15000;
  if (!(await until(20, grid))) fail('the grid does not show');

  // The passes a second the page reaches (one a browser frame at most).
  const rate = await page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    const start = performance.now();
    const count = () => (performance.now() - start < 3000 ? (++frames, requestAnimationFrame(count)) : resolve(frames / 3));
    requestAnimationFrame(count);
  }));
  console.log('rate: ' + rate.toFixed(1));

  if (mode === 'camera') {
    await page.keyboard.press('Enter');  // still sprites make the measure steady
    let s;
    const upright = async () => { s = await look(page); return s.lit > 15000 && s.tr > s.tl * 1.3 && s.tr > s.br * 1.3; };
    if (await until(20, upright)) ok(`the picture's bright top-right quarter raises the grid's top right (${s.tr} vs ${s.tl} lit)`);
    else fail(`picture not upright or mirrored: tl ${s.tl} tr ${s.tr} bl ${s.bl} br ${s.br}`);

    const still = await change(page, 400);
    if (still === 0) ok('Return stops the twinkling');
    else fail(`Return did not stop the twinkling (${still} pixels changed)`);

    await page.keyboard.press('Space');
    const cameraColours = async () => { s = await look(page); return s.tl < 200 && s.tr > 2000 && Math.abs(s.red - s.blue) < s.red * 0.25; };
    if (await until(10, cameraColours)) ok(`Space shows the picture's colours: black cells vanish, white stays white (tl ${s.tl}, tr ${s.tr})`);
    else fail(`Space: tl ${s.tl} tr ${s.tr}, red ${s.red} green ${s.green} blue ${s.blue}`);
    await page.keyboard.press('Space');

    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.move(box.x + 320, box.y + 240);
    await page.mouse.down();
    for (let i = 0; i < 10; ++i) await page.mouse.move(box.x + 320, box.y + 240 + 8 * (i + 1));
    await page.mouse.up();
    const turning = await change(page, 150);
    if (turning > 0) ok(`a left drag turns the grid (${turning} pixels changed)`);
    else fail('a left drag does not turn the grid');
  } else {
    const said = async () => /refused; showing a test pattern instead/.test(await page.locator('#message').textContent());
    if (await until(10, said)) ok('the page says: ' + (await page.locator('#message').textContent()));
    else fail('no message in the page: ' + (await page.locator('#message').textContent()));
    await page.keyboard.press('Enter');
    await sleep(300);
    const moving = await change(page, 400);
    if (moving > 0) ok(`the test pattern moves the sprites (${moving} pixels changed)`);
    else fail('the test pattern does not move the sprites');
  }

  await page.keyboard.press('Escape');
  const ended = async () => (await page.evaluate(() => document.body.dataset.ended)) === '0';
  if (await until(5, ended)) {
    const still = await change(page, 300);
    const text = await page.locator('#message').textContent();
    if (still === 0 && /has ended/.test(text)) ok('Escape stops the loop and the page says: ' + text);
    else fail(`after Escape: ${still} pixels changed, message '${text}'`);
  } else {
    fail('Escape did not end the program');
  }

  if (problems.length) fail('the page logged: ' + problems.join(' | '));
  else ok('no JavaScript exception and no GL error in the console');
  await browser.close();
  process.exit(failures);
})().catch((error) => { console.log('FAIL: ' + error.stack); process.exit(1); });
