/*
 * Reads .glb files through tinygltf into trees of parts with vertices, triangles and rig data, and
 * caches each loaded model by its path. The loader walks the scene's nodes, and for each one
 * builds a part, reads its rig and appends its mesh, pulling attributes and indices out of the
 * file's buffers. Geometry is mirrored in x on the way in, so positions, normals, rotations, rig
 * axes and winding must be changed together. Problems travel up as strings, where empty means
 * success, and the first one ends the load.
 */
#include "platform/model.hpp"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NOEXCEPTION
#define TINYGLTF_USE_CPP14
#include <tiny_gltf.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace ob {

namespace {

// This is 16,777,216 bytes; the error text in load_model_file spells out the same limit and has to
// change with it.
constexpr uintmax_t kMaxModelBytes = 16u << 20;

// Models carry no textures; an image in a file is not an error but is not read.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // True tells tinygltf the image was dealt with, so parsing goes on.
  return true;
}

// One accessor read as floats, `want` components per element; false when the
// accessor does not hold that (or points outside its buffer).
// The bytes an accessor reads, with every index it names checked and its
// elements of `element_size` bytes known to lie inside their buffer.
struct AccessorBytes {
  // Both pointers refer into the tinygltf::Model, so this must not outlive it.
  const tinygltf::Accessor* accessor;
  const std::vector<unsigned char>* buffer;
  size_t start, stride;
};
std::optional<AccessorBytes> accessor_bytes(const tinygltf::Model& m, int index, size_t element_size) {
  if (index < 0 || index >= static_cast<int>(m.accessors.size())) return std::nullopt;
  const auto& a = m.accessors[index];
  if (a.bufferView < 0 || a.bufferView >= static_cast<int>(m.bufferViews.size())) return std::nullopt;
  const auto& view = m.bufferViews[a.bufferView];
  if (view.buffer < 0 || view.buffer >= static_cast<int>(m.buffers.size())) return std::nullopt;
  const auto& buf = m.buffers[view.buffer].data;
  // A byteStride of 0 means the elements are tightly packed.
  const size_t stride = view.byteStride ? view.byteStride : element_size;
  const size_t start = view.byteOffset + a.byteOffset;
  // The last element needs only its own size, not a full stride: 3 elements of 12 bytes at stride
  // 16 from offset 0 need 2 * 16 + 12 = 44 bytes. The count is tested first because count - 1
  // would wrap at 0.
  if (a.count > 0 && start + stride * (a.count - 1) + element_size > buf.size()) return std::nullopt;
  return AccessorBytes{&a, &buf, start, stride};
}

bool read_floats(const tinygltf::Model& m, int index, int want, std::vector<float>& out) {
  if (index < 0 || index >= static_cast<int>(m.accessors.size())) return false;
  const auto& a = m.accessors[index];
  const int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
  // Where four components are wanted, three will do, so colours may be stored as RGB or RGBA.
  if (comps != want && !(want == 4 && comps == 3)) return false;
  int comp_size = 0;
  switch (a.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: comp_size = 4; break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: comp_size = 2; break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: comp_size = 1; break;
    default: return false;
  }
  // Integers are accepted only when marked normalized, because the conversion below divides them
  // by their type's maximum.
  if (comp_size != 4 && !a.normalized) return false;
  const auto bytes = accessor_bytes(m, index, static_cast<size_t>(comps * comp_size));
  if (!bytes) return false;
  const auto& buf = *bytes->buffer;
  const size_t start = bytes->start, stride = bytes->stride;
  // For an accessor with no elements the range check above has not looked at start, so an offset
  // past the buffer is refused here.
  if (start > buf.size()) return false;
  // Filling with 1 gives a three-component colour its fourth value, which the loop never writes.
  out.assign(a.count * static_cast<size_t>(want), 1.f);
  for (size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = buf.data() + start + i * stride;
    for (int c = 0; c < comps; ++c) {
      float v = 0;
      // Copied byte by byte because nothing guarantees that p is aligned for a float.
      if (comp_size == 4) std::memcpy(&v, p + 4 * c, 4);
      else if (comp_size == 2) {
        uint16_t s;
        std::memcpy(&s, p + 2 * c, 2);
        v = s / 65535.f;
      } else {
        // For example, a stored 51 becomes 0.2 and 255 becomes 1.
        v = p[c] / 255.f;
      }
      out[i * static_cast<size_t>(want) + static_cast<size_t>(c)] = v;
    }
  }
  return true;
}

