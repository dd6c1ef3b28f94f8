// The desktop game loop: SDL window and OpenGL 3.3 core context, input into
// the engine, one engine frame, the 3D view, the UI, sound; screenshots and
// frame-time figures for tests and benchmarks.
#include "app/app.hpp"

#include "app/ad_overlay.hpp"
#include "app/audio_device.hpp"
#include "app/effect_labels.hpp"
#include "app/frame_stats.hpp"
#include "app/gamepad.hpp"
#include "app/input_map.hpp"
#include "app/renderer.hpp"
#include "app/resolution_scale.hpp"
#include "app/scripted_events.hpp"
#include "app/ui_render.hpp"
#include "app/ui_draw.hpp"
#include "app/ui_events.hpp"
#include "platform/ads.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/ui.hpp"
#include "sim/driver.hpp"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <utility>

namespace ob {

namespace {

#ifdef __EMSCRIPTEN__
// The page's full-screen switch, where the page has one: 1 when it was asked.
EM_JS(int, page_toggle_fullscreen, (), {
  if (typeof window === 'undefined' || typeof window.orebaseToggleFullscreen !== 'function') return 0;
  window.orebaseToggleFullscreen();
  return 1;
});
// A text field has the keyboard, or no longer: on a touch screen the page opens the device's
// own keyboard for it (web/page.js).
EM_JS(void, page_text_input, (int wanted), {
  if (typeof window !== 'undefined' && typeof window.orebaseTextInput === 'function') window.orebaseTextInput(!!wanted);
});
// The next piece of what the device's keyboard typed, as UTF-8 into `out` (at most size - 1
// bytes, cut between characters): its length, 0 when nothing waits, -1 for a Backspace.
EM_JS(int, page_take_typed, (char* out, int size), {
  var typed = typeof window !== 'undefined' ? window.orebaseTyped : null;
  if (!typed || !typed.length) return 0;
  var next = typed[0];
  if (next === '\b') {
    typed.shift();
    return -1;
  }
  var take = next;
  while (lengthBytesUTF8(take) > size - 1) take = take.slice(0, -1);
  if (take.length > 0 && take.charCodeAt(take.length - 1) >= 0xD800 && take.charCodeAt(take.length - 1) < 0xDC00) take = take.slice(0, -1);
  if (!take.length) {
    typed.shift();
    return 0;
  }
  if (take.length === next.length) typed.shift();
  else typed[0] = next.slice(take.length);
  return stringToUTF8(take, out, size);
});
#endif

using Clock = std::chrono::steady_clock;
double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

constexpr float kMaxFrameTime = 0.1f;  // a stall never turns into a huge step
constexpr int kBenchmarkWarmup = 5;    // first frames upload fonts and shaders

class App {
 public:
  App(Engine& engine, const AppOptions& options) : engine_(engine), options_(options) {}
  ~App() { close(); }
  // Opens the window and loads the first scene; false with exit_code() set when that fails.
  bool start();
  // One turn of the loop: the desktop's while-loop and the page's frame callback both call it.
  // False once the loop is over (the window closed, or the frames asked for are drawn).
  bool frame();
  // After the last frame: the benchmark's figures; returns the process exit code.
  int finish();
  int exit_code() const { return exit_code_; }

 private:
  bool open(std::string* error);
  void close();
  bool load_first_scene();
  bool feed_script();
  void answer(const std::string& command, const std::string& answer);
  void run_due_commands(int frame);
  void handle_event(const SDL_Event& e);
  // A key pressed while Settings waits for one becomes that action's key.
  bool take_rebinding(const SDL_Event& e);
  void run_key_action(KeyAction a);
  // The gamepad's frame: its pointer and A, then B and Start on the buttons marked for them.
  void steer_with_pad(float dt);
  void press_marked_button(const std::string& pad_button);
  void pan_with_pad(bool blocked);
  void toggle_fullscreen();
#ifdef __EMSCRIPTEN__
  // The canvas takes the size the page's layout gives it, in the device's pixels.
  void fit_canvas();
  // What the device's on-screen keyboard typed in the page, as the window's text and keys.
  void take_page_typing();
#endif
  // False when the screenshot asked for could not be written.
  bool one_frame(int index, float dt, bool screenshot);
  bool open_frame_log();
  struct FrameMarks {
    Clock::time_point start, logic_start, logic_end, drawn, ui_built, ui_drawn, before_swap, end;
  };
  void log_frame(int index, float dt, const FrameMarks& m);
  bool write_screenshot(const std::string& path);

