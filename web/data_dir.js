// The data directory in the page (linked into the module with --pre-js, so FS and IDBFS are in
// scope). The game keeps its save and its settings file under ~/.local/share/orebase as it does
// on the desktop; here that folder is an IDBFS mount: the files live in memory and are copied
// to IndexedDB. They are read back from IndexedDB before main() runs, and copied there after
// every write the game reports (data_dir_written() in web/data_dir_web.cpp) and when the page
// is hidden or left, which on a phone may be the last moment the page runs.
//
// Module.orebaseDataDir is there for the page: `path`, `persistent` (false when this browser
// keeps nothing, e.g. IndexedDB refused), `idle()` (a promise: every write so far is in
// IndexedDB or has failed) and `error` (the last failure, or null). A page may set
// Module.onDataDirError(message) to show failures; they are printed to the log either way.
(function () {
  var dir = '/home/web_user/.local/share/orebase';
  var state = { path: dir, persistent: false, error: null, idle: idle, written: written };
  var inFlight = false, again = false, waiting = [], ended = false;
  Module['orebaseDataDir'] = state;

  function report(what, err) {
    var message = what + ': ' + (err && err.message ? err.message : String(err));
    if (state.error === message) return;  // once per kind of failure, not once per write
    state.error = message;
    (Module['printErr'] || console.warn)(message);
    if (Module['onDataDirError']) Module['onDataDirError'](message);
  }

  function settle() {
    var done = waiting;
    waiting = [];
    done.forEach(function (resolve) { resolve(); });
  }

  // One copy at a time: a write during a copy asks for another copy after it, which then takes
  // whatever is newest. Nothing is lost between them and no two copies race.
  function copy() {
    inFlight = true;
    again = false;
    FS.syncfs(false, function (err) {
      inFlight = false;
      if (err) report('The save could not be kept in this browser', err);
      else if (state.error && state.error.indexOf('The save could not be kept') === 0) state.error = null;
      if (again) copy();
      else settle();
    });
  }

  function written() {
    if (!state.persistent || ended) return;
    if (inFlight) again = true;
    else copy();
  }

  function idle() {
    if (!inFlight && !again) return Promise.resolve();
    return new Promise(function (resolve) { waiting.push(resolve); });
  }

  function mount() {
    // Worker threads share the main thread's files; only the page mounts them. Without
    // IndexedDB (node, some private windows) the folder stays in memory for this visit.
    if ((typeof ENVIRONMENT_IS_PTHREAD !== 'undefined' && ENVIRONMENT_IS_PTHREAD) || typeof indexedDB === 'undefined') return;
    FS.mkdirTree(dir);
    try {
      FS.mount(IDBFS, {}, dir);
    } catch (e) {
      report('This browser cannot keep the save', e);
      return;
    }
    addRunDependency('orebase-data-dir');
    FS.syncfs(true, function (err) {
      if (err) {
        // What did arrive stays; the game starts on it and keeps playing, unsaved.
        report('The save could not be read from this browser; progress will not be kept', err);
      } else {
        state.persistent = true;
      }
      removeRunDependency('orebase-data-dir');
    });
    if (typeof document !== 'undefined') {
      var hidden = function () {
        if (document.visibilityState === 'hidden') written();
      };
      document.addEventListener('visibilitychange', hidden);
      addEventListener('pagehide', written);
      // A program that has ended has copied its last write already. It must not copy again
      // later: its files are then older than those of a program that ran after it in the same
      // page, and IndexedDB would get the old ones back.
      addOnExit(function () {
        ended = true;
        document.removeEventListener('visibilitychange', hidden);
        removeEventListener('pagehide', written);
      });
    }
  }

  if (!Module['preRun']) Module['preRun'] = [];
  else if (typeof Module['preRun'] === 'function') Module['preRun'] = [Module['preRun']];
  // Emscripten runs the preRun list from its end: the last entry runs first, so that anything
  // else the page runs before main() already sees the files.
  Module['preRun'].push(mount);
})();
