#pragma once
// Shared pieces of the fuzz targets: a quiet logger, a hard check that libFuzzer sees as a
// crash, and the structural check of a loaded world.
#include "platform/reflect_json.hpp"
#include "platform/scene.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace ob::fuzz {

// The game logs every refused input; at fuzzing speed that is only noise. Set OREBASE_FUZZ_LOGS
// to see the logs while replaying one input.
inline void quiet_logs() {
  if (!std::getenv("OREBASE_FUZZ_LOGS")) spdlog::set_level(spdlog::level::off);
}

// A broken promise of the code under test: report it and abort, which libFuzzer records as a
// crash with the input that caused it.
[[noreturn]] inline void fault(const std::string& what) {
  std::fprintf(stderr, "FUZZ FAULT: %s\n", what.c_str());
  std::abort();
}
inline void check(bool ok, const std::string& what) {
  if (!ok) fault(what);
}

// What a loaded (or running) world promises: a tree of objects without cycles whose links agree
// both ways, components that belong to their object, and references that name live objects of
// this world.
inline void check_structure(const World& w) {
  std::unordered_set<const GameObject*> live;
  std::unordered_set<const GameObject*> reaches_root;
  for (const auto& o : w.objects()) live.insert(o);
  auto check_ref = [&](const Json& ref, const std::string& where) {
    if (ref.is_null()) return;
    check(ref.is_string() && ref.get_ref<const std::string&>().size() > 1 &&
              ref.get_ref<const std::string&>()[0] == '#',
          where + ": a reference field wrote " + ref.dump());
    // "#id", "#id/Type" or a binding "#id/Type.Operation(arg)", "#id.SetActive(true)"; ids hold
    // neither '/' nor '.'.
    std::string id = ref.get<std::string>().substr(1);
    id = id.substr(0, id.find_first_of("/."));
    const GameObject* target = w.find_id(id);
    check(target != nullptr, where + ": reference " + ref.dump() + " names no object of the world");
  };
  for (const auto& o : w.objects()) {
    check(&o->world() == &w, o->id + ": belongs to another world");
    if (o->destroyed()) continue;
    if (const GameObject* p = o->parent()) {
      check(live.count(p) > 0, o->id + ": parent is not an object of the world");
      bool listed = false;
      for (const GameObject* c : p->children()) listed = listed || c == o;
      check(listed, o->id + ": not among its parent's children");
    }
    for (const GameObject* c : o->children()) check(c->parent() == o, o->id + ": child with another parent");
    // Up to the root or an object already known to reach it: linear even for very deep chains.
    size_t depth = 0;
    std::vector<const GameObject*> path{o};
    for (const GameObject* a = o->parent(); a && !reaches_root.count(a); a = a->parent()) {
      check(++depth <= w.objects().size(), o->id + ": parent chain has a cycle");
      path.push_back(a);
    }
    reaches_root.insert(path.begin(), path.end());
    for (const auto& c : o->components()) {
      check(&c->object() == o, o->id + ": component " + c->type().name + " belongs elsewhere");
      if (c->removed()) continue;
      for (const auto& f : c->type().fields) {
        const std::string where = o->id + "/" + c->type().name + "." + f.name;
        if (f.kind == "object" || f.kind == "component") {
          check_ref(write_field(f, *c), where);
        } else if (f.kind == "list" && f.remaps()) {
          for (const Json& item : write_field(f, *c)) check_ref(item, where);
        }
      }
    }
  }
}

}  // namespace ob::fuzz