  Engine& engine_;
  // A copy: in the page the loop outlives the caller's options.
  const AppOptions options_;
  int frames_ = 0;  // 0: until the window closes
  int index_ = 0;   // the next frame's number
  bool fixed_steps_ = false;  // pictures are asked for: every frame is 1/60 s
  Clock::time_point last_{};
  int exit_code_ = 0;
  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Rect windowed_{};  // where the window stood before full screen
  SDL_GLContext gl_ = nullptr;
  bool imgui_ = false;
  std::unique_ptr<Renderer> renderer_;
  UiRenderer ui_renderer_;
  PassStateCache ui_state_;
  DeviceAudioSink* audio_ = nullptr;  // owned by the engine
  InputMap input_;
  Gamepad pad_;
  // The on-screen joystick the left stick holds (it pans through it, knob and
  // all), or, in a scene without one, whether the stick set the axes itself.
  Joystick* pad_joystick_ = nullptr;
  World* pad_world_ = nullptr;
  bool pad_axes_ = false;
  UiDraw ui_;
  // Keys and text on their way to ImGui, paced so that no press falls between two frames.
  UiEventQueue ui_events_{[](const SDL_Event& e) { ImGui_ImplSDL2_ProcessEvent(&e); }};
  ScriptedEvents script_;
  std::optional<Driver> driver_;  // while a driving script is given
  FrameStats recent_{300}, whole_run_{0};
  ResolutionScale resolution_;
  double scale_sum_ = 0;  // over the counted frames, for --benchmark
  float scale_min_ = 1;
  size_t scale_frames_ = 0;
  size_t rebuilds_ = 0;  // counted frames that drew the still shadows anew
  std::ofstream frame_log_;
  bool paced_ = false;  // the swap waits for the display
  bool overlay_ = false;
  bool controls_ = false;  // F1
  bool quit_ = false;
  bool screen_kept_on_ = false;
  bool text_wanted_ = false;  // a text field had the keyboard in the last frame
  glm::ivec2 drawable_{0, 0};
  glm::vec2 pixel_scale_{1, 1};
};

bool App::open(std::string* error) {
  // The screen may sleep as usual until a level asks for it to stay on.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Fingers arrive as touch events of their own, never also as a mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER) != 0) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  sdl_ = true;
  // Without a display SDL may fall back to drawing off screen: fine for a
  // screenshot or a counted run, but nobody could play such a window.
  const std::string video = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((video == "offscreen" || video == "dummy") && !options_.screenshot && options_.frames == 0) {
    *error = "cannot open a window: there is no display (DISPLAY or WAYLAND_DISPLAY is not set)";
    return false;
  }
#ifdef __EMSCRIPTEN__
  // WebGL2, which is OpenGL ES 3.0.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the 3D view draws with a depth of its own
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The title says where the controls are explained.
  window_ = SDL_CreateWindow("Orebase  (F1: controls)", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                             options_.height, flags);
  if (!window_) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    *error = std::string("OpenGL 3.3 core is not available (") + SDL_GetError() +
             "); the game needs it (Mesa's software renderer provides it where there is no GPU)";
    return false;
  }
  SDL_GL_MakeCurrent(window_, gl_);
  spdlog::info("window on {} ({} x {})", SDL_GetCurrentVideoDriver(), options_.width, options_.height);
  // Tests and benchmarks measure the work, not the display's refresh.
  const bool paced = !options_.screenshot && !options_.benchmark;
  paced_ = paced && SDL_GL_SetSwapInterval(1) == 0;
  if (!paced) SDL_GL_SetSwapInterval(0);
  if (paced && !paced_) spdlog::info("no vsync: {}", SDL_GetError());

