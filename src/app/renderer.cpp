#include "app/renderer.hpp"
#include "platform/visual.hpp"

#include "app/mesh_shapes.hpp"
#include "app/shaders.hpp"
#include "platform/camera.hpp"
#include "platform/physics_scene.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

namespace ob {

namespace {

// Per instance: model matrix (16), colour (4), normal matrix (9), glow (1),
// its first pose in the palette (1).
constexpr int kInstanceFloats = 31;
// The palette's poses a row (three texels each; see the shaders).
constexpr int kPosesPerRow = 256;

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The still map: its texels must stay small on screen (soft edges, no
// steps); a new one is drawn only when the view moves past a step of its
// fitted window.
constexpr int kStillMapSize = 2048;
constexpr int kMovingMapSize = 1024;
// The fitted window never grows past the scenery, nor shrinks below this.
constexpr float kMinShadowWindow = 12.f;
// How far the view's footprint may reach along a ray that meets no ground.
constexpr float kMaxShadowReach = 90.f;
// The ground is drawn in squares of this side (metres), each culled on its own.
constexpr float kGroundChunk = 32.f;

// Unit mesh vertices as model vertices: white, tinted by the item's colour.
std::vector<ModelVertex> tinted_vertices(const MeshData& d) {
  std::vector<ModelVertex> out;
  for (size_t i = 0; i < d.vertex_count(); ++i) {
    const float* v = &d.vertices[i * 6];
    // Alpha 2 passes the shader's tint test and leaves a glow of 0 once the 2 is taken off.
    out.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {1, 1, 1}, 2.f});
  }
  return out;
}

// Six planes facing inward, taken from a view-projection matrix. A point is inside when -w <= x <=
// w in clip space, and likewise for y and z, so each plane is the matrix's last row plus or minus
// another row. The transpose is there because glm indexes columns. The third pair assumes clip
// depth from -1 to 1.
struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    // Unit normals make the plane distance a length in world units, which sees compares with a
    // radius.
    for (auto& p : planes) p /= glm::length(glm::vec3(p));
  }
  // Errs towards keeping: a sphere that touches a plane counts as seen, and one just outside a
  // corner may too. It rejects only what lies wholly behind one plane.
  bool sees(glm::vec3 c, float r) const {
    for (const auto& p : planes)
      if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

// The result depends on the order in which values are mixed in, so the same numbers in other
// places of a matrix give a different hash.
uint64_t mix_hash(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t item_key(const DrawItem& it) {
  uint64_t what = mix_hash(reinterpret_cast<uintptr_t>(it.source), static_cast<uint64_t>(it.part + 1) * 8 +
                                                                      static_cast<uint64_t>(it.mesh));
  what = mix_hash(what, static_cast<uint64_t>(it.first_index));
  return mix_hash(reinterpret_cast<uintptr_t>(it.object), what);
}

// Rounds a window's extent up to the next step of a geometric ladder, so that
// small changes of the view keep the same window.
float ladder(float extent) {
  float step = kMinShadowWindow;
  while (step < extent) step *= 1.25f;
  return step;
}

// A light-space window [lo, hi] on x and y, as an orthographic projection.
glm::mat4 window_projection(glm::vec2 lo, glm::vec2 hi, glm::vec2 depth) {
  return glm::orthoLH_NO(lo.x, hi.x, lo.y, hi.y, depth.x, depth.y);
}

// World -> the moving map's texture, for the shaders: the square drawn sits
// in its corner, just inside the rim of one texel that is never drawn (see
// the shaders), so clip space [-1, 1] becomes texels [1, 1 + used] of `size`.
glm::mat4 map_lookup(const glm::mat4& view_proj, int used, int size) {
  const float k = static_cast<float>(used) / static_cast<float>(size);
  glm::mat4 inset(1.f);
  inset[0][0] = inset[1][1] = k;
  inset[3][0] = inset[3][1] = static_cast<float>(used + 2) / static_cast<float>(size) - 1.f;
  return inset * view_proj;
}

void fill_texture(unsigned& texture, GLenum internal, GLenum format, GLenum type, int w, int h, bool compare) {
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, compare ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, compare ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (compare) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// Dividing by the length, about 1.151, gives roughly (0.391, -0.869, 0.304). The vector points
// away from the sun, so shading and the light's eye position use its negative.
glm::vec3 sun_direction() { return glm::normalize(glm::vec3(0.45f, -1.0f, 0.35f)); }

std::unique_ptr<Renderer> Renderer::create(std::string* error) {
  std::unique_ptr<Renderer> r(new Renderer());
  // A failed init drops the half-built renderer; its destructor copes because OpenGL ignores
  // deletion of name 0.
  if (!r->init(error)) return nullptr;
  return r;
}

int Renderer::upload(const std::vector<ModelVertex>& vertices, const std::vector<uint32_t>& indices,
                     const std::vector<float>* slots) {
  GpuMesh g;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ebo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ModelVertex)), vertices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = sizeof(ModelVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ModelVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ModelVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ModelVertex, color)));
  // Instance attributes: their buffer offset is set per batch.
  for (int a = 3; a <= 12; ++a) {
    glEnableVertexAttribArray(static_cast<GLuint>(a));
    glVertexAttribDivisor(static_cast<GLuint>(a), 1);
  }
  // Each vertex's moving part; without them every vertex is in slot 0.
  if (slots) {
    glGenBuffers(1, &g.slot_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.slot_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(slots->size() * sizeof(float)), slots->data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(13);
    glVertexAttribPointer(13, 1, GL_FLOAT, GL_FALSE, sizeof(float), nullptr);
  }
  glBindVertexArray(0);
  g.index_count = static_cast<int>(indices.size());
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const auto& v : vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  g.center = vertices.empty() ? glm::vec3(0.f) : (lo + hi) * 0.5f;
  g.radius = vertices.empty() ? 0.f : glm::length(hi - lo) * 0.5f;
  meshes_.push_back(g);
  return static_cast<int>(meshes_.size()) - 1;
}