bool read_indices(const tinygltf::Model& m, int index, size_t vertex_count, std::vector<uint32_t>& out) {
  // A negative index means the primitive has no index list: its vertices are taken in order, so 6
  // vertices give 0 to 5, two triangles.
  if (index < 0) {
    out.resize(vertex_count);
    for (size_t i = 0; i < vertex_count; ++i) out[i] = static_cast<uint32_t>(i);
    return true;
  }
  if (index >= static_cast<int>(m.accessors.size())) return false;
  const auto& a = m.accessors[index];
  int size = 0;
  switch (a.componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: size = 4; break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: size = 2; break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: size = 1; break;
    default: return false;
  }
  const auto bytes = accessor_bytes(m, index, static_cast<size_t>(size));
  if (!bytes) return false;
  const auto& buf = *bytes->buffer;
  const size_t start = bytes->start, stride = bytes->stride;
  out.resize(a.count);
  for (size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = buf.data() + start + i * stride;
    uint32_t v = 0;
    if (size == 4) std::memcpy(&v, p, 4);
    else if (size == 2) {
      uint16_t s;
      std::memcpy(&s, p, 2);
      v = s;
    } else {
      v = *p;
    }
    // add_primitive uses these values as subscripts into the part's vertices, so one that is out
    // of range fails the whole read.
    if (v >= vertex_count) return false;
    out[i] = v;
  }
  return true;
}

// glTF is right-handed and the scene left-handed: x is mirrored, which keeps
// a model's front (+z) its front.
glm::vec3 mirrored(glm::vec3 v) { return {-v.x, v.y, v.z}; }