  renderer_ = Renderer::create(error);
  if (!renderer_) {
    *error = "the renderer cannot start: " + *error;
    return false;
  }
  // Pictures that compare only what the pointer draws turn the hover glow off.
  if (const char* off = std::getenv("OREBASE_NO_HOVER_GLOW"); off && *off) renderer_->set_hover_highlight(false);
  // Pictures that compare the renderer's ways of drawing one scene.
  if (const char* off = std::getenv("OREBASE_NO_MERGE"); off && *off) renderer_->set_merge_models(false);
  if (const char* off = std::getenv("OREBASE_NO_SHADOWS"); off && *off) renderer_->set_shadows(false);
  if (const char* on = std::getenv("OREBASE_MOVER_LOOKUP_EVERYWHERE"); on && *on)
    renderer_->set_mover_lookup_everywhere(true);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The game draws its own cursor.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().FrameRounding = 4;
  // No anti-aliased fringes: on a software renderer the thin fringe triangles
  // around every rounded shape cost more than the rest of the UI together.
  ImGui::GetStyle().AntiAliasedFill = false;
  ImGui::GetStyle().AntiAliasedLines = false;
  ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
#ifdef __EMSCRIPTEN__
  ImGui_ImplOpenGL3_Init("#version 300 es");
#else
  ImGui_ImplOpenGL3_Init("#version 330 core");
#endif
  ui_.load_fonts();
  if (!ui_renderer_.init(error)) {
    *error = "the UI cannot be drawn: " + *error;
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);

  std::string audio_error;
  if (auto sink = DeviceAudioSink::open(engine_.process(), &audio_error)) {
    audio_ = sink.get();
    engine_.set_audio_sink(std::move(sink));
  } else {
    spdlog::warn("no sound: {}", audio_error);
  }

  // The keys as the player bound them; the panels show the same names.
  KeyBindings keys;
  keys.load(engine_.process().key_bindings());
  input_.set_bindings(keys);
  engine_.process().key_bindings() = keys.names();

  input_.over_widget = [this](glm::vec2 p) { return ui_.over_widget(p); };
  input_.over_joystick = [this](glm::vec2 p) { return ui_.over_joystick(p); };
  return true;
}

void App::close() {
  if (audio_) {
    engine_.set_audio_sink(nullptr);
    audio_ = nullptr;
  }
  if (imgui_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    imgui_ = false;
  }
  renderer_.reset();
  ui_renderer_.release();
  if (gl_) SDL_GL_DeleteContext(gl_);
  gl_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdl_) SDL_Quit();
  sdl_ = false;
}

bool App::load_first_scene() {
  // No stand-in scene: a player who asked for one scene must not find themselves in another.
  std::string error;
  if (engine_.load_scene(options_.scene, &error)) return true;
  std::cerr << "orebase: " << error << "\n";
  return false;
}

bool App::feed_script() {
  if (!options_.drive_script) return true;
  std::ifstream in(*options_.drive_script);
  if (!in) {
    std::cerr << "orebase: cannot read " << options_.drive_script->string() << "\n";
    return false;
  }
  driver_.emplace(engine_);
  script_.add_operations(*driver_, SDL_GetWindowID(window_));
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    answer(line, driver_->handle_line(line));
  }
  std::cout << std::flush;
  return true;
}

void App::answer(const std::string& command, const std::string& answer) {
  std::cout << answer << '\n';
  const Json a = Json::parse(answer, nullptr, false);
  if (!a.is_object() || !a.value("ok", false)) spdlog::warn("driver command failed: {} -> {}", command, answer);
}

void App::run_due_commands(int frame) {
  if (!driver_) return;
  const auto commands = script_.take_commands(frame);
  for (const Json& c : commands) {
    const std::string line = c.dump();
    answer(line, driver_->handle_line(line));
  }
  if (!commands.empty()) std::cout << std::flush;
}

void App::handle_event(const SDL_Event& e) {
  ui_events_.push(e);
  if (e.type == SDL_QUIT) quit_ = true;
  if (take_rebinding(e)) return;
  const bool had_pad = pad_.connected();
  if (pad_.handle(e)) {
    if (!had_pad && pad_.connected()) input_.pad_home();
    return;
  }
  input_.handle(e);
}

void App::steer_with_pad(float dt) {
  if (!pad_.connected()) {
    (void)pad_.take_presses();
    return;
  }
  const glm::vec2 step = pad_.pointer_step(dt, static_cast<float>(std::max(drawable_.y, 1)));
  if (step != glm::vec2(0)) input_.pad_move(step);
  for (const Gamepad::Press& p : pad_.take_presses()) {
    if (p.button == SDL_CONTROLLER_BUTTON_A) input_.pad_button(p.down);
    if (!p.down) continue;
    if (p.button == SDL_CONTROLLER_BUTTON_B) press_marked_button("b");
    if (p.button == SDL_CONTROLLER_BUTTON_START) press_marked_button("start");
  }
}