int Renderer::mesh_of(const DrawItem& it) {
  if (!it.source) return static_cast<int>(it.mesh);
  const ModelPart& part = it.source->parts[static_cast<size_t>(it.part)];
  auto found = part_meshes_.find(&part);
  if (found != part_meshes_.end()) return found->second;
  const int index = upload(part.vertices, part.indices, it.merged ? &it.merged->slot_of_vertex : nullptr);
  part_meshes_[&part] = index;
  return index;
}

glm::vec4 Renderer::sphere_of(const DrawItem& it) {
  const GpuMesh& g = meshes_[static_cast<size_t>(mesh_of(it))];
  // A posed model brings its own bounds; the mesh's are at rest.
  const glm::vec3 center = it.sphere.w > 0 ? glm::vec3(it.sphere) : g.center;
  const float radius = it.sphere.w > 0 ? it.sphere.w : g.radius;
  const glm::vec3 c = glm::vec3(it.model * glm::vec4(center, 1.f));
  const float scale = std::max({glm::length(glm::vec3(it.model[0])), glm::length(glm::vec3(it.model[1])),
                                glm::length(glm::vec3(it.model[2]))});
  return glm::vec4(c, radius * scale);
}

uint64_t Renderer::pose_hash(const DrawItem& it) const {
  if (it.pose < 0 || !it.merged) return 0;
  uint64_t h = 0;
  for (int s = 0; s + 1 < it.merged->slots; ++s) {
    const float* f = glm::value_ptr(poses_[static_cast<size_t>(it.pose + s)]);
    for (int k = 0; k < 16; ++k) {
      uint32_t bits;
      std::memcpy(&bits, f + k, 4);
      h = mix_hash(h, bits);
    }
  }
  return h | 1;  // never 0, the hash of having no pose
}

void Renderer::upload_palette() {
  // The first pose is none (slot 0 of every model), then the frame's.
  const int count = 1 + static_cast<int>(poses_.size());
  const int rows = (count + kPosesPerRow - 1) / kPosesPerRow;
  palette_data_.assign(static_cast<size_t>(rows) * kPosesPerRow * 12, 0.f);
  auto put = [&](int k, const glm::mat4& m) {
    float* row = &palette_data_[static_cast<size_t>(k) * 12];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) row[r * 4 + c] = m[c][r];
  };
  put(0, glm::mat4(1.f));
  for (size_t i = 0; i < poses_.size(); ++i) put(static_cast<int>(i) + 1, poses_[i]);
  glActiveTexture(GL_TEXTURE2);
  if (rows > palette_rows_) {
    palette_rows_ = std::max(rows, 2 * palette_rows_);
    fill_texture(palette_, GL_RGBA32F, GL_RGBA, GL_FLOAT, 3 * kPosesPerRow, palette_rows_, false);
  }
  glBindTexture(GL_TEXTURE_2D, palette_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3 * kPosesPerRow, rows, GL_RGBA, GL_FLOAT, palette_data_.data());
  glActiveTexture(GL_TEXTURE0);
}

bool Renderer::init(std::string* error) {
  lit_program_ = shaders::link(shaders::kLitVertex, shaders::kLitFragment, error);
  if (!lit_program_) return false;
  ground_program_ = shaders::link(shaders::kGroundVertex, shaders::kGroundFragment, error);
  if (!ground_program_) return false;
  lit_still_program_ = shaders::link(shaders::kLitVertex, shaders::kLitStillFragment, error);
  if (!lit_still_program_) return false;
  ground_still_program_ = shaders::link(shaders::kGroundVertex, shaders::kGroundStillFragment, error);
  if (!ground_still_program_) return false;
  shadow_program_ = shaders::link(shaders::kShadowVertex, shaders::kShadowFragment, error);
  if (!shadow_program_) return false;
  sky_program_ = shaders::link(shaders::kSkyVertex, shaders::kSkyFragment, error);
  if (!sky_program_) return false;
  stretch_program_ = shaders::link(shaders::kStretchVertex, shaders::kStretchFragment, error);
  if (!stretch_program_) return false;
  glUseProgram(stretch_program_);
  glUniform1i(glGetUniformLocation(stretch_program_, "u_view"), 0);
  for (auto [sampler, filter] : {std::pair{&copy_sampler_, GL_NEAREST}, std::pair{&stretch_sampler_, GL_LINEAR}}) {
    glGenSamplers(1, sampler);
    glSamplerParameteri(*sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(*sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  for (unsigned p : {lit_program_, ground_program_, lit_still_program_, ground_still_program_}) {
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "u_still_map"), 0);
    glUniform1i(glGetUniformLocation(p, "u_moving_map"), 1);
  }
  for (unsigned p : {lit_program_, lit_still_program_, shadow_program_}) {
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "u_palette"), 2);
  }
  glUseProgram(0);

  for (UnitMesh m : {UnitMesh::Box, UnitMesh::Sphere, UnitMesh::Cylinder, UnitMesh::Plane}) {
    const MeshData data = unit_mesh(m);
    upload(tinted_vertices(data), data.indices);
  }
  glGenBuffers(1, &instance_vbo_);
  glGenVertexArrays(1, &sky_vao_);

  auto depth_map = [&](ShadowMap& map, int size) {
    map.size = size;
    map.used = size - 2;
    fill_texture(map.texture, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, size, size, true);
    glGenFramebuffers(1, &map.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The rim starts cleared ("lit"), and nothing is ever drawn into it.
    if (status == GL_FRAMEBUFFER_COMPLETE) {
      glClearDepth(1);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return status == GL_FRAMEBUFFER_COMPLETE;
  };
  if (!depth_map(still_maps_[0], kStillMapSize) || !depth_map(still_maps_[1], kStillMapSize) ||
      !depth_map(moving_map_, kMovingMapSize)) {
    *error = "the shadow map framebuffer is incomplete";
    return false;
  }
  return true;
}

Renderer::~Renderer() {
  for (auto& g : meshes_) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ebo);
    glDeleteBuffers(1, &g.slot_vbo);
  }
  glDeleteBuffers(1, &instance_vbo_);
  glDeleteTextures(1, &palette_);
  glDeleteVertexArrays(1, &sky_vao_);
  for (ShadowMap* m : {&still_maps_[0], &still_maps_[1], &moving_map_}) {
    glDeleteFramebuffers(1, &m->fbo);
    glDeleteTextures(1, &m->texture);
  }
  glDeleteFramebuffers(1, &target_fbo_);
  glDeleteTextures(1, &target_color_);
  glDeleteTextures(1, &target_depth_);
  glDeleteProgram(lit_program_);
  glDeleteProgram(ground_program_);
  glDeleteProgram(lit_still_program_);
  glDeleteProgram(ground_still_program_);
  glDeleteProgram(shadow_program_);
  glDeleteProgram(sky_program_);
  glDeleteProgram(stretch_program_);
  glDeleteSamplers(1, &copy_sampler_);
  glDeleteSamplers(1, &stretch_sampler_);
}