// Appends one primitive to the part and returns what is wrong, or an empty string. All reading and
// checking comes before the first push_back, so a refused primitive leaves the part as it was.
std::string add_primitive(const tinygltf::Model& m, const tinygltf::Primitive& prim, ModelPart& part) {
  // A mode of -1 is one left unset, and triangles are the glTF default.
  if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) return "only triangle meshes are drawn";
  auto pos_it = prim.attributes.find("POSITION");
  if (pos_it == prim.attributes.end()) return "a mesh has no positions";
  std::vector<float> pos, nor, col;
  if (!read_floats(m, pos_it->second, 3, pos)) return "a mesh's positions cannot be read";
  const size_t n = pos.size() / 3;
  if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end())
    if (!read_floats(m, it->second, 3, nor) || nor.size() != pos.size()) return "a mesh's normals cannot be read";
  if (auto it = prim.attributes.find("COLOR_0"); it != prim.attributes.end())
    if (!read_floats(m, it->second, 4, col) || col.size() != n * 4) return "a mesh's colours cannot be read";
  std::vector<uint32_t> idx;
  if (!read_indices(m, prim.indices, n, idx) || idx.size() % 3 != 0) return "a mesh's triangles cannot be read";

  glm::vec4 base(1.f);
  float glow = 0;
  if (prim.material >= 0 && prim.material < static_cast<int>(m.materials.size())) {
    const auto& mat = m.materials[prim.material];
    const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
    if (f.size() == 4) base = glm::vec4(f[0], f[1], f[2], f[3]);
    // The three emission channels shrink to the strongest one: (0.2, 0.5, 0.1) gives 0.5, and an
    // emissive strength of 1.5 raises that to 0.75.
    if (mat.emissiveFactor.size() == 3)
      glow = static_cast<float>(std::max({mat.emissiveFactor[0], mat.emissiveFactor[1], mat.emissiveFactor[2]}));
    if (auto it = mat.extensions.find("KHR_materials_emissive_strength"); it != mat.extensions.end())
      if (it->second.Has("emissiveStrength")) glow *= static_cast<float>(it->second.Get("emissiveStrength").GetNumberAsDouble());
  }
  // The clamp also keeps the tint mark readable: plain vertices end up in 0 to 1 and tinted ones,
  // which get 2 added, in 2 to 3.
  glow = std::clamp(glow, 0.f, 1.f);
  // A "Tint" material takes the scene material's colour (a locked shop marker turns red).
  const bool tinted = prim.material >= 0 && prim.material < static_cast<int>(m.materials.size()) &&
                      m.materials[static_cast<size_t>(prim.material)].name.rfind("Tint", 0) == 0;

  // The file counts indices from each primitive's own first vertex. If the part already holds 24
  // vertices, this primitive's index 0 becomes 24.
  const uint32_t first = static_cast<uint32_t>(part.vertices.size());
  for (size_t i = 0; i < n; ++i) {
    ModelVertex v;
    v.position = mirrored({pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]});
    // The upward normal is a placeholder that the flat shading pass below overwrites; it stays on
    // vertices that belong only to triangles without area.
    v.normal = nor.empty() ? glm::vec3(0, 1, 0) : mirrored({nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]});
    // Only red, green and blue are kept; the alpha of the material and of the vertex colour is
    // dropped.
    glm::vec3 c(base);
    if (!col.empty()) c *= glm::vec3(col[4 * i], col[4 * i + 1], col[4 * i + 2]);
    v.color = c;
    v.glow = tinted ? 2.f + glow : glow;
    part.vertices.push_back(v);
  }
  // The mirror turns the winding: swap two corners so faces point out again.
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    part.indices.push_back(first + idx[t]);
    part.indices.push_back(first + idx[t + 2]);
    part.indices.push_back(first + idx[t + 1]);
  }
  // Without normals in the file, each triangle gets its face's (flat shading).
  if (nor.empty())
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
      // The corners are taken in the swapped order used above, so the cross product points out of
      // the face. A file triangle (0,0,0), (1,0,0), (0,1,0) facing +z becomes a = (0,0,0), b =
      // (0,1,0), c = (-1,0,0), whose cross product is (0,0,1), still +z.
      auto& a = part.vertices[first + idx[t]];
      auto& b = part.vertices[first + idx[t + 2]];
      auto& c = part.vertices[first + idx[t + 1]];
      const glm::vec3 fn = glm::cross(b.position - a.position, c.position - a.position);
      const float len = glm::length(fn);
      // A triangle without area is skipped to avoid dividing by zero. A vertex shared by several
      // triangles keeps the normal of the last one.
      if (len > 0) a.normal = b.normal = c.normal = fn / len;
    }
  return {};
}