// The left stick holds the scene's joystick where it points, as a finger
// would, or sets the axes where the scene has none; a drag of the pointer wins.
void App::pan_with_pad(bool blocked) {
  World* w = engine_.world();
  if (w != pad_world_) pad_joystick_ = nullptr;
  pad_world_ = w;
  const glm::vec2 pan = blocked || input_.joystick_held() ? glm::vec2(0) : pad_.pan();
  Joystick* j = nullptr;
  if (w)
    for (const auto& o : w->objects())
      if (!o->destroyed() && o->active_in_hierarchy())
        if (auto* c = o->get<Joystick>(); c && c->enabled()) {
          j = c;
          break;
        }
  if (pan != glm::vec2(0) && j) {
    j->press(pan.x, pan.y);
    pad_joystick_ = j;
  } else if (pad_joystick_) {
    if (pad_joystick_ == j) j->release();
    pad_joystick_ = nullptr;
  }
  if (pan != glm::vec2(0) && !j) {
    engine_.input().joystick_h = pan.x;
    engine_.input().joystick_v = pan.y;
    pad_axes_ = true;
  } else if (pad_axes_) {
    engine_.input().joystick_h = engine_.input().joystick_v = 0;
    pad_axes_ = false;
  }
}

// The top-most shown button marked for this pad button: the last one in
// drawing order, so that B closes the panel in front.
void App::press_marked_button(const std::string& pad_button) {
  World* w = engine_.world();
  if (!w || engine_.ads().current()) return;
  Button* top = nullptr;
  for (const auto& o : w->objects()) {
    if (o->destroyed() || !o->active_in_hierarchy()) continue;
    if (auto* b = o->get<Button>(); b && b->enabled() && b->interactable && b->pad_button == pad_button) top = b;
  }
  if (top) top->press();
}

bool App::take_rebinding(const SDL_Event& e) {
  ProcessState& process = engine_.process();
  if (process.rebinding.empty() || e.type != SDL_KEYDOWN || e.key.repeat) return false;
  const std::string action = std::exchange(process.rebinding, {});
  const KeyActionInfo* info = key_action(action);
  KeyBindings keys = input_.bindings();
  // Escape cancels; so does a key that cannot be bound.
  if (info && e.key.keysym.scancode != SDL_SCANCODE_ESCAPE && keys.rebind(info->action, e.key.keysym.scancode)) {
    input_.set_bindings(keys);
    process.key_bindings() = keys.names();
    engine_.save_settings();
  }
  return true;
}

void App::run_key_action(KeyAction a) {
  switch (a) {
    case KeyAction::FullScreen: toggle_fullscreen(); break;
    case KeyAction::FrameTimes: overlay_ = !overlay_; break;
    case KeyAction::Controls: controls_ = !controls_; break;
    default: break;
  }
}

// Full screen is asked of the window manager. Where there is none (a bare X
// server), SDL reports the display's size while the window keeps its own, and
// the picture would fill only a corner: so the window is first moved and sized
// over the whole display itself, and put back where it was afterwards.
void App::toggle_fullscreen() {
#ifdef __EMSCRIPTEN__
  // In the page the page decides (web/page.js): the whole page goes full screen, as with its
  // button, and the canvas follows it. Without the page's hook, Emscripten asks for the canvas
  // alone; the browser grants that only while it handles a press, so the request waits for
  // the next one (the release of the key or button that asked for it).
  if (page_toggle_fullscreen()) return;
  EmscriptenFullscreenChangeEvent status{};
  if (emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isFullscreen)
    emscripten_exit_fullscreen();
  else
    emscripten_request_fullscreen("#canvas", 1);
#else
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (full) {
    SDL_SetWindowFullscreen(window_, 0);
    if (windowed_.w > 0 && windowed_.h > 0) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    return;
  }
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &screen) == 0) {
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
  }
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
#endif
}

#ifdef __EMSCRIPTEN__
void App::take_page_typing() {
  const Uint32 window = SDL_GetWindowID(window_);
  char piece[sizeof(SDL_TextInputEvent::text)];
  for (int n = 0; n < 64; ++n) {  // a paste of a page of text still leaves the frame its time
    const int got = page_take_typed(piece, static_cast<int>(sizeof piece));
    if (got == 0) return;
    SDL_Event e{};
    if (got < 0) {
      e.type = SDL_KEYDOWN;
      e.key.windowID = window;
      e.key.state = SDL_PRESSED;
      e.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
      e.key.keysym.sym = SDLK_BACKSPACE;
      SDL_PushEvent(&e);
      e.type = SDL_KEYUP;
      e.key.state = SDL_RELEASED;
      SDL_PushEvent(&e);
      continue;
    }
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::memcpy(e.text.text, piece, static_cast<size_t>(got) + 1);
    SDL_PushEvent(&e);
  }
}

