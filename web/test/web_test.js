// The browser build's checks in headless Chromium (Debian's chromium driven by playwright-core).
//   node web/test/web_test.js --web build/web --native build/release/orebase [--seeds 1-5] [--only NAME]
// Each check prints one line; the last line is "N passed, N failed". Exit 0 only when all passed.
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
