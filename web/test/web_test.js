// The browser build's checks in headless Chromium (Debian's chromium driven by playwright-core).
//   node web/test/web_test.js --web build/web --native build/release/orebase [--seeds 1-5] [--only NAME]
//        [--shots DIR]
// Each check prints one line; the last line is "N passed, N failed". Exit 0 only when all passed.
// The game in the page is played through the page's own input (playwright's mouse and
// keyboard); where to press is asked of the game, through driver commands it runs at set
// frames (`orebase play --drive FILE`) and prints. Screenshots of the canvas go to --shots.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const webDir = path.resolve(option('--web', 'build/web'));
const native = path.resolve(option('--native', 'build/release/orebase'));
const [firstSeed, lastSeed] = option('--seeds', '1-5').split('-').map(Number);
const only = option('--only', '');
const shots = path.resolve(option('--shots', 'build/web-test'));
const { chromium } = require(option('--playwright', path.resolve('build/web-node/node_modules/playwright-core')));

function which(program) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, program);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(program + ' is not on PATH');
}

// A server on a free port; resolves to it and its address.
function serve(isolated) {
  const args = [path.join(__dirname, '..', 'serve.py'), '--dir', webDir, '--port', '0'];
  if (isolated) args.push('--isolated');
  const server = spawn('python3', args, { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (line) => {
      const address = /(http:\/\/127\.0\.0\.1:\d+)/.exec(String(line));
      if (address) resolve({ server, address: address[1] });
      else reject(new Error('the server said: ' + line));
    });
    server.once('exit', (code) => reject(new Error('server exited with ' + code)));
  });
}