// A node's "rig" extras; empty when it has none or it reads, else what is wrong.
std::string read_rig(const tinygltf::Value& extras, PartRig& out) {
  if (!extras.IsObject() || !extras.Has("rig")) return {};
  const tinygltf::Value& r = extras.Get("rig");
  if (!r.IsObject()) return "its rig is not an object";
  static const std::pair<const char*, PartRig::Role> kRoles[] = {
      {"swing", PartRig::Role::Swing}, {"spin", PartRig::Role::Spin}, {"bob", PartRig::Role::Bob},
      {"pulse", PartRig::Role::Pulse}};
  // Unknown fields are refused so that a misspelt one is reported instead of quietly leaving its
  // default in place.
  for (const std::string& key : r.Keys())
    if (key != "role" && key != "axis" && key != "amount" && key != "speed" && key != "phase")
      return "its rig has an unknown field \"" + key + "\"";
  if (!r.Has("role") || !r.Get("role").IsString()) return "its rig has no role";
  const std::string role = r.Get("role").Get<std::string>();
  for (const auto& [name, value] : kRoles)
    if (role == name) out.role = value;
  // This relies on the caller passing a fresh PartRig, whose role is still None when no name
  // matched.
  if (out.role == PartRig::Role::None) return "its rig's role \"" + role + "\" is not swing, spin, bob or pulse";
  // Numbers a model can sensibly hold: a turn a frame at most, a few metres.
  auto number = [&](const char* key, float limit, float& value) -> std::string {
    // An absent number is fine and keeps the default of 0.
    if (!r.Has(key)) return {};
    const tinygltf::Value& v = r.Get(key);
    // A value that is not a number becomes NaN, so the one isfinite test below catches both cases.
    const double d = v.IsNumber() ? v.GetNumberAsDouble() : std::nan("");
    if (!std::isfinite(d) || std::abs(d) > limit)
      return std::string("its rig's ") + key + " is not a number within " + std::to_string(static_cast<int>(limit));
    value = static_cast<float>(d);
    return {};
  };
  std::string problem = number("amount", 100.f, out.amount);
  if (problem.empty()) problem = number("speed", 1000.f, out.speed);
  if (problem.empty()) problem = number("phase", 1000.f, out.phase);
  if (!problem.empty()) return problem;
  const tinygltf::Value* axis = r.Has("axis") ? &r.Get("axis") : nullptr;
  if (!axis || !axis->IsArray() || axis->ArrayLen() != 3) return "its rig's axis is not three numbers";
  glm::vec3 a(0.f);
  for (int i = 0; i < 3; ++i) {
    const tinygltf::Value& c = axis->Get(i);
    const double d = c.IsNumber() ? c.GetNumberAsDouble() : std::nan("");
    if (!std::isfinite(d) || std::abs(d) > 1e3) return "its rig's axis is not three numbers";
    a[i] = static_cast<float>(d);
  }
  // Checked before the switch because normalizing a vector of no length would divide by zero.
  if (glm::length(a) < 1e-6f) return "its rig's axis has no length";
  // Into the model's space: a direction mirrors as a position does, a turning
  // axis as the rotations do (see the nodes below); scaled axes keep theirs.
  switch (out.role) {
    case PartRig::Role::Swing:
    // A mirror also reverses the sense of turning, so the mirrored axis (-x, y, z) is negated to
    // (x, -y, -z): a turn about +y becomes one about -y, while one about x keeps its axis.
    case PartRig::Role::Spin: out.axis = glm::normalize(glm::vec3(a.x, -a.y, -a.z)); break;
    case PartRig::Role::Bob: out.axis = glm::normalize(mirrored(a)); break;
    // Only which components are nonzero matters here: (0, -2, 0.5) becomes (0, 1, 1).
    case PartRig::Role::Pulse: out.axis = glm::vec3(a.x != 0, a.y != 0, a.z != 0); break;
    case PartRig::Role::None: break;
  }
  return {};
}

}  // namespace

glm::mat4 ModelPart::local() const {
  // Read from right to left: a vertex is scaled, then rotated, then moved.
  return glm::translate(glm::mat4(1.f), translation) * glm::mat4_cast(rotation) * glm::scale(glm::mat4(1.f), scale);
}

size_t Model::triangle_count() const {
  size_t n = 0;
  for (const auto& p : parts) n += p.indices.size() / 3;
  return n;
}

int Model::find_part(const std::string& part) const {
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].name == part) return static_cast<int>(i);
  return -1;
}

// One pass is enough because a parent always comes before its children, so its global transform is
// ready when they need it. The caller must give one local transform per part, in the same order.
std::vector<glm::mat4> Model::globals(const std::vector<glm::mat4>& locals) const {
  std::vector<glm::mat4> g(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const int p = parts[i].parent;
    g[i] = p >= 0 ? g[static_cast<size_t>(p)] * locals[i] : locals[i];
  }
  return g;
}