void Renderer::set_scale(float scale) {
  scale_ = std::clamp(scale, 0.25f, 1.f);
}

bool Renderer::ensure_target(int width, int height) {
  if (target_fbo_ && target_w_ == width && target_h_ == height) return target_ok_;
  // In the window's own layout (blue first on the desktop), so the copy to it
  // is a plain one; the page's WebGL has only RGBA.
#ifdef __EMSCRIPTEN__
  fill_texture(target_color_, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height, false);
#else
  fill_texture(target_color_, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, width, height, false);
#endif
  fill_texture(target_depth_, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width, height, false);
  if (!target_fbo_) glGenFramebuffers(1, &target_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, target_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_color_, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, target_depth_, 0);
  target_ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!target_ok_) spdlog::error("the 3D view's target ({} x {}) is incomplete: the view draws without depth", width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state_.reset();
  target_w_ = width;
  target_h_ = height;
  return target_ok_;
}

void Renderer::prepare_scenery(const World& w) {
  if (scenery_world_ == w.serial()) return;
  scenery_world_ = w.serial();
  // The last world's ground goes with it (a new one may reuse its addresses).
  if (terrain_)
    for (const ModelPart& part : terrain_->parts)
      if (auto found = part_meshes_.find(&part); found != part_meshes_.end()) {
        GpuMesh& g = meshes_[static_cast<size_t>(found->second)];
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
        g = {};
        part_meshes_.erase(found);
      }
  terrain_.reset();
  scenery_.clear();
  still_cache_.reset();
  TerrainMesh t = build_terrain(w);
  if (!t.model) return;
  // The ground and every rock on it are one mesh: they never move.
  auto merged = std::make_shared<Model>(*t.model);
  ModelPart& ground = merged->parts.front();
  for (const Scatter& s : t.scatter) {
    std::string error;
    auto rock = ModelLibrary::shared().get(s.model, &error);
    if (!rock) continue;  // scenery only: a missing rock leaves a bare slope
    const glm::mat4 m = glm::scale(glm::rotate(glm::translate(glm::mat4(1.f), s.position), glm::radians(s.yaw),
                                               glm::vec3(0, 1, 0)),
                                   glm::vec3(s.scale));
    std::vector<glm::mat4> rest;
    for (const auto& p : rock->parts) rest.push_back(p.local());
    const auto g = rock->globals(rest);
    for (size_t i = 0; i < rock->parts.size(); ++i) {
      const ModelPart& part = rock->parts[i];
      const glm::mat4 to_world = m * g[i];
      const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(to_world)));
      const uint32_t base = static_cast<uint32_t>(ground.vertices.size());
      for (ModelVertex v : part.vertices) {
        v.position = glm::vec3(to_world * glm::vec4(v.position, 1.f));
        v.normal = glm::normalize(normal * v.normal);
        ground.vertices.push_back(v);
      }
      for (uint32_t index : part.indices) ground.indices.push_back(base + index);
    }
  }
  // Cut into square chunks, so that the view and the still map draw only
  // the ground they cover.
  std::map<std::pair<int, int>, ModelPart> chunks;
  for (size_t i = 0; i + 2 < ground.indices.size(); i += 3) {
    const ModelVertex* tri[3] = {&ground.vertices[ground.indices[i]], &ground.vertices[ground.indices[i + 1]],
                                 &ground.vertices[ground.indices[i + 2]]};
    const glm::vec3 mid = (tri[0]->position + tri[1]->position + tri[2]->position) / 3.f;
    ModelPart& chunk = chunks[{static_cast<int>(std::floor(mid.x / kGroundChunk)),
                               static_cast<int>(std::floor(mid.z / kGroundChunk))}];
    for (const ModelVertex* v : tri) {
      chunk.indices.push_back(static_cast<uint32_t>(chunk.vertices.size()));
      chunk.vertices.push_back(*v);
    }
  }
  scenery_lo_ = glm::vec3(1e30f);
  scenery_hi_ = glm::vec3(-1e30f);
  for (const auto& v : ground.vertices) {
    scenery_lo_ = glm::min(scenery_lo_, v.position);
    scenery_hi_ = glm::max(scenery_hi_, v.position);
  }
  merged->parts.clear();
  for (auto& [cell, chunk] : chunks) {
    chunk.name = "ground";
    merged->parts.push_back(std::move(chunk));
  }
  terrain_ = merged;
  for (size_t i = 0; i < terrain_->parts.size(); ++i) {
    DrawItem it;
    it.source = terrain_.get();
    it.part = static_cast<int>(i);
    scenery_.push_back(it);
  }
}