const results = [];
async function check(name, body) {
  if (only && !name.includes(only)) return;
  const started = Date.now();
  try {
    await body();
    results.push(true);
    console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push(false);
    console.log(`FAIL ${name}: ${e && e.stack ? e.stack : e}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// A page with its uncaught errors collected.
async function open(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
  await page.goto(url);
  return { page, errors };
}

function nativeReport(level, seed) {
  const file = path.join(os.tmpdir(), `orebase-web-native-${process.pid}-${level}-${seed}.json`);
  execFileSync(native, ['sim', '--level', String(level), '--seed', String(seed), '--report', file], { stdio: 'ignore' });
  const text = fs.readFileSync(file, 'utf8');
  fs.unlinkSync(file);
  return text;
}

async function pageReport(context, base, level, seed) {
  const { page, errors } = await open(context, base + '/sim.html');
  const result = await page.evaluate(
    ([lvl, s]) => window.runCommand(['sim', '--level', String(lvl), '--seed', String(s), '--report', '/tmp/r.json'], ['/tmp/r.json']),
    [level, seed]);
  await page.close();
  expect(errors.length === 0, 'uncaught errors: ' + errors.join('; '));
  return result;
}

// ---- The pixels of a screenshot (PNG as playwright writes it: 8-bit RGB or RGBA, not interlaced).
function decodePng(buffer) {
  const zlib = require('zlib');
  expect(buffer.readUInt32BE(0) === 0x89504e47, 'not a PNG');
  let at = 8, width = 0, height = 0, type = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const kind = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      expect(body[8] === 8 && (body[9] === 2 || body[9] === 6) && body[12] === 0, 'unexpected PNG format');
      type = body[9];
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const channels = type === 6 ? 4 : 3, stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// How many colours a picture has, and the share of the commonest.
function colours(png) {
  const counts = new Map();
  for (let i = 0; i < png.pixels.length; i += png.channels) {
    const key = (png.pixels[i] << 16) | (png.pixels[i + 1] << 8) | png.pixels[i + 2];
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  const commonest = Math.max(...counts.values());
  return { distinct: counts.size, commonest: commonest / (png.width * png.height) };
}

async function canvasShot(page, name) {
  const png = await page.locator('#canvas').screenshot();
  fs.mkdirSync(shots, { recursive: true });
  fs.writeFileSync(path.join(shots, name + '.png'), png);
  return decodePng(png);
}

async function until(what, seconds, probe) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const got = await probe();
    if (got) return got;
    if (Date.now() > end) throw new Error('waited ' + seconds + ' s for ' + what);
    await new Promise((r) => setTimeout(r, 250));
  }
}

// ---- Asking the game in the page. Driver commands run at every PROBE_EVERY-th frame and print
// their answers one line each; the latest answer of each kind says where things are.
const PROBE_EVERY = 10, PROBE_FRAMES = 20000;
function probeScript(commands) {
  const lines = [];
  for (let frame = 1; frame <= PROBE_FRAMES; frame += PROBE_EVERY)
    for (const command of commands) lines.push(JSON.stringify({ op: 'at_frame', frame, command }));
  return lines.join('\n') + '\n';
}

// The latest driver answer among the game's printed lines for which `wanted(answer)` holds.
async function latest(page, wanted) {
  const lines = await page.evaluate(() => (window.orebaseLog || []).filter((l) => l[0] === '{' && l.indexOf('"ok":true') >= 0));
  for (let i = lines.length - 1; i >= 0; --i) {
    let answer = null;
    try {
      answer = JSON.parse(lines[i]);
    } catch (e) {
      continue;  // not a driver answer
    }
    if (wanted(answer)) return answer;
  }
  return null;
}
const isValue = (id) => (a) => a.value && typeof a.value === 'object' && a.value.id === id;

// A point of the UI canvas (1280 x 720, stretched to the window) in the page's pixels.
async function uiPoint(page, rect) {
  const size = await page.evaluate(() => [document.getElementById('canvas').clientWidth, document.getElementById('canvas').clientHeight]);
  return { x: (rect[0] + rect[2] / 2) * size[0] / 1280, y: (rect[1] + rect[3] / 2) * size[1] / 720 };
}

// A screen point the main camera reports (drawing-buffer pixels) in the page's pixels.
async function viewPoint(page, view) {
  const c = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return [canvas.clientWidth / canvas.width, canvas.clientHeight / canvas.height];
  });
  return { x: view.screen[0] * c[0], y: view.screen[1] * c[1] };
}

function nativeDrive(lines) {
  const out = execFileSync(native, ['drive'], { input: lines.map((l) => JSON.stringify(l)).join('\n') + '\n' });
  return String(out).trim().split('\n').map((l) => JSON.parse(l));
}

(async () => {
  const sandbox = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({
    executablePath: which('chromium'),
    args: [...sandbox, '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  const servers = [await serve(true), await serve(false)];
  const isolated = servers[0].address, plain = servers[1].address;
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    await check('the save and the settings survive a reload (the headless game in the page)', async () => {
      // The sign-in stores the nickname; the options panel writes the settings file. Nothing in
      // the page copies them: the game asks for it after each write.
      const drive = [
        { op: 'load', scene: 'Sign_In' },
        { op: 'type', object: 'nickname_input', text: 'Ore_Tester' },
        { op: 'press', object: 'play' },
        { op: 'advance', seconds: 1.5 },
        { op: 'scene' },
        { op: 'call', object: 'player_options', component: 'PlayerOptions', operation: 'Change_Captions' },
        { op: 'store_set', key: 'D_Gold_S0', value: 1234 },
      ].map((l) => JSON.stringify(l)).join('\n') + '\n';
      const settings = '/home/web_user/.local/share/orebase/settings.json';
      for (const [name, base, expected] of [['isolated', isolated, 'mt'], ['not isolated', plain, 'st']]) {
        const fresh = await browser.newContext();  // an empty IndexedDB
        try {
          const { page, errors } = await open(fresh, base + '/sim.html');
          const first = await page.evaluate((text) => window.runCommand(['drive'], [], text), drive);
          expect(first.variant === expected, name + ': ran the ' + first.variant + ' build');
          expect(first.code === 0, name + ': drive exited with ' + first.code + ':\n' + first.printed);
          expect(first.dataDir.persistent && !first.dataDir.error, name + ': the data directory is not kept: ' + JSON.stringify(first.dataDir));
          const answers = first.printed.split('\n').filter((l) => l[0] === '{').map((l) => JSON.parse(l));
          expect(answers.length === 7 && answers.every((a) => a.ok), name + ': a driver command failed:\n' + first.printed);
          expect(answers[4].scene === 'Level_1', name + ': Play did not load Level_1: ' + JSON.stringify(answers[4]));
          // Leaving the page copies what is there too (a file the game has not reported).
          await page.evaluate(async () => {
            const module = await OrebaseCli({ locateFile: (file) => variant + '/' + file, print: () => {}, printErr: () => {} });
            module.FS.writeFile(module.orebaseDataDir.path + '/left.txt', 'kept on pagehide');
            dispatchEvent(new Event('pagehide'));
            await module.orebaseDataDir.idle();
          });
          await page.reload();
          const left = '/home/web_user/.local/share/orebase/left.txt';
          const second = await page.evaluate((files) => window.runCommand(['store', 'dump'], files), [settings, left]);
          expect(second.files[left] === 'kept on pagehide', name + ': a file written before the page was left is not kept');
          expect(second.code === 0, name + ': store dump exited with ' + second.code + ':\n' + second.printed);
          const kept = Object.fromEntries(second.printed.split('\n').filter((l) => l[0] === '{').map((l) => JSON.parse(l)).map((e) => [e.key, e.value]));
          expect(kept.UserName === 'Ore_Tester', name + ': the nickname did not survive the reload: ' + second.printed);
          expect(kept.D_Gold_S0 === 1234, name + ': a stored value did not survive the reload: ' + second.printed);
          const file = second.files[settings];
          expect(file && JSON.parse(file).captions === false, name + ': the settings file did not survive the reload: ' + file);
          // Nothing left beside the save: no journal, no log, no half-written settings file.
          const files = second.dataDir.files;
          expect(files.includes('save.db') && files.includes('settings.json') && !files.some((f) => /-journal$|-wal$|-shm$|\.new$/.test(f)),
                 name + ': the data directory holds ' + files.join(' '));
          expect(errors.length === 0, name + ': uncaught errors: ' + errors.join('; '));
        } finally {
          await fresh.close();
        }
      }
    });

    // ---- The game in the window (index.html). ----
    // `make web` builds it in both variants: a missing one fails here, it is never skipped.
    const windowCheck = (name, body) => check(name, async () => {
      const missing = ['mt', 'st'].filter((v) => !fs.existsSync(path.join(webDir, v, 'orebase.js')));
      expect(missing.length === 0, 'the window game is not built in ' + missing.map((v) => webDir + '/' + v).join(' and '));
      await body();
    });

    await windowCheck('the page shows the sign-in scene with no uncaught error, isolated and not', async () => {
      // The second at another size and twice the pixel ratio, as on a phone.
      for (const [name, base, expected, ratio] of [['isolated', isolated, 'mt', 1], ['not isolated', plain, 'st', 2]]) {
        const fresh = await browser.newContext({ viewport: { width: 1280 / ratio + 100, height: 720 / ratio + 60 }, deviceScaleFactor: ratio });
        try {
          const { page, errors } = await open(fresh, base + '/index.html');
          expect(await page.evaluate(() => self.crossOriginIsolated) === (expected === 'mt'), name + ': isolation is not as served');
          // Drawn: the canvas is no longer one flat colour (the panel, its texts, the button).
          let look = null;
          await until(name + ': the sign-in scene to draw', 90, async () => {
            expect(errors.length === 0, name + ': uncaught errors: ' + errors.join('; '));
            expect(!(await page.isVisible('#message')), name + ': the page says: ' + await page.textContent('#message'));
            look = colours(await canvasShot(page, 'sign_in_' + expected));
            return look.distinct > 50 && look.commonest < 0.9;
          });
          const script = await page.evaluate(() => [...document.scripts].map((s) => s.src).find((s) => /orebase\.js$/.test(s)));
          expect(script && script.endsWith('/' + expected + '/orebase.js'), name + ': the page loaded ' + script);
          // The canvas fills the page and draws at the device's pixel ratio.
          const size = await page.evaluate(() => {
            const c = document.getElementById('canvas');
            return { width: c.width, height: c.height, css: [c.clientWidth, c.clientHeight], page: [innerWidth, innerHeight] };
          });
          expect(size.css[0] === size.page[0] && size.css[1] === size.page[1], name + ': the canvas does not fill the page: ' + JSON.stringify(size));
          expect(Math.abs(size.width - size.css[0] * ratio) <= 1 && Math.abs(size.height - size.css[1] * ratio) <= 1,
                 name + ': the canvas does not draw at the pixel ratio ' + ratio + ': ' + JSON.stringify(size));
          await page.waitForTimeout(1000);
          expect(errors.length === 0, name + ': uncaught errors: ' + errors.join('; '));
          console.log(`     ${name}: ${expected} build, ${size.width} x ${size.height} pixels, ${look.distinct} colours, the commonest on ${(100 * look.commonest).toFixed(0)} % of the canvas`);
        } finally {
          await fresh.close();
        }
      }
    });

    await windowCheck('a game that cannot load says so on the page instead of leaving it blank', async () => {
      const fresh = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      try {
        const page = await fresh.newPage();
        await page.route('**/orebase.wasm', (route) => route.abort());
        await page.goto(isolated + '/index.html');
        await page.waitForSelector('#message', { state: 'visible', timeout: 30000 });
        const text = await page.textContent('#message');
        expect(/Orebase (stopped|could not start)/.test(text), 'the page says: ' + text);
      } finally {
        await fresh.close();
      }
    });

    await windowCheck('a typed nickname and Play load Level_1, a tap walks the astronaut, the nickname survives a reload, isolated and not', async () => {
      // Where a tap on the middle of the screen would land, asked at a grid of points; the
      // ground a few metres from the astronaut is then tapped.
      const grid = [];
      for (const x of [400, 520, 640, 760, 880])
        for (const y of [220, 320, 420, 520]) grid.push([x, y]);
      const probes = probeScript([
        { op: 'scene' },
        { op: 'get', object: 'nickname_input', component: 'InputField' },
        { op: 'get', object: 'play', component: 'Button' },
        { op: 'get', object: 'tutorial_page_0_next', component: 'Button' },
        ...[0, 1, 2, 3].map((n) => ({ op: 'get', object: 'tutorial_page_' + n })),
        { op: 'position', object: 'Spaceman' },
        ...grid.map((screen) => ({ op: 'view', screen })),
      ]);
      // Both builds: a page served without the isolation headers plays the build without threads.
      for (const [name, base, expected] of [['isolated', isolated, 'mt'], ['not isolated', plain, 'st']]) {
        const fresh = await browser.newContext({ viewport: { width: 1280, height: 720 } });
        try {
          await fresh.addInitScript((text) => {
            window.orebaseTest = { arguments: ['play', '--drive', '/tmp/probes.jsonl'], files: { '/tmp/probes.jsonl': text } };
          }, probes);
          const { page, errors } = await open(fresh, base + '/index.html');
          const script = () => page.evaluate(() => [...document.scripts].map((s) => s.src).find((s) => /orebase\.js$/.test(s)) || '');
          const scene = async () => ((await latest(page, (a) => 'scene' in a && !('frames' in a))) || {}).scene;
          const field = async () => ((await latest(page, (a) => a.value && a.value.placeholder !== undefined)) || {}).value;
          await until(name + ': the sign-in scene', 90, async () => (await scene()) === 'Sign_In');
          expect((await script()).endsWith('/' + expected + '/orebase.js'), name + ': the page loaded ' + await script());
          const at = await uiPoint(page, (await until(name + ': the nickname field', 10, field)).rect);
          // The sound runs from the first press on (headless Chromium may start it earlier).
          const sound = () => page.evaluate(() => (window.orebaseAudio || []).map((c) => c.state).join(' '));
          await page.mouse.click(at.x, at.y);
          await until(name + ': the sound to start at the first press', 10, async () => /^running( running)*$/.test(await sound()));
          await page.keyboard.type('Ore_Tester', { delay: 30 });
          // The UI takes one key a frame; the press on Play comes, as a player's would, after the
          // game has drawn a few frames since the last key (three probe rounds).
          await page.evaluate(() => window.orebaseLog.push('-- typed'));
          await until(name + ': frames after the typing', 30, () => page.evaluate(() => {
            const log = window.orebaseLog, at = log.lastIndexOf('-- typed');
            return at >= 0 && log.slice(at).filter((l) => l.startsWith('{') && l.includes('"scene"')).length >= 3;
          }));
          // The field takes what is typed when its editing ends: here, at the press on Play.
          const play = await until(name + ': the Play button', 10, () => latest(page, (a) => a.value && a.value.text === 'Play'));
          const press = await uiPoint(page, play.value.rect);
          await page.mouse.click(press.x, press.y);
          await until(name + ': Level_1 after Play', 60, async () => (await scene()) === 'Level_1');
          await canvasShot(page, 'level_1_' + expected);

          // A new player's tutorial comes first: its four pages, each closed with the button the
          // game says it has there.
          for (let n = 0; n < 4; ++n) {
            await until(name + ': tutorial page ' + n, 30, async () => {
              const a = await latest(page, isValue('tutorial_page_' + n));
              return a && a.value.active ? a : null;
            });
            const next = await until(name + ': the tutorial\'s button', 10, () => latest(page, (a) => a.value && Array.isArray(a.value.on_click) &&
                                                                                          String(a.value.on_click).includes('Tutorial.Next_Page')));
            const at = await uiPoint(page, next.value.rect);
            await page.mouse.click(at.x, at.y);
            await until(name + ': tutorial page ' + n + ' to close', 30, async () => {
              const a = await latest(page, isValue('tutorial_page_' + n));
              return a && !a.value.active;
            });
          }

          // The tap: a point of the grid where the game says the ground is, a few metres away.
          await page.waitForTimeout(3000);  // the view settles after the tutorial
          const distance = (p, q) => Math.hypot(p[0] - q[0], p[2] - q[2]);
          // One probe's answers: the astronaut's position, then the grid's in its order.
          const lines = await page.evaluate(() => window.orebaseLog.slice(-600));
          const answers = lines.filter((l) => l[0] === '{').map((l) => JSON.parse(l));
          let start = -1;
          for (let i = answers.length - 1 - grid.length; i >= 0 && start < 0; --i)
            if ('position' in answers[i] && answers.slice(i + 1, i + 1 + grid.length).every((a) => 'ray' in a)) start = i;
          expect(start >= 0, name + ': no whole probe of the screen grid in the log');
          const before = answers[start].position;
          const choices = grid.map((screen, k) => ({ screen, hit: answers[start + 1 + k].hit }))
            .filter((c) => c.hit && c.hit.tag === 'Clickable' && distance(c.hit.point, before) > 3 && distance(c.hit.point, before) < 10);
          expect(choices.length > 0, name + ': no ground 3 to 10 m from the astronaut at ' + before + ' under the screen grid');
          const target = choices[0].hit.point;
          const tap = await viewPoint(page, { screen: choices[0].screen });
          await page.mouse.click(tap.x, tap.y);
          const after = await until(name + ': the astronaut to walk', 30, async () => {
            const p = ((await latest(page, (a) => 'position' in a)) || {}).position;
            return p && distance(p, before) > 1.5 && distance(p, target) < distance(before, target) - 1 ? p : null;
          });
          await canvasShot(page, 'level_1_walked_' + expected);
          console.log(`     ${name} (${expected} build): the astronaut walked from ${before.map((v) => v.toFixed(1))} to ${after.map((v) => v.toFixed(1))} toward ${target}`);
          expect(errors.length === 0, name + ': uncaught errors: ' + errors.join('; '));

          // The nickname the sign-in stored is the one the field shows after a reload.
          await page.reload();
          await until(name + ': the sign-in scene after the reload', 90, async () => (await scene()) === 'Sign_In');
          let shown;
          await until(name + ': the kept nickname in the field', 20, async () => (shown = ((await field()) || {}).text) === 'Ore_Tester')
            .catch((e) => { throw new Error(e.message + ' (it shows ' + JSON.stringify(shown) + ')'); });
          expect(errors.length === 0, name + ': uncaught errors after the reload: ' + errors.join('; '));
        } finally {
          await fresh.close();
        }
      }
    });

    await check('a browser that refuses IndexedDB still plays, and says the save is not kept', async () => {
      const fresh = await browser.newContext();
      try {
        await fresh.addInitScript(() => {
          IDBFactory.prototype.open = () => { throw new DOMException('storage is switched off', 'SecurityError'); };
        });
        const { page, errors } = await open(fresh, isolated + '/sim.html');
        const got = await page.evaluate(() => window.runCommand(['store', 'set', 'UserName', 'Ore_Tester', '--text'], []));
        expect(got.code === 0, 'store set exited with ' + got.code + ':\n' + got.printed);
        expect(!got.dataDir.persistent && /could not be read from this browser/.test(got.dataDir.error || ''),
               'the failure is not said: ' + JSON.stringify(got.dataDir));
        expect(errors.length === 0, 'uncaught errors: ' + errors.join('; '));
      } finally {
        await fresh.close();
      }
    });

    await check('the page says so when the browser has no WebGL 2, and a second tab waits for the first', async () => {
      const fresh = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      try {
        const page = await fresh.newPage();
        await page.addInitScript(() => {
          const original = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
            return kind === 'webgl2' ? null : original.call(this, kind, ...rest);
          };
        });
        await page.goto(isolated + '/index.html');
        await page.waitForSelector('#message', { state: 'visible', timeout: 10000 });
        expect(/cannot show Orebase.*WebGL 2/.test(await page.textContent('#message')), 'the page says: ' + await page.textContent('#message'));
        expect(!(await page.evaluate(() => [...document.scripts].some((s) => /orebase\.js$/.test(s.src)))), 'the game was loaded all the same');
        await page.close();

        const first = await fresh.newPage();
        await first.goto(isolated + '/index.html');
        const second = await fresh.newPage();
        await second.goto(isolated + '/index.html');
        await second.waitForSelector('#message', { state: 'visible', timeout: 10000 });
        const text = await second.textContent('#message');
        expect(/already open/.test(text), 'the second tab says: ' + text);
        expect(!(await second.evaluate(() => [...document.scripts].some((s) => /orebase\.js$/.test(s.src)))), 'the second tab loaded the game');
        await first.close();
        await until('the second tab to start once the first is closed', 10,
                    () => second.evaluate(() => [...document.scripts].some((s) => /orebase\.js$/.test(s.src))));
      } finally {
        await fresh.close();
      }
    });

    await check('the autopilot passes Level_1 in the page with the native report, seeds ' + firstSeed + '-' + lastSeed, async () => {
      for (let seed = firstSeed; seed <= lastSeed; ++seed) {
        const expected = nativeReport(1, seed);
        const got = await pageReport(context, isolated, 1, seed);
        expect(got.variant === 'mt', 'a cross-origin isolated page runs the threaded build, not ' + got.variant);
        expect(got.code === 0, `seed ${seed}: the autopilot did not pass (exit ${got.code}):\n${got.printed}`);
        expect(got.files['/tmp/r.json'] === expected, `seed ${seed}: the page's report differs from the native one`);
        console.log(`     seed ${seed}: ${got.variant} build, ${(got.milliseconds / 1000).toFixed(2)} s in the page`);
      }
    });
    await check('the autopilot runs without cross-origin isolation too', async () => {
      const got = await pageReport(context, plain, 1, firstSeed);
      expect(got.variant === 'st', 'a page that is not isolated runs the build without threads, not ' + got.variant);
      expect(got.code === 0, `exit ${got.code}:\n${got.printed}`);
      expect(got.files['/tmp/r.json'] === nativeReport(1, firstSeed), "the report differs from the native one");
    });
  } finally {
    await context.close();
    await browser.close();
    for (const s of servers) s.server.kill();
  }
  const passed = results.filter((r) => r).length;
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exitCode = passed === results.length ? 0 : 1;
})().catch((e) => {
  console.log('web test: ' + (e && e.stack ? e.stack : e));
  process.exitCode = 1;
});
