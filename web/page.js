// The page around the game: picks the build this page can run, shows the loading line, says
// plainly what went wrong instead of leaving a blank page, keeps a second tab off the same save,
// starts the sound on the first press and offers full screen. The game itself draws into
// #canvas; its save and settings are kept in IndexedDB by the module (web/data_dir.js).
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const notice = document.getElementById('notice');
  const message = document.getElementById('message');
  const fullscreen = document.getElementById('fullscreen');
  // Worker threads need a cross-origin isolated page (COOP/COEP headers); any other page gets
  // the build without them, which plays the same game.
  const variant = self.crossOriginIsolated ? 'mt' : 'st';
  // What the game printed lately, for a failure's message and for tests (window.orebaseLog).
  const log = [];
  window.orebaseLog = log;
  let stopped = false;

  function remember(line) {
    log.push(line);
    if (log.length > 2000) log.splice(0, log.length - 1000);
  }

  function setStatus(text, fraction) {
    status.firstChild.textContent = text;
    const bar = status.querySelector('progress');
    if (fraction === undefined) bar.removeAttribute('value');
    else bar.value = fraction;
  }

  // A message over the page, in place of the loading line.
  function show(title, text, details) {
    status.style.display = 'none';
    message.querySelector('h1').textContent = title;
    message.querySelector('p').textContent = text;
    const pre = message.querySelector('pre');
    if (details) {
      pre.textContent = details;
      pre.hidden = false;
    }
    message.style.display = 'flex';
  }

  // A failure the player can read; the game stops. `details`: lines for whoever reports it.
  function stop(title, text, details) {
    if (stopped) return;
    stopped = true;
    show(title, text, details);
    document.title = 'Orebase: ' + title;
  }

  function lastLines() {
    return log.slice(-12).join('\n');
  }

  window.addEventListener('error', (e) => {
    stop('Orebase stopped', 'Something in the page failed. Reloading the page starts the game again; your progress so far is kept.',
         (e.error && e.error.stack) || e.message || String(e));
  });
  window.addEventListener('unhandledrejection', (e) => {
    const why = e.reason;
    stop('Orebase stopped', 'Something in the page failed. Reloading the page starts the game again; your progress so far is kept.',
         (why && why.stack) || String(why));
  });

  function showNotice(text) {
    notice.textContent = text;
    notice.style.display = 'block';
    clearTimeout(showNotice.timer);
    showNotice.timer = setTimeout(() => { notice.style.display = 'none'; }, 10000);
  }

  // Browsers start sound only after the player has pressed something. SDL resumes its audio on
  // some presses, but browsers differ in which press counts (iOS takes the end of a touch), so
  // every audio context the game makes is also resumed here at each kind of press.
  const audioContexts = [];
  window.orebaseAudio = audioContexts;  // for tests: the contexts and their state
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Original = window[name];
    if (!Original) continue;
    window[name] = class extends Original {
      constructor(...args) {
        super(...args);
        audioContexts.push(this);
      }
    };
  }
  function resumeAudio() {
    for (const context of audioContexts)
      if (context.state === 'suspended') context.resume().catch(() => {});
  }
  for (const type of ['pointerdown', 'touchend', 'keydown'])
    window.addEventListener(type, resumeAudio, { capture: true, passive: true });

  // Full screen: the whole page (the canvas fills it, and the page's notices stay visible), from
  // this button or from the game's own full-screen key (F11 unless the player bound another),
  // which calls window.orebaseToggleFullscreen while the key's press still lets the page ask.
  // The game fits its drawing size to the canvas in the next frame.
  const root = document.documentElement;
  function toggleFullscreen() {
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      const left = (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      if (left && left.catch) left.catch(() => {});
    } else if (root.requestFullscreen || root.webkitRequestFullscreen) {
      const asked = (root.requestFullscreen || root.webkitRequestFullscreen).call(root);
      if (asked && asked.catch) asked.catch((e) => showNotice('Full screen was refused: ' + e.message));
    } else {
      showNotice('This browser does not offer full screen for a page.');
    }
    canvas.focus();
  }
  window.orebaseToggleFullscreen = toggleFullscreen;
  if (root.requestFullscreen || root.webkitRequestFullscreen) {
    fullscreen.style.display = 'block';
    fullscreen.addEventListener('click', toggleFullscreen);
  }

  // A touch screen's own keyboard: the canvas cannot bring it up, so while a text field of the
  // game has the keyboard and the player is using touch, a hidden text box of the page has the
  // focus, and what is typed into it goes to the game, which takes it each frame: text as it is
  // committed, Backspace as the key. A hardware keyboard's keys still go to the game directly
  // (the game keeps them from the box).
  const typing = document.getElementById('typing');
  const typed = [];
  window.orebaseTyped = typed;
  let wantsText = false, touching = false;
  window.addEventListener('pointerdown', (e) => { touching = e.pointerType === 'touch'; }, { capture: true, passive: true });
  function openKeyboard() {
    if (wantsText && touching && document.activeElement !== typing) typing.focus({ preventScroll: true });
  }
  window.orebaseTextInput = (wanted) => {
    wantsText = wanted;
    if (wanted) {
      openKeyboard();
    } else if (document.activeElement === typing) {
      typing.blur();
      canvas.focus();
    }
  };
  // Some browsers open the keyboard only from inside a tap's own handler: a tap while a field
  // already has the keyboard opens it there.
  window.addEventListener('touchend', openKeyboard, { capture: true, passive: true });
  typing.addEventListener('input', (e) => {
    if (e.isComposing) return;  // the word arrives when it is committed
    if (e.inputType && e.inputType.startsWith('delete')) typed.push('\b');
    else if (typing.value) typed.push(typing.value);
    typing.value = '';
  });
  typing.addEventListener('compositionend', (e) => {
    if (e.data) typed.push(e.data);
    typing.value = '';
  });

  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('pointerdown', () => canvas.focus());

  function hasWebGL2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }

  function load(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error('could not load ' + src));
      document.head.appendChild(script);
    });
  }

  function start() {
    // Tests hand the game extra arguments and files before the page runs (never the address:
    // a link must not be able to drive a player's game).
    const test = window.orebaseTest || {};
    status.style.display = '';
    setStatus('Loading Orebase…');
    load(variant + '/orebase.js').then(() => createOrebase({
      canvas,
      arguments: test.arguments || [],
      locateFile: (file) => variant + '/' + file,
      print: (line) => {
        remember(line);
        console.log(line);
      },
      printErr: (line) => {
        remember(line);
        console.warn(line);
      },
      setStatus: (text) => {
        // "Downloading data... (12345/67890)" while the scenes and models arrive.
        const parts = /\((\d+)\/(\d+)\)/.exec(text || '');
        if (parts && +parts[2] > 0) setStatus('Loading Orebase… ' + Math.floor(100 * parts[1] / parts[2]) + ' %', parts[1] / parts[2]);
        else if (text) setStatus('Loading Orebase…');
      },
      preRun: [(module) => {
        for (const [path, text] of Object.entries(test.files || {})) {
          module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')) || '/');
          module.FS.writeFile(path, text);
        }
      }],
      onRuntimeInitialized: () => {
        status.style.display = 'none';
      },
      onDataDirError: (text) => showNotice(text),
      onAbort: (what) => stop('Orebase stopped', 'The game stopped because of an error. Reloading the page starts it again; your progress so far is kept.',
                              String(what) + '\n' + lastLines()),
      onExit: (code) => {
        if (code === 0) stop('Orebase has ended', 'Reload the page to play again.');
        else stop('Orebase could not go on', 'The game ended with an error (' + code + ').', lastLines());
      },
    })).then((module) => {
      window.orebase = module;
    }).catch((e) => {
      if (e && e.name === 'ExitStatus') return;  // onExit has said what there is to say
      stop('Orebase could not start', 'The game could not be loaded. Check the connection and reload the page.', String(e && e.message || e));
    });
  }

  if (!hasWebGL2()) {
    stop('This browser cannot show Orebase', 'Orebase draws its 3D world with WebGL 2, which this browser does not offer or has switched off. ' +
         'A current Firefox, Chrome, Edge or Safari has it; check that hardware acceleration is on.');
    return;
  }
  // One copy of the game per browser: two tabs on one save would write over each other's
  // progress. The lock goes with the tab that holds it; a page waiting for it starts as soon as
  // the other tab is closed (or, on a reload, has gone).
  if (navigator.locks && navigator.locks.request) {
    const waiting = setTimeout(() => {
      show('Orebase is already open', 'Orebase is open in another tab or window of this browser: two copies would write over ' +
           'each other\'s save. Close it there and the game starts here.');
    }, 1500);
    navigator.locks.request('orebase-save', () => {
      clearTimeout(waiting);
      if (!stopped) message.style.display = 'none';
      start();
      return new Promise(() => {});  // held while this page lives
    }).catch((e) => stop('Orebase could not start', 'The browser refused the game its save.', String(e)));
  } else {
    start();
  }
})();