void Renderer::build_batches(const std::vector<const DrawItem*>& items, std::vector<Batch>& out) {
  // Items sharing a mesh (and the run of it they draw) go out as one instanced call.
  std::vector<std::pair<int, const DrawItem*>> keyed;
  keyed.reserve(items.size());
  for (const DrawItem* it : items) keyed.push_back({mesh_of(*it), it});
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->first_index < b.second->first_index;
  });
  for (const auto& [mesh, it] : keyed) {
    const int index = static_cast<int>(instance_data_.size() / kInstanceFloats);
    if (out.empty() || out.back().mesh != mesh || out.back().first_index != it->first_index)
      out.push_back({mesh, it->first_index, it->index_count, index, 0});
    ++out.back().count;
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(it->model)));
    instance_data_.insert(instance_data_.end(), glm::value_ptr(it->model), glm::value_ptr(it->model) + 16);
    instance_data_.insert(instance_data_.end(), glm::value_ptr(it->color), glm::value_ptr(it->color) + 4);
    instance_data_.insert(instance_data_.end(), glm::value_ptr(normal), glm::value_ptr(normal) + 9);
    instance_data_.push_back(it->glow);
    instance_data_.push_back(it->pose >= 0 ? static_cast<float>(it->pose) : 0.f);
  }
}

void Renderer::upload_instances() {
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)), instance_data_.data(),
               GL_STREAM_DRAW);
}

void Renderer::draw_batches(const std::vector<Batch>& batches, PassStats& pass) {
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  const GLsizei stride = kInstanceFloats * sizeof(float);
  for (const Batch& b : batches) {
    const GpuMesh& g = meshes_[static_cast<size_t>(b.mesh)];
    glBindVertexArray(g.vao);
    const size_t base = static_cast<size_t>(b.first) * kInstanceFloats * sizeof(float);
    auto at = [&](size_t floats) { return reinterpret_cast<void*>(base + floats * sizeof(float)); };
    for (int c = 0; c < 4; ++c)
      glVertexAttribPointer(static_cast<GLuint>(3 + c), 4, GL_FLOAT, GL_FALSE, stride, at(static_cast<size_t>(4 * c)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, at(16));
    for (int c = 0; c < 3; ++c)
      glVertexAttribPointer(static_cast<GLuint>(8 + c), 3, GL_FLOAT, GL_FALSE, stride, at(static_cast<size_t>(20 + 3 * c)));
    glVertexAttribPointer(11, 1, GL_FLOAT, GL_FALSE, stride, at(29));
    glVertexAttribPointer(12, 1, GL_FLOAT, GL_FALSE, stride, at(30));
    const int count = b.index_count < 0 ? g.index_count : b.index_count;
    glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<size_t>(b.first_index) * sizeof(uint32_t)), b.count);
    ++pass.draws;
    pass.triangles += static_cast<long>(count / 3) * b.count;
  }
  glBindVertexArray(0);
}