// error must point to a string: each failure path writes to it, and success leaves it untouched.
std::shared_ptr<const Model> load_model_file(const std::filesystem::path& file, std::string* error) {
  const std::string where = file.string();
  std::error_code ec;
  // The error_code overloads report failure without throwing; a directory is also turned away
  // here.
  if (!std::filesystem::is_regular_file(file, ec)) {
    *error = where + ": no such model file";
    return nullptr;
  }
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxModelBytes) {
    *error = where + ": cannot read (or larger than 16 MiB)";
    return nullptr;
  }
  tinygltf::TinyGLTF reader;
  // With the stb decoder compiled out, tinygltf has no image loader of its own and needs this one
  // to get past images.
  reader.SetImageLoader(skip_image, nullptr);
  tinygltf::Model gm;
  std::string err, warn;
  if (!reader.LoadBinaryFromFile(&gm, &err, &warn, where)) {
    // A trailing newline is removed so that the closing parenthesis stays on the same line.
    if (!err.empty() && err.back() == '\n') err.pop_back();
    *error = where + ": not a glTF binary model" + (err.empty() ? std::string() : " (" + err + ")");
    return nullptr;
  }

  auto model = std::make_shared<Model>();
  model->name = file.stem().string();
  // Walk the default scene's node tree, parents first. Every node is a part,
  // meshless ones too, so that a pivot can carry its children.
  const int scene = gm.defaultScene >= 0 ? gm.defaultScene : 0;
  if (scene >= static_cast<int>(gm.scenes.size())) {
    *error = where + ": the file has no scene";
    return nullptr;
  }
  // Marks visited nodes. A node reached twice means a cycle or two parents, and refusing it also
  // guarantees that the walk ends.
  std::vector<char> seen(gm.nodes.size(), 0);
  std::string problem;
  // An explicit stack rather than recursion: a file may chain its nodes as deep as it likes
  // (tens of thousands fit in a small file) and must not run the loader out of stack.
  struct Pending {
    int node;
    int parent;
  };
  std::vector<Pending> stack;
  auto push_children = [&stack](const std::vector<int>& children, int parent) {
    // Pushed in reverse because the stack pops the last one first: for children 4 and 7, 7 goes on
    // before 4, so 4 is visited first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, parent});
  };
  // Turns one node into a part and queues its children. Failure is reported only through problem,
  // which the loop below tests before taking another node.
  auto visit = [&](int node, int parent) {
    if (node < 0 || node >= static_cast<int>(gm.nodes.size()) || seen[static_cast<size_t>(node)]) {
      problem = "the node tree is broken";
      return;
    }
    seen[static_cast<size_t>(node)] = 1;
    const auto& n = gm.nodes[static_cast<size_t>(node)];
    ModelPart part;
    part.name = n.name;
    part.parent = parent;
    // ModelPart stores translation, rotation and scale separately, and nothing here splits a
    // matrix into them.
    if (n.matrix.size() == 16) {
      problem = "node \"" + n.name + "\" uses a matrix (export with translation, rotation and scale)";
      return;
    }
    if (n.translation.size() == 3) part.translation = mirrored({n.translation[0], n.translation[1], n.translation[2]});
    // glm::quat takes w first. A quarter turn about y, stored as (0, 0.707, 0, 0.707), becomes w =
    // 0.707 and y = -0.707.
    if (n.rotation.size() == 4)  // (x, y, z, w), mirrored in x
      part.rotation = glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                -static_cast<float>(n.rotation[1]), -static_cast<float>(n.rotation[2]));
    if (n.scale.size() == 3) part.scale = glm::vec3(n.scale[0], n.scale[1], n.scale[2]);
    if (const std::string bad = read_rig(n.extras, part.rig); !bad.empty()) {
      problem = "node \"" + n.name + "\": " + bad;
      return;
    }
    if (n.mesh >= 0) {
      if (n.mesh >= static_cast<int>(gm.meshes.size())) {
        problem = "node \"" + n.name + "\" names a mesh that is not there";
        return;
      }
      // All primitives of a mesh end up in the same part, so their materials survive only as
      // vertex colour and glow.
      for (const auto& prim : gm.meshes[static_cast<size_t>(n.mesh)].primitives) {
        problem = add_primitive(gm, prim, part);
        if (!problem.empty()) {
          problem = "part \"" + n.name + "\": " + problem;
          return;
        }
      }
    }
    // The place this part is about to take, which its children store as their parent; the scene's
    // root nodes get -1.
    const int index = static_cast<int>(model->parts.size());
    model->parts.push_back(std::move(part));
    push_children(n.children, index);  // depth first, in the file's order: parents before children
  };
  push_children(gm.scenes[static_cast<size_t>(scene)].nodes, -1);
  while (!stack.empty() && problem.empty()) {
    // Copied before the pop because visit pushes onto the same stack.
    const Pending next = stack.back();
    stack.pop_back();
    visit(next.node, next.parent);
  }
  if (!problem.empty()) {
    *error = where + ": " + problem;
    return nullptr;
  }
  // Besides refusing a tree of bare pivots, this ensures at least one vertex for the bounds below,
  // which would otherwise keep their huge starting values.
  if (model->triangle_count() == 0) {
    *error = where + ": the model has no triangles";
    return nullptr;
  }
  std::vector<glm::mat4> rest;
  for (const auto& p : model->parts) rest.push_back(p.local());
  const auto g = model->globals(rest);
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (size_t i = 0; i < model->parts.size(); ++i)
    for (const auto& v : model->parts[i].vertices) {
      // Vertices are in their part's own space, so each goes through its part's global rest
      // transform before it counts towards the bounds.
      const glm::vec3 w = glm::vec3(g[i] * glm::vec4(v.position, 1.f));
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
  model->lo = lo;
  model->hi = hi;
  return model;
}