void App::fit_canvas() {
  double css_w = 0, css_h = 0;
  if (emscripten_get_element_css_size("#canvas", &css_w, &css_h) != EMSCRIPTEN_RESULT_SUCCESS) return;
  const int w = static_cast<int>(std::lround(css_w)), h = static_cast<int>(std::lround(css_h));
  if (w < 1 || h < 1) return;  // hidden: the game keeps the last size
  const double ratio = std::max(emscripten_get_device_pixel_ratio(), 0.25);
  const int pixels_w = static_cast<int>(std::lround(css_w * ratio));
  const int pixels_h = static_cast<int>(std::lround(css_h * ratio));
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (ww != w || wh != h) SDL_SetWindowSize(window_, w, h);
  int cw = 0, ch = 0;
  emscripten_get_canvas_element_size("#canvas", &cw, &ch);
  if (cw != pixels_w || ch != pixels_h) emscripten_set_canvas_element_size("#canvas", pixels_w, pixels_h);
}
#endif

bool App::one_frame(int index, float dt, bool screenshot) {
  FrameMarks marks;
  const auto start = marks.start = Clock::now();
  run_due_commands(index);
  // What the system has queued comes first, then the scripted events.
  SDL_PumpEvents();
#ifdef __EMSCRIPTEN__
  take_page_typing();
#endif
  script_.push_due(index);
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_event(e);
  for (KeyAction a : input_.take_actions()) run_key_action(a);

  // What the widgets did last frame happens before this frame's logic.
  ui_.run_queued(engine_.world());
  AdService& ads = engine_.ads();
  if (ui_.take_ad_close()) ads.close_current();
  // The player watches the advertisement on screen: played to its end, a
  // rewarded one earns its reward. Meanwhile the game takes no input.
  if (const auto shown = ads.current()) {
    if (ad_screen(*shown, ads.now()).reward_due) ads.earn_reward();
    input_.block_game();
  }

  int ww = 0, wh = 0;
#ifdef __EMSCRIPTEN__
  fit_canvas();
  emscripten_get_canvas_element_size("#canvas", &drawable_.x, &drawable_.y);
#else
  SDL_GL_GetDrawableSize(window_, &drawable_.x, &drawable_.y);
#endif
  SDL_GetWindowSize(window_, &ww, &wh);
  // A minimised window keeps playing but draws nothing; the game keeps the
  // last real screen size.
  const bool hidden = drawable_.x <= 0 || drawable_.y <= 0 || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED);
  if (!hidden) {
    pixel_scale_ = glm::vec2(drawable_) / glm::max(glm::vec2(ww, wh), glm::vec2(1));
    engine_.set_viewport(glm::vec2(drawable_));
    input_.set_window_scale(pixel_scale_);
    input_.set_drawable_size(glm::vec2(drawable_));
  }
  steer_with_pad(dt);
  input_.apply(engine_.input());
  ui_.steer_joystick(engine_.world(), input_, pixel_scale_);
  pan_with_pad(ads.current().has_value());

  const auto logic_start = marks.logic_start = Clock::now();
  engine_.frame(dt);
  const auto logic_end = marks.logic_end = Clock::now();

  if (engine_.screen_never_sleeps && !screen_kept_on_) {
    SDL_DisableScreenSaver();
    screen_kept_on_ = true;
  }

  const bool shoot = screenshot || script_.shot_due(index);
  if (hidden && !shoot) {
#ifndef __EMSCRIPTEN__
    SDL_Delay(16);  // nothing is shown, so nothing paces the loop (the page's browser paces it)
#endif
    const auto end = Clock::now();
    recent_.add(ms_between(start, end), ms_between(logic_start, logic_end));
    return true;
  }
  // Pictures must not depend on the machine's speed: they keep the full resolution.
  resolution_.set_adaptive(!shoot && !fixed_steps_ && !engine_.process().full_resolution && !options_.view_scale);
  renderer_->set_scale(options_.view_scale ? *options_.view_scale : resolution_.scale());
  renderer_->draw(engine_.world(), drawable_.x, drawable_.y, dt);
  marks.drawn = Clock::now();

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The UI reads the same pointer as the game, so pushed events and real
  // ones reach it alike.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = input_.pointer_in_window()
                    ? ImVec2(input_.pointer().x / pixel_scale_.x, input_.pointer().y / pixel_scale_.y)
                    : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = input_.ui_button();
  ImGui::NewFrame();
  ui_events_.next_frame();
  input_.set_keyboard_taken(io.WantTextInput || ads.current().has_value());
