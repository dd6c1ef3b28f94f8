// Whole frames of the window game in headless Chromium against the native game at the same size,
// on the same CPUs:
//   node web/test/bench_page.js [--web build/web] [--native build/release/orebase] [--frames 300]
//        [--size 1280x720] [--cpus 0-3] [--cases start,production]
// The page's own frame time (what the game measures on the page's thread) leaves out the drawing,
// which SwiftShader does in Chromium's GPU process. Measured here instead, each in a run of its own:
//   - "paced": from one animation frame to the next as a player's browser runs them (at most
//     the display's rate), so the slower of the page's thread and the GPU process sets the pace;
//   - "unlimited": the same with the frame rate unlimited (--disable-gpu-vsync
//     --disable-frame-rate-limit); Chromium's GPU process then stalls the page now and then
//     for most of a second, which the paced runs do not show;
//   - "finished": each frame's callback followed by gl.finish(). In the paced browser this came
//     out near the page's own thread time: the drawing is still done when the frame is shown, so
//     the frame-to-frame figures are the ones a player sees.
// The means of the two frame-to-frame runs agree; the unlimited run's median hides its stalls.
// The native game runs `orebase play --benchmark` under Xvfb (Mesa's llvmpipe, as many threads as
// CPUs given). Both draw the 3D view at the window's full resolution (the settings file's
// full_resolution), so that both draw the same pixels. Cases: "start" is Level_1 as it opens,
// "production" the base in full production (docs/full_production.jsonl).
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const root = path.resolve(__dirname, '..', '..');
const webDir = path.resolve(option('--web', 'build/web'));
const native = path.resolve(option('--native', 'build/release/orebase'));
const frames = Number(option('--frames', '300'));
const [width, height] = option('--size', '1280x720').split('x').map(Number);
const cpus = option('--cpus', '0-3');
const cases = option('--cases', 'start,production').split(',');
const { chromium } = require(option('--playwright', path.resolve('build/web-node/node_modules/playwright-core')));
const warmup = 30;  // the first frames compile shaders and upload the models

const cpuCount = cpus.split(',').reduce((n, part) => {
  const [a, b] = part.split('-').map(Number);
  return n + (b === undefined ? 1 : b - a + 1);
}, 0);
const production = fs.readFileSync(path.join(root, 'docs', 'full_production.jsonl'), 'utf8');
const settings = JSON.stringify({ full_resolution: true });
function commandLine(dataDir, name) {
  const args = ['--data-dir', dataDir, 'play', '--scene', 'Level_1', '--frames', String(frames), '--benchmark'];
  if (name === 'production') args.push('--drive', dataDir + '/production.jsonl');
  return args;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}
// The mean is what the frames cost together: a page that queues its drawing ahead shows quick
// frames and then a long one while the queue drains.
function figures(values) {
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  const long = values.filter((v) => v > 200).length;
  return `p50 ${percentile(values, 0.5).toFixed(1)} ms  p99 ${percentile(values, 0.99).toFixed(1)} ms  mean ${mean.toFixed(1)} ms  ` +
         `longest ${Math.max(...values).toFixed(0)} ms  over 200 ms: ${long}  (${values.length} frames)`;
}

function runNative(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orebase-bench-'));
  try {
    fs.writeFileSync(path.join(dir, 'settings.json'), settings);
    fs.writeFileSync(path.join(dir, 'production.jsonl'), production);
    const out = execFileSync('xvfb-run', ['-a', '-s', `-screen 0 ${width}x${height}x24`, 'taskset', '-c', cpus, native,
                                          ...commandLine(dir, name)],
                             { env: { ...process.env, LP_NUM_THREADS: String(cpuCount) }, stdio: ['ignore', 'pipe', 'ignore'] });
    return String(out).split('\n').find((l) => l.startsWith('benchmark:')) || '(no benchmark line)';
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// In the page: every animation frame's start and end, optionally with gl.finish() on the game's
// context at the end of its callback.
function frameMarks(finish) {
  const marks = [];
  window.orebaseFrameMarks = marks;
  let gl = null;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const context = getContext.call(this, kind, ...rest);
    if (kind === 'webgl2' && this.id === 'canvas') gl = context;
    return context;
  };
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    const start = performance.now();
    callback(time);
    if (finish && gl) gl.finish();
    marks.push([start, performance.now()]);
  });
}

async function runPage(browser, address, name, finish) {
  const context = await browser.newContext({ viewport: { width, height } });
  try {
    const dataDir = '/tmp/bench';
    await context.addInitScript(([args, files]) => {
      window.orebaseTest = { arguments: args, files };
    }, [commandLine(dataDir, name), { [dataDir + '/settings.json']: settings, [dataDir + '/production.jsonl']: production }]);
    await context.addInitScript(frameMarks, finish);
    const page = await context.newPage();
    const printed = [];
    page.on('console', (m) => printed.push(m.text()));
    page.on('pageerror', (e) => printed.push('uncaught: ' + e));
    await page.goto(address + '/index.html');
    const end = Date.now() + 600 * 1000;
    while (!printed.some((l) => l.startsWith('benchmark:')) && Date.now() < end) await page.waitForTimeout(500);
    const marks = await page.evaluate(() => window.orebaseFrameMarks);
    const line = printed.find((l) => l.startsWith('benchmark:'));
    if (!line) throw new Error(name + ': the page did not finish its frames:\n' + printed.slice(-10).join('\n'));
    // The game's own frames are the last `frames` callbacks; the ones before are the page loading.
    const game = marks.slice(-frames).slice(warmup);
    const times = finish ? game.map(([a, b]) => b - a) : game.slice(1).map(([a], k) => a - game[k][0]);
    return { line, times };
  } finally {
    await context.close();
  }
}

(async () => {
  const server = spawn('taskset', ['-c', cpus, 'python3', path.join(__dirname, '..', 'serve.py'), '--dir', webDir, '--port', '0', '--isolated'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    server.stdout.once('data', (line) => {
      const m = /(http:\/\/127\.0\.0\.1:\d+)/.exec(String(line));
      m ? resolve(m[1]) : reject(new Error(String(line)));
    });
  });
  // Chromium and all its processes on the CPUs given, as the native game.
  const wrapper = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'orebase-bench-')), 'chromium');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${cpus} /usr/bin/chromium "$@"\n`, { mode: 0o755 });
  const sandbox = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const launch = (extra) => chromium.launch({
    executablePath: wrapper,
    args: [...sandbox, '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', ...extra],
  });
  const browser = await launch([]);
  const unlimited = await launch(['--disable-gpu-vsync', '--disable-frame-rate-limit']);
  try {
    console.log(`${width} x ${height}, ${frames} frames (the first ${warmup} left out), CPUs ${cpus}`);
    for (const name of cases) {
      const paced = await runPage(browser, address, name, false);
      const free = await runPage(unlimited, address, name, false);
      const finished = await runPage(browser, address, name, true);
      console.log(`${name}:`);
      console.log(`  page, frame to frame            ${figures(paced.times)}`);
      console.log(`  page, frame to frame unlimited  ${figures(free.times)}`);
      console.log(`  page, with gl.finish()          ${figures(finished.times)}`);
      console.log(`  page, its thread alone          ${paced.line}`);
      console.log(`  native under Xvfb               ${runNative(name)}`);
    }
  } finally {
    await browser.close();
    await unlimited.close();
    server.kill();
    fs.rmSync(path.dirname(wrapper), { recursive: true, force: true });
  }
})().catch((e) => {
  console.log('bench_page: ' + (e && e.stack ? e.stack : e));
  process.exitCode = 1;
});