// Accepts 1 to 64 characters. With no dots or slashes allowed, a name cannot lead out of the model
// directory.
bool valid_model_name(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

ModelLibrary& ModelLibrary::shared() {
  static ModelLibrary library;
  return library;
}

void ModelLibrary::set_dir(const std::filesystem::path& dir) {
  std::lock_guard lock(mutex_);
  // Models cached from an earlier directory stay, but the cache is keyed by full path, so they do
  // not answer for the new one.
  dir_ = dir;
}

std::filesystem::path ModelLibrary::dir() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so a later set_dir does not affect a path already handed
  // out.
  return dir_;
}

// Locks mutex_ through dir(), so it must not be called while that mutex is held: std::mutex is not
// recursive.
std::filesystem::path ModelLibrary::file_of(const std::string& name) const { return dir() / (name + ".glb"); }

bool ModelLibrary::exists(const std::string& name) const {
  std::error_code ec;
  // The name is checked first, so an invalid one never reaches the file system. True says only
  // that the file is there, not that it loads.
  return valid_model_name(name) && std::filesystem::is_regular_file(file_of(name), ec);
}

std::shared_ptr<const Model> ModelLibrary::get(const std::string& name, std::string* error) {
  if (!valid_model_name(name)) {
    *error = "\"" + name + "\" is not a model name (letters, digits, _ and - only)";
    return nullptr;
  }
  const auto file = file_of(name);
  {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(file); it != cache_.end()) return it->second;
  }
  // Loading runs without the lock so that a slow read does not hold up other threads. Two threads
  // may then load the same file; the later store replaces the earlier one, and both callers keep a
  // valid model through their shared_ptr.
  auto model = load_model_file(file, error);
  // Failures are not cached, so the next call tries the file again.
  if (!model) return nullptr;
  std::lock_guard lock(mutex_);
  cache_[file] = model;
  return model;
}

}  // namespace ob
