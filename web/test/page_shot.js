// A developer's look at the window game in headless Chromium: serves build/web, opens dev.html
// with a command line, waits, writes a screenshot of the page and prints what the game printed.
//   node web/test/page_shot.js --out shot.png [--args '["play","--frames","300","--benchmark"]']
//        [--wait SECONDS] [--plain] [--size 1280x720]
// With --frames the page waits for the game to exit instead (at most --wait seconds).
'use strict';
const { spawn } = require('child_process');
const path = require('path');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const webDir = path.resolve(option('--web', 'build/web'));
const out = option('--out', 'page.png');
const args = option('--args', '["play"]');
const waitSeconds = Number(option('--wait', '20'));
const isolated = !process.argv.includes('--plain');
const [width, height] = option('--size', '1280x720').split('x').map(Number);
const { chromium } = require(option('--playwright', path.resolve('build/web-node/node_modules/playwright-core')));

(async () => {
  const serveArgs = [path.join(__dirname, '..', 'serve.py'), '--dir', webDir, '--port', '0'];
  if (isolated) serveArgs.push('--isolated');
  const server = spawn('python3', serveArgs, { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    server.stdout.once('data', (line) => {
      const m = /(http:\/\/127\.0\.0\.1:\d+)/.exec(String(line));
      m ? resolve(m[1]) : reject(new Error(String(line)));
    });
  });
  const sandbox = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...sandbox, '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  try {
    const page = await (await browser.newContext({ viewport: { width, height } })).newPage();
    page.on('pageerror', (e) => console.log('uncaught: ' + e));
    page.on('console', (m) => console.log('console.' + m.type() + ': ' + m.text()));
    await page.goto(address + '/dev.html?args=' + encodeURIComponent(args));
    const untilExit = JSON.parse(args).includes('--frames');
    const started = Date.now();
    while (Date.now() - started < waitSeconds * 1000) {
      if (untilExit && (await page.evaluate(() => window.orebaseExit !== undefined))) break;
      await page.waitForTimeout(250);
    }
    await page.screenshot({ path: out });
    console.log('exit: ' + (await page.evaluate(() => window.orebaseExit)) + '; screenshot ' + out);
  } finally {
    await browser.close();
    server.kill();
  }
})().catch((e) => {
  console.log('page_shot: ' + (e && e.stack ? e.stack : e));
  process.exitCode = 1;
});