void Renderer::fit_shadows(const Camera& camera, const std::vector<const DrawItem*>& moving) {
  // The sun's view is fixed for the world: it looks at the scenery's centre.
  glm::vec3 lo = scenery_lo_, hi = scenery_hi_;
  if (!terrain_) {
    const DrawBounds b = draw_bounds(items_, &poses_);
    lo = b.center - glm::vec3(b.radius);
    hi = b.center + glm::vec3(b.radius);
  }
  const glm::vec3 center = (lo + hi) * 0.5f;
  const float reach = std::max(glm::length(hi - lo) * 0.5f, 1.f);
  const glm::vec3 sun = sun_direction();
  light_view_ = glm::lookAtLH(center - sun * (reach + 20.f), center, glm::vec3(0, 1, 0));
  // Depth: everything of the scenery, and up to 20 m above it.
  light_depth_ = glm::vec2(1.f, 2.f * reach + 40.f);
  glm::vec2 all_lo(1e30f), all_hi(-1e30f);
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y + 20.f : lo.y, (i & 4) ? hi.z : lo.z);
    const glm::vec2 l = glm::vec2(light_view_ * glm::vec4(c, 1.f));
    all_lo = glm::min(all_lo, l);
    all_hi = glm::max(all_hi, l);
  }

  // The still map covers what the camera sees of the ground: the corners and
  // edges of the view, met with the ground plane (or as far as they reach).
  const glm::mat4 inv = glm::inverse(view_proj_);
  const glm::vec3 eye = camera.object().world_position();
  const float ground_y = terrain_ ? center.y : lo.y;
  glm::vec2 view_lo(1e30f), view_hi(-1e30f);
  for (int i = 0; i < 9; ++i) {
    const glm::vec2 ndc(static_cast<float>(i % 3) - 1.f, static_cast<float>(i / 3) - 1.f);
    const glm::vec4 far = inv * glm::vec4(ndc, 1.f, 1.f);
    const glm::vec3 dir = glm::normalize(glm::vec3(far) / far.w - eye);
    float t = kMaxShadowReach;
    if (dir.y < -1e-3f) t = std::min(t, (ground_y - eye.y) / dir.y);
    for (const glm::vec3& p : {eye + dir * std::max(t, 0.f), eye}) {
      const glm::vec2 l = glm::vec2(light_view_ * glm::vec4(p, 1.f));
      view_lo = glm::min(view_lo, l);
      view_hi = glm::max(view_hi, l);
    }
  }
  // Things standing up from the ground are seen a little beyond it.
  view_lo -= 4.f;
  view_hi += 4.f;
  view_lo = glm::max(view_lo, all_lo);
  view_hi = glm::min(view_hi, all_hi);
  if (view_hi.x <= view_lo.x || view_hi.y <= view_lo.y) {
    view_lo = all_lo;
    view_hi = all_hi;
  }
  view_lo_ = view_lo;
  view_hi_ = view_hi;
  // Snapped to a ladder of sizes and to an eighth of the window, so that the
  // cached map stays valid while the view drifts.
  const float size = ladder(std::max(view_hi.x - view_lo.x, view_hi.y - view_lo.y));
  const float step = size / 8.f;
  const glm::vec2 mid = glm::round((view_lo + view_hi) * 0.5f / step) * step;
  const glm::vec2 half(size * 0.5f + step);
  fitted_.light_view = light_view_;
  fitted_.lo = mid - half;
  fitted_.hi = mid + half;
  fitted_.depth = light_depth_;

  // The moving map fits around what moves, inside the still map's window.
  glm::vec2 m_lo(1e30f), m_hi(-1e30f);
  for (const DrawItem* it : moving) {
    const glm::vec4 s = sphere_of(*it);
    const glm::vec2 l = glm::vec2(light_view_ * glm::vec4(glm::vec3(s), 1.f));
    m_lo = glm::min(m_lo, l - s.w);
    m_hi = glm::max(m_hi, l + s.w);
  }
  m_lo = glm::max(m_lo, mid - half);
  m_hi = glm::min(m_hi, mid + half);
  moving_on_ = !moving.empty() && m_hi.x > m_lo.x && m_hi.y > m_lo.y;
  if (moving_on_) {
    float msize = std::min(ladder(std::max(m_hi.x - m_lo.x, m_hi.y - m_lo.y)), 2.f * half.x);
    // Texels no finer than the still map's: movers' shadows look the same
    // as the rest, and a small window fills a corner of the map instead of
    // all of it (the map is drawn every frame).
    const float still_texel = 2.f * half.x / static_cast<float>(kStillMapSize);
    moving_map_.used = std::clamp(static_cast<int>(std::ceil(msize / still_texel)), 64, moving_map_.size - 2);
    const float texel = msize / static_cast<float>(moving_map_.used);
    // Whole texels only, so that the shadows of movers do not shimmer.
    const glm::vec2 mmid = glm::round((m_lo + m_hi) * 0.5f / texel) * texel;
    msize = texel * static_cast<float>(moving_map_.used);
    moving_map_.view_proj = window_projection(mmid - msize * 0.5f, mmid + msize * 0.5f, light_depth_) * light_view_;
    moving_map_.lookup = map_lookup(moving_map_.view_proj, moving_map_.used, moving_map_.size);
  }
}

void Renderer::shadow_pass(const ShadowPlan& plan, const std::vector<const DrawItem*>& casters,
                           const std::vector<const DrawItem*>& moving) {
  const auto t0 = Clock::now();
  PassState pass;
  pass.program = shadow_program_;
  pass.color_write = false;
  // Slope-scaled: faces the sun grazes get the larger push.
  pass.polygon_offset[0] = 2.f;
  pass.polygon_offset[1] = 2.f;
  const GLint u_vp = glGetUniformLocation(shadow_program_, "u_light_view_proj");
  // Every draw of the frame's maps, then one upload of their instances.
  struct Job {
    const ShadowMap* map;
    glm::mat4 view_proj;
    const TexelRect* clear;  // null: drawn over what is there
    std::vector<Batch> batches;
  };
  std::vector<Job> jobs;
  auto add = [&](const ShadowMap& map, const glm::mat4& vp, const TexelRect* clear, const std::vector<int>& which) {
    std::vector<const DrawItem*> items;
    for (int i : which) items.push_back(casters[static_cast<size_t>(i)]);
    Job job{&map, vp, clear, {}};
    build_batches(items, job.batches);
    jobs.push_back(std::move(job));
    if (&map != &moving_map_) stats_.still_drawn += static_cast<int>(which.size());
  };
  auto add_map = [&](const ShadowMap& map, const MapDraws& d) {
    const glm::mat4 vp = d.window.view_proj();
    for (const auto& r : d.regions) add(map, vp, &r.rect, r.casters);
    if (!d.added.empty()) add(map, vp, nullptr, d.added);
    stats_.still_regions += static_cast<int>(d.regions.size());
  };
  ShadowMap& next = still_maps_[1 - still_in_use_];
  add_map(still_map(), plan.still);
  if (plan.next_on) add_map(next, plan.next);
  stats_.still_regions -= plan.bands;
  stats_.still_bands = plan.bands;
  std::vector<const DrawItem*> movers(moving.begin(), moving.end());
  const TexelRect whole_moving{0, 0, moving_map_.size, moving_map_.size};
  if (moving_on_) {
    Job job{&moving_map_, moving_map_.view_proj, &whole_moving, {}};
    build_batches(movers, job.batches);
    jobs.push_back(std::move(job));
  }
  upload_instances();
  for (const Job& job : jobs) {
    // Nothing is drawn into a map's rim (see the shaders), and the moving
    // map is drawn in its used corner, just inside it.
    const int size = job.map->size;
    const bool corner = job.map == &moving_map_;
    pass.framebuffer = job.map->fbo;
    pass.viewport[0] = pass.viewport[1] = corner ? 1 : 0;
    pass.viewport[2] = pass.viewport[3] = corner ? job.map->used : size;
    const TexelRect whole{0, 0, size, size};
    const TexelRect& r = job.clear ? *job.clear : whole;
    const TexelRect inner{std::max(r.x0, 1), std::max(r.y0, 1), std::min(r.x1, size - 1), std::min(r.y1, size - 1)};
    if (inner.empty()) continue;
    pass.scissor = true;
    pass.scissor_box[0] = inner.x0;
    pass.scissor_box[1] = inner.y0;
    pass.scissor_box[2] = inner.x1 - inner.x0;
    pass.scissor_box[3] = inner.y1 - inner.y0;
    state_.apply(pass);
    glUniformMatrix4fv(u_vp, 1, GL_FALSE, glm::value_ptr(job.view_proj));
    if (job.clear) glClear(GL_DEPTH_BUFFER_BIT);
    draw_batches(job.batches, stats_.shadow);
  }
  instance_data_.clear();
  if (plan.next_on) next.view_proj = plan.next.window.view_proj();
  if (plan.swap) still_in_use_ = 1 - still_in_use_;
  still_map().view_proj = still_cache_.window().view_proj();
  stats_.shadow_rebuilt = *plan.whole != 0;
  stats_.still_whole = plan.whole;
  stats_.shadow_cached = !stats_.shadow_rebuilt;
  stats_.shadow.cpu_ms = ms_since(t0);
}

