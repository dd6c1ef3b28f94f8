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
  const windowBuild = fs.existsSync(path.join(webDir, 'mt', 'orebase.js'));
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
    // Until the browser build makes the window game, these are said to be left out.
    const windowCheck = (name, body) => {
      if (windowBuild) return check(name, body);
      if (!only || name.includes(only)) console.log(`skip ${name}: build/web/mt/orebase.js is not built`);
      return Promise.resolve();
    };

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

    // ---- A player's first minutes in the window, with a mouse and with a touch screen. ----
    // Where a tap on the middle of the screen would land, asked at a grid of points; then the
    // rest of what the checks look at. One probe's answers come out together, in this order.
    const grid = [];
    for (const x of [400, 520, 640, 760, 880])
      for (const y of [220, 320, 420, 520]) grid.push([x, y]);
    const probed = [
      ['scene', { op: 'scene' }],
      ['field', { op: 'get', object: 'nickname_input', component: 'InputField' }],
      ['play', { op: 'get', object: 'play', component: 'Button' }],
      ...[0, 1, 2, 3].map((n) => ['page' + n, { op: 'get', object: 'tutorial_page_' + n }]),
      ...[0, 1, 2, 3].map((n) => ['next' + n, { op: 'get', object: 'tutorial_page_' + n + '_next', component: 'Button' }]),
      ['joystick', { op: 'get', object: 'joystick', component: 'Joystick' }],
      ['settings', { op: 'get', object: 'btn_settings', component: 'Button' }],
      ['settingsPanel', { op: 'get', object: 'settings_panel' }],
      ['rig', { op: 'position', object: 'camera_rig' }],
      ['seen', { op: 'view', object: 'Spaceman' }],
      ['astronaut', { op: 'position', object: 'Spaceman' }],
      ...grid.map((screen, k) => ['grid' + k, { op: 'view', screen }]),
    ];
    const firstMinutesProbes = probeScript(probed.map(([, command]) => command));
    // The answers of the latest whole probe, by name (null before the first).
    async function probe(page) {
      const lines = await page.evaluate(() => (window.orebaseLog || []).slice(-400).filter((l) => l[0] === '{'));
      const answers = lines.map((l) => { try { return JSON.parse(l); } catch (e) { return {}; } });
      for (let i = answers.length - probed.length; i >= 0; --i) {
        if (!('scene' in answers[i]) || 'frames' in answers[i]) continue;
        if (!('ray' in answers[i + probed.length - 1])) continue;
        return Object.fromEntries(probed.map(([name], k) => [name, answers[i + k]]));
      }
      return null;
    }
    const probeUntil = (page, what, seconds, wanted) => until(what, seconds, async () => {
      const p = await probe(page);
      return p && wanted(p) ? p : null;
    });

    // Browsers hold a page's sound until the player presses something. Headless Chromium starts
    // it at once, so the page is given the usual rule here: every audio context starts suspended
    // and resumes only once the page has had a press. What reaches the speakers is measured on
    // the way, K-weighted as loudness meters weigh it (ITU-R BS.1770): mean squares per 100 ms
    // and channel.
    function audioRule() {
      // The presses that let a page start its sound (navigator.userActivation says yes from the
      // start in automated Chromium, so the page's own presses are watched instead).
      let pressed = false;
      for (const type of ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend'])
        window.addEventListener(type, (e) => { if (e.isTrusted) pressed = true; }, { capture: true });
      const Original = window.AudioContext;
      const resume = Original.prototype.resume, suspend = Original.prototype.suspend;
      window.AudioContext = class extends Original {
        constructor(...args) {
          super(...args);
          if (!pressed) suspend.call(this);
        }
        resume() {
          return pressed ? resume.call(this) : new Promise(() => {});
        }
      };
      const taps = [], nodes = new Map();
      window.orebaseSpeakers = taps;
      const connect = AudioNode.prototype.connect;
      function biquad(b0, b1, b2, a0, a1, a2) {
        let x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        return (x) => {
          const y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
          x2 = x1; x1 = x; y2 = y1; y1 = y;
          return y;
        };
      }
      function kWeighting(rate) {
        let w = 2 * Math.PI * 1681.974450955532 / rate, A = Math.pow(10, 3.999843853973347 / 40);
        let alpha = Math.sin(w) / (2 * 0.7071752369554196), c = Math.cos(w), r = 2 * Math.sqrt(A) * alpha;
        const shelf = biquad(A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r),
                             (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r);
        w = 2 * Math.PI * 38.13547087602444 / rate;
        alpha = Math.sin(w) / (2 * 0.5003270373238773);
        c = Math.cos(w);
        const high = biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
        return (x) => high(shelf(x));
      }
      function tapFor(context) {
        const node = context.createScriptProcessor(4096, 2, 2);
        const weigh = [kWeighting(context.sampleRate), kWeighting(context.sampleRate)];
        const block = Math.round(context.sampleRate / 10);
        const tap = { rate: context.sampleRate, samples: 0, peak: 0, blocks: [] };
        nodes.set(context, node);
        let sums = [0, 0], filled = 0;
        node.onaudioprocess = (e) => {
          const channels = [0, 1].map((c) => e.inputBuffer.getChannelData(Math.min(c, e.inputBuffer.numberOfChannels - 1)));
          for (let i = 0; i < channels[0].length; ++i) {
            for (let c = 0; c < 2; ++c) {
              const x = channels[c][i];
              tap.peak = Math.max(tap.peak, Math.abs(x));
              const y = weigh[c](x);
              sums[c] += y * y;
            }
            if (++filled === block) {
              tap.blocks.push([sums[0] / block, sums[1] / block]);
              sums = [0, 0];
              filled = 0;
            }
          }
          tap.samples += channels[0].length;
        };
        connect.call(node, context.destination);  // pulled with the rest; it writes silence
        return tap;
      }
      AudioNode.prototype.connect = function (target, ...rest) {
        const result = connect.call(this, target, ...rest);
        if (target instanceof AudioDestinationNode) {
          if (!nodes.has(target.context)) taps.push(tapFor(target.context));
          connect.call(this, nodes.get(target.context), ...rest);
        }
        return result;
      };
    }

    // Integrated loudness (LUFS) of K-weighted 100 ms blocks: 400 ms windows a block apart,
    // gated at -70 LUFS and then at 10 LU below the mean of what passed.
    function loudness(blocks) {
      const windows = [];
      for (let i = 0; i + 4 <= blocks.length; ++i)
        windows.push([0, 1].map((c) => (blocks[i][c] + blocks[i + 1][c] + blocks[i + 2][c] + blocks[i + 3][c]) / 4));
      const loud = (z) => -0.691 + 10 * Math.log10(z[0] + z[1]);
      const mean = (ws) => [0, 1].map((c) => ws.reduce((sum, w) => sum + w[c], 0) / ws.length);
      const heard = windows.filter((z) => loud(z) > -70);
      if (!heard.length) return -Infinity;
      const gate = loud(mean(heard)) - 10;
      return loud(mean(heard.filter((z) => loud(z) > gate)));
    }
    const speakers = (page) => page.evaluate(() => (window.orebaseSpeakers || []).map((t) => ({ rate: t.rate, samples: t.samples, peak: t.peak, blocks: t.blocks.length })));
    const speakerBlocks = (page, from) => page.evaluate((n) => (window.orebaseSpeakers || []).flatMap((t) => t.blocks.slice(n)), from);
    const soundStates = (page) => page.evaluate(() => (window.orebaseAudio || []).map((c) => c.state));

    // From the sign-in to a walk on Level_1, pressed the way `input` presses (a mouse's click or a
    // finger's tap, at page pixels) and typed the way it types: the sound starts at the first press,
    // the nickname is typed at the keyboard's own pace, one letter too many rubbed out and the edit
    // ended with an instant Enter, Play loads Level_1, the tutorial's
    // buttons close its pages, a tap on the ground walks the astronaut, and what the speakers
    // get is the game's mix at its loudness. Returns the last probe.
    async function firstMinutes(page, errors, input, label) {
      await probeUntil(page, label + ': the sign-in scene', 90, (p) => p.scene.scene === 'Sign_In' && p.field.ok);
      await page.waitForTimeout(1000);
      let p = await probe(page);
      const waiting = await soundStates(page);
      expect(waiting.length > 0 && waiting.every((s) => s === 'suspended'), label + ': before any press the sound is ' + waiting.join(' '));
      expect((await speakers(page)).every((t) => t.samples === 0), label + ': the speakers played before any press');
      const at = await uiPoint(page, p.field.value.rect);
      await input.tap(at.x, at.y);
      await until(label + ': the sound to start at the first press', 10, async () => (await soundStates(page)).every((s) => s === 'running'));
      await input.type('Ore_Testerx');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Enter');
      // Enter ends the edit: the field hands the game what was typed.
      await probeUntil(page, label + ': the typed nickname to reach the game', 20, (q) => q.field.value && q.field.value.text === 'Ore_Tester');
      p = await probe(page);
      const play = await uiPoint(page, p.play.value.rect);
      await input.tap(play.x, play.y);
      await probeUntil(page, label + ': Level_1 after Play', 60, (q) => q.scene.scene === 'Level_1');
      const loaded = Math.max(0, ...(await speakers(page)).map((t) => t.blocks));
      await canvasShot(page, label + '_level_1');

      // A new player's tutorial comes first: its four pages, each closed with its button.
      for (let n = 0; n < 4; ++n) {
        const q = await probeUntil(page, label + ': tutorial page ' + n, 30, (r) => r['page' + n].ok && r['page' + n].value.active);
        const next = await uiPoint(page, q['next' + n].value.rect);
        await input.tap(next.x, next.y);
        await probeUntil(page, label + ': tutorial page ' + n + ' to close', 30, (r) => r['page' + n].ok && !r['page' + n].value.active);
      }

      // The tap: a point of the grid where the game says the ground is, a few metres away.
      await page.waitForTimeout(3000);  // the view settles after the tutorial
      p = await probe(page);
      const distance = (a, b) => Math.hypot(a[0] - b[0], a[2] - b[2]);
      const before = p.astronaut.position;
      const choices = grid.map((screen, k) => ({ screen, hit: p['grid' + k].hit }))
        .filter((c) => c.hit && c.hit.tag === 'Clickable' && distance(c.hit.point, before) > 3 && distance(c.hit.point, before) < 10);
      expect(choices.length > 0, label + ': no ground 3 to 10 m from the astronaut at ' + before + ' under the screen grid');
      const target = choices[0].hit.point;
      const tap = await viewPoint(page, { screen: choices[0].screen });
      await input.tap(tap.x, tap.y);
      p = await probeUntil(page, label + ': the astronaut to walk', 30, (q) => distance(q.astronaut.position, before) > 1.5 &&
                                                                           distance(q.astronaut.position, target) < distance(before, target) - 1);
      await canvasShot(page, label + '_level_1_walked');
      const after = p.astronaut.position;
      console.log(`     ${label}: the astronaut walked from ${before.map((v) => v.toFixed(1))} to ${after.map((v) => v.toFixed(1))} toward ${target}`);

      // The speakers since Level_1 began (its music fades in over the first seconds).
      await until(label + ': 15 s of Level_1 at the speakers', 60, async () => Math.max(...(await speakers(page)).map((t) => t.blocks)) > loaded + 150);
      const blocks = await speakerBlocks(page, loaded + 50);
      const lufs = loudness(blocks), heard = await speakers(page);
      console.log(`     ${label}: the speakers got ${(blocks.length / 10).toFixed(1)} s of Level_1 at ${lufs.toFixed(1)} LUFS, peak ${(20 * Math.log10(Math.max(...heard.map((t) => t.peak)))).toFixed(1)} dBFS, ${heard[0].rate} Hz`);
      expect(Math.abs(lufs + 16) <= 2, label + ': the speakers got ' + lufs.toFixed(1) + ' LUFS of Level_1, not the mix\'s -16');
      expect(errors.length === 0, label + ': uncaught errors: ' + errors.join('; '));
      return p;
    }

    const startPage = async (fresh) => {
      await fresh.addInitScript((text) => {
        window.orebaseTest = { arguments: ['play', '--drive', '/tmp/probes.jsonl'], files: { '/tmp/probes.jsonl': text } };
      }, firstMinutesProbes);
      await fresh.addInitScript(audioRule);
      return open(fresh, isolated + '/index.html');
    };

    await windowCheck('with a mouse: the nickname and Play load Level_1, a click walks, the sound plays, full screen fits, the nickname survives a reload', async () => {
      const fresh = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      try {
        const { page, errors } = await startPage(fresh);
        await firstMinutes(page, errors, { tap: (x, y) => page.mouse.click(x, y), type: (text) => page.keyboard.type(text) }, 'mouse');

        // Full screen from the game's own key, and back with the page's button. A browser gives
        // a page in full screen the whole screen; headless Chromium keeps its window, so the
        // test gives the page a larger one as the screen would. The canvas follows at the pixel
        // ratio, the game's view with it, and the astronaut stays where the view shows it.
        const fits = (label) => until(label, 10, async () => {
          const q = await probe(page);
          const size = await page.evaluate(() => [canvas.width, canvas.height, innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]);
          const ok = q && q.seen.ok && Math.abs(size[0] - size[2]) <= 1 && Math.abs(size[1] - size[3]) <= 1 &&
                     q.seen.viewport[0] === size[0] && q.seen.viewport[1] === size[1];
          return ok ? { size, seen: q.seen } : null;
        });
        const windowed = await fits('the view to fit the window');
        await page.keyboard.press('F11');
        await until('full screen after F11', 10, () => page.evaluate(() => document.fullscreenElement === document.documentElement));
        await page.setViewportSize({ width: 1600, height: 900 });
        const full = await fits('the canvas and the view to fit the full screen');
        const shot = await page.screenshot();
        fs.writeFileSync(path.join(shots, 'mouse_full_screen.png'), shot);
        const share = (f) => [f.seen.screen[0] / f.size[0], f.seen.screen[1] / f.size[1]];
        console.log(`     full screen: canvas ${windowed.size.slice(0, 2).join(' x ')} -> ${full.size.slice(0, 2).join(' x ')}, ` +
                    `the astronaut at ${share(windowed).map((v) => v.toFixed(2))} -> ${share(full).map((v) => v.toFixed(2))} of the view`);
        expect(Math.abs(share(full)[1] - share(windowed)[1]) < 0.05 && Math.abs(share(full)[0] - share(windowed)[0]) < 0.05,
               'the astronaut moved on screen with full screen (a stretched or clipped view)');
        await page.click('#fullscreen');
        await until('full screen to end at the button', 10, () => page.evaluate(() => document.fullscreenElement === null));
        await page.setViewportSize({ width: 1280, height: 720 });
        await fits('the view to fit the window again');
        expect(errors.length === 0, 'uncaught errors: ' + errors.join('; '));

        // The nickname the sign-in stored is the one the field shows after a reload.
        await page.reload();
        await probeUntil(page, 'the kept nickname in the field after the reload', 90,
                         (q) => q.scene.scene === 'Sign_In' && q.field.ok && q.field.value.text === 'Ore_Tester');
        expect(errors.length === 0, 'uncaught errors after the reload: ' + errors.join('; '));
      } finally {
        await fresh.close();
      }
    });

    await windowCheck('on a touch screen: taps sign in, close the tutorial and walk; one finger drags the joystick while another presses a button', async () => {
      const fresh = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true, isMobile: false });
      try {
        const { page, errors } = await startPage(fresh);
        const cdp = await fresh.newCDPSession(page);
        const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, k) => ({ id: p.id, x: p.x, y: p.y })) });
        // The device's own keyboard: the page has a text box take the focus while the field has
        // the keyboard, and the keyboard commits its text there (as an on-screen keyboard does).
        const type = async (text) => {
          await until('the page to open the device\'s keyboard', 10, () => page.evaluate(() => document.activeElement && document.activeElement.id === 'typing'));
          await cdp.send('Input.insertText', { text });
        };
        await firstMinutes(page, errors, { tap: (x, y) => page.touchscreen.tap(x, y), type }, 'touch');
        expect(await page.evaluate(() => document.activeElement !== document.getElementById('typing')), 'the text box kept the focus after the edit');

        // The joystick: a finger down on its middle, moved right and up, and held.
        let p = await probe(page);
        const stick = await uiPoint(page, p.joystick.value.rect);
        const reach = { x: p.joystick.value.rect[2] * 0.4, y: p.joystick.value.rect[3] * 0.3 };
        const thumb = { id: 1, x: stick.x, y: stick.y };
        await touch('touchStart', [thumb]);
        for (let step = 1; step <= 5; ++step) {
          thumb.x = stick.x + reach.x * step / 5;
          thumb.y = stick.y - reach.y * step / 5;
          await touch('touchMove', [thumb]);
        }
        p = await probeUntil(page, 'the joystick held right and up', 10, (q) => q.joystick.value.held && q.joystick.value.horizontal > 0.5 && q.joystick.value.vertical > 0.3);
        const rigBefore = p.rig.position;
        // Meanwhile a second finger taps Settings, and is lifted while the first stays.
        const button = await uiPoint(page, p.settings.value.rect);
        const finger = { id: 2, x: button.x, y: button.y };
        await touch('touchStart', [thumb, finger]);
        await page.waitForTimeout(100);
        await touch('touchEnd', [finger]);  // the points lifted
        p = await probeUntil(page, 'the settings panel open from the second finger', 10, (q) => q.settingsPanel.value.active).catch(async (e) => {
          await canvasShot(page, 'touch_second_finger');
          const q = await probe(page);
          throw new Error(e.message + ' (Settings at ' + JSON.stringify(button) + ' of ' + JSON.stringify(q.settings.value.rect) + ', the panel ' + JSON.stringify(q.settingsPanel) + ')');
        });
        expect(p.joystick.value.held, 'the joystick let go when another finger pressed a button');
        p = await probeUntil(page, 'the camera to pan with the joystick', 10,
                             (q) => q.rig.position[0] > rigBefore[0] + 2 && q.rig.position[2] > rigBefore[2] + 2);
        console.log(`     touch: the joystick panned the camera from ${rigBefore.map((v) => v.toFixed(1))} to ${p.rig.position.map((v) => v.toFixed(1))}, Settings opened meanwhile`);
        await canvasShot(page, 'touch_joystick_and_settings');
        await touch('touchEnd', []);
        await probeUntil(page, 'the joystick to centre when let go', 10, (q) => !q.joystick.value.held && q.joystick.value.horizontal === 0);
        expect(errors.length === 0, 'uncaught errors: ' + errors.join('; '));
      } finally {
        await fresh.close();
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