#ifdef __EMSCRIPTEN__
  if (io.WantTextInput != text_wanted_) page_text_input(io.WantTextInput);
#endif
  text_wanted_ = io.WantTextInput;
  ui_.set_catalogue(&engine_.catalogue());
  ui_.show_ad(ads.current(), ads.now());
  if (engine_.world()) draw_effect_labels(renderer_->effects(), *engine_.world(), pixel_scale_);
  ui_.draw(engine_.world(), engine_.ui(), input_, pixel_scale_);
  if (overlay_) ui_.draw_overlay(recent_.summary());
  if (controls_) ui_.draw_controls(input_.bindings());
  ImGui::Render();
  marks.ui_built = Clock::now();
  // The UI above was built while the rasteriser drew the view; the stretch
  // is the first thing that reads it.
  ui_renderer_.draw(*ImGui::GetDrawData(), ui_state_, renderer_->present_view());
  renderer_->finish_frame();
  marks.ui_drawn = Clock::now();
  input_.end_ui_frame();
  // The picture is the back buffer just before it is shown.
  bool written = true;
  for (const std::string& file : script_.take_shots(index)) written = write_screenshot(file) && written;
  if (screenshot) written = write_screenshot(options_.screenshot->string()) && written;

  const auto before_swap = marks.before_swap = Clock::now();
  SDL_GL_SwapWindow(window_);
  const auto end = marks.end = Clock::now();
  if (frame_log_.is_open()) log_frame(index, dt, marks);
  recent_.add(ms_between(start, end), ms_between(logic_start, logic_end));
  // A swap that waits for the display says nothing about the work: then only
  // what came before it counts.
  resolution_.add_frame(ms_between(start, paced_ ? before_swap : end));
  if (index >= kBenchmarkWarmup) {
    whole_run_.add(ms_between(start, end), ms_between(logic_start, logic_end));
    const float scale = renderer_->stats().scale;
    scale_sum_ += scale;
    scale_min_ = std::min(scale_min_, scale);
    ++scale_frames_;
    if (renderer_->stats().shadow_rebuilt) ++rebuilds_;
  }
  return written;
}

bool App::open_frame_log() {
  if (!options_.frame_log) return true;
  frame_log_.open(*options_.frame_log);
  if (!frame_log_) {
    std::cerr << "orebase: cannot write the frame log " << options_.frame_log->string() << "\n";
    return false;
  }
  frame_log_ << "frame,dt_ms,frame_ms,input_ms,logic_ms,render_ms,ui_build_ms,ui_draw_ms,swap_ms,"
                "shadow_ms,lit_ms,ground_ms,sky_ms,clear_ms,upscale_ms,scale,still_whole,still_regions,"
                "still_bands,still_drawn,shadow_draws,draws,ui_draws\n";
  return true;
}

// The phases of the frame in the order they ran; the passes are the
// renderer's own CPU times within `render_ms`.
void App::log_frame(int index, float dt, const FrameMarks& m) {
  const RenderStats& r = renderer_->stats();
  frame_log_ << index << std::fixed << std::setprecision(3) << ',' << dt * 1000.f << ',' << ms_between(m.start, m.end)
             << ',' << ms_between(m.start, m.logic_start) << ',' << ms_between(m.logic_start, m.logic_end) << ','
             << ms_between(m.logic_end, m.drawn) << ',' << ms_between(m.drawn, m.ui_built) << ','
             << ms_between(m.ui_built, m.ui_drawn) << ',' << ms_between(m.before_swap, m.end) << ','
             << r.shadow.cpu_ms << ',' << r.lit.cpu_ms << ',' << r.ground.cpu_ms << ',' << r.sky.cpu_ms << ','
             << r.clear.cpu_ms << ',' << r.upscale.cpu_ms << ',' << std::setprecision(2) << r.scale << ','
             << r.still_whole << ',' << r.still_regions << ',' << r.still_bands << ',' << r.still_drawn << ',' << r.shadow_draws << ',' << r.draw_calls
             << ',' << ui_renderer_.stats().draws << '\n';
}