void Renderer::set_light_uniforms(unsigned program, const World& w) {
  const Environment& env = w.environment();
  glUniformMatrix4fv(glGetUniformLocation(program, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj_));
  const ShadowMap& still = still_maps_[still_in_use_];
  glUniformMatrix4fv(glGetUniformLocation(program, "u_still_vp"), 1, GL_FALSE, glm::value_ptr(still.view_proj));
  glUniformMatrix4fv(glGetUniformLocation(program, "u_moving_vp"), 1, GL_FALSE, glm::value_ptr(moving_map_.lookup));
  glUniform1f(glGetUniformLocation(program, "u_moving_on"), moving_on_ ? 1.f : 0.f);
  glUniform1f(glGetUniformLocation(program, "u_shadows"), shadows_ ? 1.f : 0.f);
  glUniform3fv(glGetUniformLocation(program, "u_sun_direction"), 1, glm::value_ptr(sun_direction()));
  // About one texel of the still map, in world units.
  const float texel = 2.f / (glm::length(glm::vec3(glm::row(still.view_proj, 0))) * static_cast<float>(still.size));
  glUniform1f(glGetUniformLocation(program, "u_normal_offset"), texel);
  glUniform2f(glGetUniformLocation(program, "u_still_texel"), 1.f / static_cast<float>(still.size),
              1.f / static_cast<float>(still.size));
  glUniform3fv(glGetUniformLocation(program, "u_ambient_sky"), 1, glm::value_ptr(glm::vec3(env.ambient_sky)));
  glUniform3fv(glGetUniformLocation(program, "u_ambient_ground"), 1, glm::value_ptr(glm::vec3(env.ambient_ground)));
  glUniform3fv(glGetUniformLocation(program, "u_sunlight"), 1, glm::value_ptr(glm::vec3(env.sunlight)));
}

