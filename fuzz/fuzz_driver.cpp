// Driver input lines: any bytes, and well-formed commands with hostile arguments, against the
// demo scene. Every line gets exactly one answer line, a JSON object with "ok" (and an "error"
// text when false); the driver never crashes. Each input may step at most kFrameBudget frames
// in all, so that a legitimate "step a game day" cannot stall the fuzzer.
#include "fuzz_support.hpp"
#include "json_mutator.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "sim/driver.hpp"
#include "sim/driver_ops.hpp"

#include <cmath>
#include <optional>
#include <random>
#include <sstream>

namespace {

using ob::Json;

// Shared by all the lines of one input, not granted to each line: at 60 frames a second it is ten
// seconds of play.
constexpr int64_t kFrameBudget = 600;
constexpr int64_t kDriverMaxFrames = 60LL * 60 * 60 * 24;  // what the driver itself accepts
// Blank lines do not count towards this, since the loop skips them before it counts.
constexpr size_t kMaxLines = 64;

// Filled once by LLVMFuzzerInitialize and then only read by CommandMaker, so that generated
// commands can name things that exist in the scene.
struct Catalogue {
  std::vector<std::string> ids;
  std::vector<std::string> types;
};

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

// A final newline yields no extra empty line, but empty lines in between are kept: "a\n\nb" gives
// three entries. A carriage return stays at the end of its line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Shrinks a legal frame count that would overrun the input's budget; anything the driver must
// refuse (negative, beyond a day, not an integer) passes through untouched. A line nested too
// deeply to be written out again goes as it is when its count fits the budget; empty: leave
// such a line out.
std::optional<std::string> within_budget(const std::string& line, int64_t remaining) {
  // With exceptions off, bad text comes back as a discarded value. Such a line cannot step frames
  // as a command, so it goes to the driver as it is.
  Json c = Json::parse(line, nullptr, false);
  if (c.is_discarded() || !c.is_object() || !c.contains("op") || !c["op"].is_string()) return line;
  const std::string op = c["op"].get<std::string>();
  // This has to come before any dump, which recurses once per level. The branch therefore never
  // rewrites: it either returns the line unchanged or drops it.
  if (ob::fuzz::JsonMutator::depth_of(c) > ob::fuzz::JsonMutator::kMaxDepth) {
    // is_number_integer is also true for unsigned values, so these are excluded here and compared
    // as unsigned in the last branch.
    if (op == "step" && c.contains("frames") && c["frames"].is_number_integer() && !c["frames"].is_number_unsigned()) {
      const int64_t frames = c["frames"].get<int64_t>();
      if (frames > remaining && frames <= kDriverMaxFrames) return std::nullopt;
    } else if (op == "advance" && c.contains("seconds") && c["seconds"].is_number()) {
      const double s = c["seconds"].get<double>();
      if (std::isfinite(s) && s >= 0 && s * 60 > static_cast<double>(remaining - 1) &&
          s * 60 <= static_cast<double>(kDriverMaxFrames))
        return std::nullopt;
    } else if (op == "step" && c.contains("frames") && c["frames"].is_number_unsigned()) {
      // The cast of remaining below needs it to be non-negative; the caller passes at least 2.
      const uint64_t frames = c["frames"].get<uint64_t>();
      if (frames > static_cast<uint64_t>(remaining) && frames <= static_cast<uint64_t>(kDriverMaxFrames))
        return std::nullopt;
    }
    return line;
  }
  if (op == "step" && c.contains("frames") && c["frames"].is_number_integer()) {
    const Json& f = c["frames"];
    // A value above INT64_MAX would turn negative in the conversion below, so it is passed on
    // before that.
    if (f.is_number_unsigned() && f.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return line;
    const int64_t frames = f.get<int64_t>();
    // With 598 frames remaining, a count of 5000 becomes 598, while 6000000 is beyond a day and
    // goes to the driver unchanged.
    if (frames < 0 || frames > kDriverMaxFrames || frames <= remaining) return line;
    c["frames"] = remaining;
  } else if (op == "advance" && c.contains("seconds") && c["seconds"].is_number()) {
    const double s = c["seconds"].get<double>();
    if (!std::isfinite(s) || s < 0 || s * 60 > static_cast<double>(kDriverMaxFrames) || s * 60 <= remaining - 1)
      return line;
    // One frame is held back from the budget. With 598 remaining, 60 seconds would be 3600 frames,
    // so the line becomes 597 / 60 = 9.95 seconds. The max keeps the result from going negative
    // when nothing remains.
    c["seconds"] = static_cast<double>(std::max<int64_t>(0, remaining - 1)) / 60.0;
  } else {
    return line;
  }
  // Only a shrunk line is written anew, which loses its spacing and any repeated keys; the others
  // reach the driver byte for byte.
  return c.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void check_answer(const std::string& line, const std::string& answer) {
  ob::fuzz::check(answer.find('\n') == std::string::npos, "an answer spans lines for: " + line);
  const Json a = Json::parse(answer, nullptr, false);
  ob::fuzz::check(!a.is_discarded() && a.is_object(), "an answer is not a JSON object: " + answer);
  // The checks build on each other: indexing a const Json by a key it lacks is undefined, so
  // contains must come first here and for "error".
  ob::fuzz::check(a.contains("ok") && a["ok"].is_boolean(), "an answer without \"ok\": " + answer);
  if (!a["ok"].get<bool>())
    ob::fuzz::check(a.contains("error") && a["error"].is_string() && !a["error"].get<std::string>().empty(),
                    "a refusal without an error text: " + answer);
}

// ---- generated commands ----------------------------------------------------------------

class CommandMaker {
 public:
  // The seed fixes the whole sequence of draws, so a mutation can be repeated. An extra draw
  // anywhere changes everything generated after it.
  explicit CommandMaker(unsigned seed) : random_(seed) {}

  std::string make() {
    const auto ops = ob::driver_ops();
    Json c = Json::object();
    const size_t choice = pick(ops.size() + 1);  // one past the table: an op the driver does not know
    c["op"] = pick(8) == 0 ? hostile() : choice < ops.size() ? Json(std::string(ops[choice].name)) : Json("nope");
    static const char* keys[] = {"object", "component", "field", "value", "operation", "arg", "name", "tag",
                                 "frames", "seconds", "scene", "key", "kind", "active", "screen", "horizontal",
                                 "vertical", "point", "action", "fill", "text", "reachable"};
    // Draws up to five keys. A key drawn twice overwrites its earlier value, so the command may
    // end up with fewer.
    const size_t n = pick(6);
    for (size_t i = 0; i < n; ++i) {
      const std::string key = keys[pick(std::size(keys))];
      c[key] = value_for(key);
    }
    // Stepping lines with deep nesting: in the count itself, or beside it.
    if (pick(6) == 0 && (c["op"] == "step" || c["op"] == "advance")) {
      const char* count = c["op"] == "step" ? "frames" : "seconds";
      // Indexing inserts a null when the key is absent, which the next line replaces with a value
      // made for the count, so that the nesting usually wraps something plausible.
      Json& target = pick(2) ? c[count] : c["extra"];
      if (target.is_null()) target = value_for(count);
      // Adds between 1 and kMaxDepth - 2 layers. The two levels left over are for the command
      // object itself and for a hostile value that is already an array or object.
      target = nest(target, 1 + pick(pick(2) ? 50 : ob::fuzz::JsonMutator::kMaxDepth - 2));
    }
    return c.dump(-1, ' ', false, Json::error_handler_t::replace);
  }

 private:
  // Uniform over 0 to n - 1. n must not be zero, as n - 1 would wrap to the largest size_t;
  // callers test for empty lists first.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  // One draw in four ignores the key and returns a hostile value; keys without a rule of their own
  // end up there too.
  Json value_for(const std::string& key) {
    if (pick(4) == 0) return hostile();
    const auto& cat = catalogue();
    if (key == "object") return cat.ids.empty() ? hostile() : Json(cat.ids[pick(cat.ids.size())]);
    if (key == "component") return cat.types.empty() ? hostile() : Json(cat.types[pick(cat.types.size())]);
    if (key == "field" || key == "operation") {
      // The type is drawn independently of the command's "component", so the field or operation
      // often belongs to a different type.
      const ob::TypeInfo* t = cat.types.empty() ? nullptr
                                                : ob::TypeRegistry::instance().find(cat.types[pick(cat.types.size())]);
      if (!t) return hostile();
      if (key == "field" && !t->fields.empty()) return t->fields[pick(t->fields.size())].name;
      if (key == "operation" && !t->ops.empty()) return t->ops[pick(t->ops.size())].name;
      return hostile();
    }
    // Gives -20 to 179, so roughly one count in ten is negative.
    if (key == "frames") return Json(static_cast<int64_t>(pick(200)) - 20);
    // Gives -0.5 to 3.49 seconds in steps of a hundredth.
    if (key == "seconds") return Json(static_cast<double>(pick(400)) / 100.0 - 0.5);
    if (key == "scene") return pick(2) ? Json("demo") : hostile();
    if (key == "key") {
      static const char* k[] = {"D_Barrel_S0", "D_Crystal_S0", "Energy0", "58", "UserName", "Key", "Global_Level_0"};
      return k[pick(std::size(k))];
    }
    if (key == "kind") return pick(2) ? "int" : "text";
    if (key == "active") return pick(2) == 0;
    if (key == "screen") return Json::array({hostile_number(), hostile_number()});
    if (key == "horizontal" || key == "vertical") return hostile_number();
    if (key == "point") return Json::array({hostile_number(), hostile_number(), hostile_number()});
    if (key == "action") {
      static const char* a[] = {"earn", "close", "state"};
      return a[pick(std::size(a))];
    }
    if (key == "fill") return pick(2) == 0;
    if (key == "reachable") return pick(3) == 0 ? Json(nullptr) : Json(pick(2) == 0);
    if (key == "text") return pick(2) ? Json("Ann") : hostile();
    return hostile();
  }

  // Wraps from the inside out in a loop, using one shape for all layers: 7 at depth 2 becomes
  // [[7]] or {"a":{"a":7}}.
  Json nest(Json inner, size_t depth) {
    const bool arrays = pick(2) == 0;
    for (size_t i = 0; i < depth; ++i) inner = arrays ? Json::array({std::move(inner)}) : Json::object({{"a", std::move(inner)}});
    return inner;
  }

  Json hostile_number() {
    // Edges of the number types: the 32-bit limits, the largest unsigned 64-bit value, a
    // subnormal, and doubles so large that multiplying by 60 gives infinity.
    static const Json v[] = {Json(0), Json(-1), Json(1e308), Json(-1e308), Json(0.5), Json(int64_t{2147483647}),
                             Json(int64_t{-2147483648LL}), Json(uint64_t{18446744073709551615ULL}), Json(1e-320),
                             Json(640), Json(360)};
    return v[pick(std::size(v))];
  }

  Json hostile() {
    switch (pick(12)) {
      case 0: return nullptr;
      case 1: return true;
      case 2: return hostile_number();
      case 3: return std::string(1 + pick(pick(2) ? 64 : 100000), 'x');
      case 4: return "";
      case 5: return "#";
      case 6: return "#missing/Label";
      case 7: return Json::array({1, "a", nullptr});
      case 8: return Json::object({{"op", "step"}});
      case 9: return "\xff\xfe";
      // These bytes are not valid UTF-8. A plain dump would throw on them; the replace handler in
      // make writes replacement characters instead.
      case 10: return int64_t{-5};
      default: return "ledger";
    }
  }

  std::mt19937 random_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ob::fuzz::quiet_logs();
  ob::MemoryStore store;
  ob::EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  ob::Engine engine(config, store);
  if (engine.load_scene("demo")) {
    // The names are copied as strings, because this engine and its world are gone when the
    // function returns.
    for (const auto& o : engine.world()->objects()) {
      catalogue().ids.push_back(o->id);
      for (const auto& c : o->components()) {
        const std::string& t = c->type().name;
        if (std::find(catalogue().types.begin(), catalogue().types.end(), t) == catalogue().types.end())
          catalogue().types.push_back(t);
      }
    }
  }
  // These must match the names that LLVMFuzzerTestOneInput gives to the ends of its chain; the
  // scene loaded here does not have that chain.
  catalogue().ids.push_back("chain_top");
  catalogue().ids.push_back("chain_end");
  for (const auto& name : ob::TypeRegistry::instance().names())
    if (std::find(catalogue().types.begin(), catalogue().types.end(), name) == catalogue().types.end())
      catalogue().types.push_back(name);
  return 0;
}

// Works on whole lines: replace, insert, delete, repeat, or mutate the JSON within one. A quarter
// of the calls go to libFuzzer's own byte mutations instead, which also reach text that is no
// command at all.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::mt19937 coin(seed);
  if (coin() % 4 == 0) return LLVMFuzzerMutate(data, size, max_size);
  std::vector<std::string> lines = split_lines(std::string(reinterpret_cast<const char*>(data), size));
  CommandMaker maker(seed);
  // Zero is a valid insert position even when there are no lines, so case 1 needs no test for
  // that.
  const size_t at = lines.empty() ? 0 : coin() % lines.size();
  switch (coin() % 5) {
    case 0:
      if (!lines.empty()) {
        lines[at] = maker.make();
        break;
      }
      [[fallthrough]];
    case 1: lines.insert(lines.begin() + static_cast<long>(at), maker.make()); break;
    case 2:
      if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(at));
      break;
    case 3:
      // Inserting an element of the vector into itself is allowed here: the standard requires
      // insert by const reference to cope with it.
      if (!lines.empty()) lines.insert(lines.begin() + static_cast<long>(at), lines[at]);
      break;
    default:
      if (!lines.empty()) {
        auto doc = Json::parse(lines[at], nullptr, false);
        ob::fuzz::JsonMutator m(seed);
        // The depth is measured after the mutation, which may have deepened the document, and
        // before the recursive dump. If any test fails, the line keeps its old text.
        if (!doc.is_discarded() && m.mutate(doc) && ob::fuzz::JsonMutator::depth_of(doc) <= ob::fuzz::JsonMutator::kMaxDepth)
          lines[at] = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
      }
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  // Data has not been written to yet, so the fallback still mutates the original input. Even an
  // unchanged set of lines can outgrow it, by the newline added after the last one.
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

// Builds a fresh store, engine and world for each input, so that no scene changes carry over and a
// failing input can be replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ob::MemoryStore store;
  ob::EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  config.network = false;
  ob::Engine engine(config, store);
  if (!engine.load_scene("demo")) ob::fuzz::fault("the demo scene does not load");
  // Below one object of the scene hangs a chain of parents deeper than any scene file may nest
  // (only code makes such chains); commands reach its ends by the ids "chain_top" and
  // "chain_end".
  {
    ob::World& world = *engine.world();
    const auto& objects = world.objects();
    // The place and length of the chain depend only on the input's size, so the same bytes rebuild
    // the same scene.
    ob::GameObject* at = objects[size % objects.size()];
    // Sizes divisible by 8, zero included, get the very deep chain; size 305 gets 1 + 5 = 6 links.
    const size_t depth = size % 8 == 0 ? 20000 : 1 + size % 300;
    for (size_t i = 0; i < depth; ++i) {
      const bool last = i + 1 == depth;
      // Each new object becomes the parent of the next, which is what makes this a chain rather
      // than a row of siblings.
      at = world.create(i == 0 ? "chain_top" : last ? "chain_end" : "chain" + std::to_string(i), "chain", at);
      at->transform.position = {0.5f, 0.f, 0.f};
    }
  }
  ob::Driver driver(engine);
  size_t fed = 0;
  for (const std::string& raw : split_lines(std::string(reinterpret_cast<const char*>(data), size))) {
    if (raw.find_first_not_of(" \t\r") == std::string::npos) continue;  // the driver skips blank lines
    if (++fed > kMaxLines) break;
    // Time spent is read back from the engine instead of being added up from the commands, so
    // frames stepped by any kind of command count. Rounding absorbs the error of the
    // floating-point seconds.
    const int64_t used = std::llround(engine.real_time() * 60.0);
    const int64_t remaining = kFrameBudget - used;
    // Guarantees that within_budget is given at least 2 frames after the subtraction below.
    if (remaining < 4) break;
    const auto line = within_budget(raw, remaining - 2);  // a tap may add two frames
    if (line) check_answer(*line, driver.handle_line(*line));
  }
  // Runs once after the last line, and only if the commands have left a world loaded.
  if (engine.world()) ob::fuzz::check_structure(*engine.world());
  return 0;
}
