// JavaScript the game's page build takes in (emcc --js-library). SDL's Web Audio back end calls
// two helpers of Emscripten's that only its own port asks for: the resume of the sound on the
// first press (browsers start audio suspended) and dynCall. This entry brings them in.
mergeInto(LibraryManager.library, {
  orebase_sdl_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  orebase_sdl_helpers: function () {},
});