void Renderer::draw(const World* world, int width, int height, float dt) {
  stats_ = {};
  state_.reset();  // the UI's back end changed GL state since the last frame
  const Camera* camera = world ? main_camera(*world) : nullptr;
  const glm::vec4 bg = camera ? glm::vec4(camera->background) : glm::vec4(0.02f, 0.02f, 0.06f, 1);
  window_w_ = width;
  window_h_ = height;
  // The window holds no depth: the view always draws into its own target,
  // the window's size, using a corner of it at a reduced scale (a change of
  // scale reallocates nothing). present_view() puts it in the window.
  in_target_ = camera && width > 0 && height > 0 && ensure_target(width, height);
  const bool reduced = in_target_ && scale_ < 0.999f;
  view_w_ = reduced ? std::max(1, static_cast<int>(std::lround(width * scale_))) : width;
  view_h_ = reduced ? std::max(1, static_cast<int>(std::lround(height * scale_))) : height;
  stats_.scale = static_cast<float>(view_w_) / static_cast<float>(std::max(width, 1));
  PassState view;
  view.framebuffer = in_target_ ? target_fbo_ : 0;
  view.viewport[2] = view_w_;
  view.viewport[3] = view_h_;
  // Clears and draws stay in the target's used corner.
  view.scissor = reduced;
  view.scissor_box[2] = view_w_;
  view.scissor_box[3] = view_h_;
  background_ = bg;
  state_.apply(view);
  glClearColor(bg.x, bg.y, bg.z, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!camera || width <= 0 || height <= 0) return;

  prepare_scenery(*world);
  motion_.update(*world, dt);
  effects_.update(*world, dt);
  CollectOptions collect;
  collect.motion = &motion_;
  collect.poses = merge_models_ ? &poses_ : nullptr;
  collect_draw_items(*world, items_, collect);
  if (!merge_models_) poses_.clear();
  upload_palette();
  // The object under the pointer that a tap would reach lights up a little.
  if (const auto* physics = hover_highlight_ ? world->system<PhysicsSystem>() : nullptr)
    if (const GameObject* hovered = physics->hovered())
      for (auto& it : items_)
        if (it.object == hovered) it.glow = std::max(it.glow, 0.22f);
  effects_.append_items(items_);
  view_proj_ = camera->projection_matrix() * camera->view_matrix();
  stats_.items = static_cast<int>(items_.size() + scenery_.size());

  // What casts a shadow: everything solid; what is drawn: what the camera sees.
  const Frustum view_frustum(view_proj_);
  std::vector<const DrawItem*> casters, opaque, clear;
  // A posed model casts in two halves: its still triangles, which a still
  // object keeps in the still map, and its moving ones, drawn every frame.
  shadow_halves_.clear();
  shadow_halves_.reserve(2 * items_.size());
  auto cast = [&](const DrawItem& it) {
    const MergedModel* m = it.merged;
    const int all = m && m->mesh ? static_cast<int>(m->mesh->parts.front().indices.size()) : 0;
    if (it.pose < 0 || m->still_indices == 0 || m->still_indices >= all) {
      casters.push_back(&it);
      return;
    }
    DrawItem still = it;
    still.pose = -1;
    still.sphere = m->slot_sphere[0];
    still.index_count = m->still_indices;
    shadow_halves_.push_back(still);
    casters.push_back(&shadow_halves_.back());
    DrawItem moving = it;
    moving.first_index = m->still_indices;
    moving.index_count = all - m->still_indices;
    shadow_halves_.push_back(moving);
    casters.push_back(&shadow_halves_.back());
  };
  auto consider = [&](const DrawItem& it) {
    const glm::vec4 s = sphere_of(it);
    const bool solid = it.color.w >= 0.999f;
    if (solid && it.glow < 0.9f) cast(it);
    if (!view_frustum.sees(glm::vec3(s), s.w)) return;
    (solid ? opaque : clear).push_back(&it);
  };
  for (const auto& it : items_) consider(it);
  std::vector<const DrawItem*> ground_casters, ground_seen;
  for (const auto& it : scenery_) {
    ground_casters.push_back(&it);
    const glm::vec4 s = sphere_of(it);
    if (view_frustum.sees(glm::vec3(s), s.w)) ground_seen.push_back(&it);
  }
  stats_.visible = static_cast<int>(opaque.size() + clear.size() + ground_seen.size());

  // The still window the view asks for; the cache says what to draw into the
  // still maps and what goes to the moving map, which then fits around it.
  casters.insert(casters.begin(), ground_casters.begin(), ground_casters.end());
  fit_shadows(*camera, {});
  if (shadows_) {
    std::vector<ShadowCaster> described;
    described.reserve(casters.size());
    for (const DrawItem* it : casters) {
      ShadowCaster c;
      c.kind = it->object ? ShadowCaster::Kind::Object
                          : it->source ? ShadowCaster::Kind::Scenery : ShadowCaster::Kind::Effect;
      c.key = item_key(*it);
      c.model = it->model;
      c.pose = pose_hash(*it);
      c.sphere = sphere_of(*it);
      described.push_back(c);
    }
    const ShadowPlan plan = still_cache_.plan(fitted_, view_lo_, view_hi_, described);
    // Only movers inside the still window in use matter.
    const Frustum still_frustum(still_cache_.window().view_proj());
    std::vector<const DrawItem*> moving;
    for (int i : plan.moving) {
      const glm::vec4 sphere = described[static_cast<size_t>(i)].sphere;
      if (still_frustum.sees(glm::vec3(sphere), sphere.w)) moving.push_back(casters[static_cast<size_t>(i)]);
    }
    fit_shadows(*camera, moving);
    shadow_pass(plan, casters, moving);
  }

  // Lit solids, the ground after the things standing on it (its hidden pixels
  // fail the depth test before they are shaded), the sky, the see-through.
  const auto t_lit = Clock::now();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, still_map().texture);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, moving_map_.texture);
  glActiveTexture(GL_TEXTURE0);
  // The movers' map is looked up only where a mover's shadow can fall: by
  // nothing when none moves in the sun, and by the ground's chunks that its
  // square reaches. Elsewhere the lookup would read its cleared depth: lit.
  const bool movers = moving_on_ && shadows_;
  PassState lit = view;
  lit.program = movers || mover_lookup_everywhere_ ? lit_program_ : lit_still_program_;
  state_.apply(lit);
  set_light_uniforms(lit.program, *world);
  std::vector<Batch> solid_batches, clear_batches;
  build_batches(opaque, solid_batches);
  // See-through things far to near, so the nearer blend over the farther.
  const glm::vec3 eye_pos = camera->object().world_position();
  std::sort(clear.begin(), clear.end(), [&](const DrawItem* a, const DrawItem* b2) {
    return glm::length(glm::vec3(a->model[3]) - eye_pos) > glm::length(glm::vec3(b2->model[3]) - eye_pos);
  });
  for (const DrawItem* it : clear) {  // one call each keeps the order
    std::vector<Batch> one;
    build_batches({it}, one);
    clear_batches.insert(clear_batches.end(), one.begin(), one.end());
  }
  std::vector<Batch> ground_moving, ground_still;
  {
    const Frustum reach(moving_map_.view_proj);
    for (const DrawItem* it : ground_seen) {
      // A little wider than the chunk: lookups are pushed along the normal.
      const glm::vec4 s = sphere_of(*it);
      const bool shaded = mover_lookup_everywhere_ || (movers && reach.sees(glm::vec3(s), s.w + 1.f));
      build_batches({it}, shaded ? ground_moving : ground_still);
    }
  }
  stats_.ground_moving = static_cast<int>(ground_moving.size());
  upload_instances();
  draw_batches(solid_batches, stats_.lit);
  // The software rasteriser starts on what is queued only when it is flushed:
  // flushed here, its threads shade the solids while this one sends the
  // ground, and again before the UI (below), the rest while the UI is built.
  glFlush();
  stats_.lit.cpu_ms = ms_since(t_lit);

  const auto t_ground = Clock::now();
  for (const auto& [program, batches] : {std::pair{ground_still_program_, &ground_still},
                                         std::pair{ground_program_, &ground_moving}}) {
    if (batches->empty()) continue;
    PassState ground = view;
    ground.program = program;
    state_.apply(ground);
    set_light_uniforms(program, *world);
    draw_batches(*batches, stats_.ground);
  }
  stats_.ground.cpu_ms = ms_since(t_ground);

  // Space fills what nothing covers: drawn at the far plane, after the solids.
  const auto t_sky = Clock::now();
  if (world->environment().sky == "space") {
    PassState sky = view;
    sky.program = sky_program_;
    sky.depth_write = false;
    sky.cull = Cull::None;
    state_.apply(sky);
    const glm::mat4 inv = glm::inverse(view_proj_);
    glUniformMatrix4fv(glGetUniformLocation(sky_program_, "u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(glGetUniformLocation(sky_program_, "u_planet"), 1, glm::value_ptr(glm::vec3(world->environment().planet)));
    glUniform3fv(glGetUniformLocation(sky_program_, "u_nebula"), 1, glm::value_ptr(glm::vec3(world->environment().nebula)));
    glUniform3fv(glGetUniformLocation(sky_program_, "u_sun"), 1, glm::value_ptr(sun_direction()));
    glUniform1f(glGetUniformLocation(sky_program_, "u_seed"), static_cast<float>(world->environment().seed % 97u));
    glBindVertexArray(sky_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    ++stats_.sky.draws;
    stats_.sky.triangles += 1;
  }
  stats_.sky.cpu_ms = ms_since(t_sky);

  const auto t_clear = Clock::now();
  if (!clear_batches.empty()) {
    PassState blended = lit;
    blended.blend = Blend::Alpha;
    blended.depth_write = false;
    state_.apply(blended);
    draw_batches(clear_batches, stats_.clear);
  }
  instance_data_.clear();
  stats_.clear.cpu_ms = ms_since(t_clear);

  // The rasteriser shades what is left of the view while this thread builds
  // the UI; the stretch (present_view) is the first thing to read it.
  state_.reset();
  glFlush();

  for (const PassStats* p : {&stats_.shadow, &stats_.lit, &stats_.ground, &stats_.sky, &stats_.clear}) {
    stats_.draw_calls += p->draws;
    stats_.triangles += p->triangles;
  }
  stats_.shadow_draws = stats_.shadow.draws;
}

void Renderer::put_view_in_window(bool stretched) {
  PassState pass = flat_pass(0, window_w_, window_h_);
  pass.program = stretch_program_;
  state_.apply(pass);
  // A copy, texel for pixel; stretched, the window's edges go to the centres
  // of the used corner's outer texels, with a linear filter.
  const glm::vec2 texel(1.f / static_cast<float>(target_w_), 1.f / static_cast<float>(target_h_));
  const glm::vec2 first = stretched ? 0.5f * texel : glm::vec2(0.f);
  const glm::vec2 span = glm::vec2(view_w_ - (stretched ? 1 : 0), view_h_ - (stretched ? 1 : 0)) * texel;
  glUniform2f(glGetUniformLocation(stretch_program_, "u_first"), first.x, first.y);
  glUniform2f(glGetUniformLocation(stretch_program_, "u_span"), span.x, span.y);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, target_color_);
  glBindSampler(0, stretched ? stretch_sampler_ : copy_sampler_);
  glBindVertexArray(sky_vao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glBindSampler(0, 0);
  ++stats_.upscale.draws;
  stats_.upscale.triangles += 2;
}

unsigned Renderer::present_view() {
  const auto t_up = Clock::now();
  // Reading the view waits for the rasteriser to finish it. Reduced, it is
  // stretched into the window now, with the UI over it in the same pass; at
  // full scale the UI draws over it in its own target and the copy comes last
  // (finish_frame), so the UI is sent while the view is still being drawn.
  ui_in_target_ = in_target_ && view_w_ == window_w_ && view_h_ == window_h_;
  if (in_target_ && !ui_in_target_) {
    // The window is cleared first, though the stretch covers it: a window
    // left uncleared makes the software rasteriser's later frame slower.
    PassState clear;
    clear.viewport[2] = window_w_;
    clear.viewport[3] = window_h_;
    state_.apply(clear);
    glClearColor(background_.x, background_.y, background_.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    put_view_in_window(true);
  }
  // The UI's back end sets its own state from here.
  state_.reset();
  stats_.upscale.cpu_ms = ms_since(t_up);
  return ui_in_target_ ? target_fbo_ : 0;
}

void Renderer::finish_frame() {
  if (!ui_in_target_) return;
  ui_in_target_ = false;
  const auto t = Clock::now();
  put_view_in_window(false);
  state_.reset();
  stats_.upscale.cpu_ms += ms_since(t);
}

float Renderer::depth_at(glm::vec2 window_pixel) const {
  if (window_w_ <= 0 || window_h_ <= 0) return 1.f;
  const float sx = static_cast<float>(view_w_) / static_cast<float>(window_w_);
  const float sy = static_cast<float>(view_h_) / static_cast<float>(window_h_);
  const int x = std::clamp(static_cast<int>(window_pixel.x * sx), 0, view_w_ - 1);
  const int y = std::clamp(static_cast<int>((static_cast<float>(window_h_) - 1.f - window_pixel.y) * sy), 0, view_h_ - 1);
  float depth = 1.f;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, in_target_ ? target_fbo_ : 0);
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return depth;
}

// Call it before the buffers are swapped, as the back buffer's contents are undefined afterwards.
std::vector<uint8_t> Renderer::read_pixels(int width, int height) {
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // Rows are packed without padding: at width 5 a row is 15 bytes, which the default alignment of
  // 4 would stretch to 16 and so overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL's first row is the bottom one.
  std::vector<uint8_t> flipped(rows.size());
  const size_t stride = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(rows.begin() + static_cast<ptrdiff_t>(y * stride), stride,
                flipped.begin() + static_cast<ptrdiff_t>((height - 1 - y) * stride));
  return flipped;
}

}  // namespace ob