bool App::write_screenshot(const std::string& path) {
  const auto pixels = Renderer::read_pixels(drawable_.x, drawable_.y);
  if (!stbi_write_png(path.c_str(), drawable_.x, drawable_.y, 3, pixels.data(), drawable_.x * 3)) {
    std::cerr << "orebase: cannot write the screenshot " << path << "\n";
    return false;
  }
  spdlog::info("screenshot {} ({} x {})", path, drawable_.x, drawable_.y);
  return true;
}

bool App::start() {
  std::string error;
  if (!open(&error)) {
    std::cerr << "orebase: " << error << "\n";
    exit_code_ = 1;
    return false;
  }
  SDL_GL_GetDrawableSize(window_, &drawable_.x, &drawable_.y);
  engine_.set_viewport(glm::vec2(drawable_));
  if (!open_frame_log() || !load_first_scene() || !feed_script()) {
    exit_code_ = 1;
    return false;
  }
  frames_ = options_.screenshot ? std::max(options_.frames, 1) : options_.frames;
  fixed_steps_ = options_.screenshot || script_.has_shots();
  last_ = Clock::now();
  return true;
}

bool App::frame() {
  if (quit_ || (frames_ != 0 && index_ >= frames_)) return false;
  const auto now = Clock::now();
  // Screenshots step fixed frames so that the same command gives the same picture.
  const float dt = fixed_steps_ ? 1.f / 60.f
                               : std::min(static_cast<float>(ms_between(last_, now) / 1000.0), kMaxFrameTime);
  last_ = now;
  const bool shoot = options_.screenshot && index_ == frames_ - 1;
  if (!one_frame(index_, dt, shoot)) {
    exit_code_ = 1;
    return false;
  }
  ++index_;
  return !quit_ && (frames_ == 0 || index_ < frames_);
}

int App::finish() {
  if (exit_code_ != 0) return exit_code_;
  if (options_.benchmark) {
    const RenderStats& r = renderer_->stats();
    std::cout << "benchmark: " << describe(whole_run_.summary()) << "  draws " << r.draw_calls << " (shadow "
              << r.shadow_draws << ")  triangles " << r.triangles << "  visible " << r.visible << "/" << r.items
              << (r.shadow_cached ? "  still shadows cached" : "") << "  scale mean " << std::fixed
              << std::setprecision(2) << (scale_frames_ ? scale_sum_ / static_cast<double>(scale_frames_) : 1.0)
              << " min " << (scale_frames_ ? scale_min_ : 1.f) << std::endl;
    // The last frame's passes: draw calls / triangles each.
    auto pass = [](const char* name, int draws, long triangles) {
      std::cout << "  " << name << " " << draws << "/" << triangles;
    };
    std::cout << "passes (still shadows drawn anew in " << rebuilds_ << " frames):";
    pass("shadow", r.shadow.draws, r.shadow.triangles);
    pass("lit", r.lit.draws, r.lit.triangles);
    pass("ground", r.ground.draws, r.ground.triangles);
    pass("sky", r.sky.draws, r.sky.triangles);
    pass("clear", r.clear.draws, r.clear.triangles);
    pass("ui", ui_renderer_.stats().draws, ui_renderer_.stats().triangles);
    std::cout << std::endl;
  }
  return 0;
}

}  // namespace

#ifdef __EMSCRIPTEN__
namespace {
// The page's frame callback: the browser calls it once per display frame, and the page's thread
// is never held in between. When the loop ends the program exits with the loop's code.
void page_frame(void* app_pointer) {
  auto* app = static_cast<App*>(app_pointer);
  if (app->frame()) return;
  emscripten_cancel_main_loop();
  const int code = app->finish();
  delete app;
  exit(code);
}
}  // namespace

// The App lives on the heap: the browser's loop goes on after this call has been unwound.
int run_app(Engine& engine, const AppOptions& options) {
  auto* app = new App(engine, options);
  if (!app->start()) {
    const int code = app->exit_code();
    delete app;
    return code;
  }
  emscripten_set_main_loop_arg(page_frame, app, 0, 1);
  return 0;  // not reached: the call above does not return
}
#else
int run_app(Engine& engine, const AppOptions& options) {
  App app(engine, options);
  if (!app.start()) return app.exit_code();
  while (app.frame()) {
  }
  return app.finish();
}
#endif

}  // namespace ob
