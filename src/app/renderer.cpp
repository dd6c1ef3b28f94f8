/*
 * Turns a world into one frame: draw gathers the items, fits the sun's view, sorts items into
 * shadow casters, solids and see-through things, runs the shadow pass, then draws solids, sky and
 * see-through items in that order. Batches are runs in one shared float array, instance_data_,
 * which must be uploaded to the instance buffer before they are drawn and emptied afterwards,
 * since batch indices count from its start. Meshes are uploaded once and referred to by index. Two
 * depth maps share the shadow work: one keeps what stands still, the other is refilled from it
 * each frame. All of it needs the OpenGL context to be current.
 */
#include "app/renderer.hpp"

#include "app/mesh_shapes.hpp"
#include "platform/camera.hpp"
#include "platform/physics_scene.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstring>

namespace ob {

namespace {

// Per instance: model matrix (16), colour (4), normal matrix (9), glow (1).
constexpr int kInstanceFloats = 30;

// The colour's alpha carries two values. 0.3 means own colour with glow 0.3; 2.0 means tinted with
// no glow; 2.3 means tinted with glow 0.3. The step at 1.5 tells them apart, so a model's own glow
// has to stay below 1.5. The stronger of the part's and the item's glow wins.
const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;   // rgb; a: glow, plus 2 on parts the scene's colour tints
layout(location = 3) in mat4 i_model;   // 3..6
layout(location = 7) in vec4 i_color;
layout(location = 8) in mat3 i_normal;  // 8..10
layout(location = 11) in float i_glow;
uniform mat4 u_view_proj;
uniform mat4 u_light_view_proj;
out vec3 v_normal;
out vec4 v_light;
out vec4 v_color;
out float v_glow;
void main() {
  vec4 world = i_model * vec4(a_position, 1.0);
  v_normal = i_normal * a_normal;
  v_light = u_light_view_proj * world;
  float tinted = step(1.5, a_color.a);
  v_color = vec4(mix(a_color.rgb, i_color.rgb, tinted), i_color.a);
  v_glow = max(a_color.a - 2.0 * tinted, i_glow);
  gl_Position = u_view_proj * world;
}
)";

// Points outside the shadow map count as lit, which matters when the map covers only part of a
// large level. The bias grows as light grazes the surface: with a 1024 map it is about 0.0006 at
// diffuse 1 and about 0.0021 at diffuse 0.2. Glow fades from the lit colour to a brightened one
// that ignores light and shadow.
const char* kLitFragment = R"(#version 330 core
in vec3 v_normal;
in vec4 v_light;
in vec4 v_color;
in float v_glow;
uniform vec3 u_sun_direction;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadow_texel;
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
out vec4 frag_color;

void main() {
  vec3 n = normalize(v_normal);
  float diffuse = max(dot(n, -u_sun_direction), 0.0);
  float shadow = 0.0;
  if (diffuse > 0.0) {
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    // One compare: the map's linear filter blends the four nearest texels.
    // Slope-scaled bias keeps lit faces free of acne.
    float bias = u_shadow_texel * (0.6 + 2.0 * (1.0 - diffuse));
    shadow = (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0)
                 ? 1.0 : texture(u_shadow_map, vec3(p.xy, p.z - bias));
  }
  // Sky above, dim ground bounce below: faces turned from the sun still read.
  vec3 ambient = mix(u_ambient_ground, u_ambient_sky, 0.5 + 0.5 * n.y);
  vec3 light = ambient + vec3(0.78, 0.74, 0.68) * diffuse * shadow;
  vec3 lit = v_color.rgb * light;
  frag_color = vec4(mix(lit, v_color.rgb * 1.25 + 0.1, clamp(v_glow, 0.0, 1.0)), v_color.a);
}
)";

// Uses the same attribute locations as the lit shader, 0 and 3, so the same vertex arrays serve
// both passes.
const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 3) in mat4 i_model;
uniform mat4 u_light_view_proj;
void main() { gl_Position = u_light_view_proj * i_model * vec4(a_position, 1.0); }
)";

// Empty because the shadow framebuffers have no colour buffer; depth is written without any shader
// output.
const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// Space behind everything: stars, a nebula's haze and a planet, from the
// direction each pixel looks.
const char* kSkyVertex = R"(#version 330 core
out vec2 v_ndc;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Unprojecting a pixel at the near and far planes and subtracting gives its view direction, so the
// sky turns with the camera but doesn't shift as it moves. Stars appear in cells whose hash
// exceeds 0.985, and (h - 0.985) * 66 spreads their brightness from 0 to about 0.99. The planet is
// a disc around a fixed direction, with a sphere normal rebuilt from the offset within it.
const char* kSkyFragment = R"(#version 330 core
in vec2 v_ndc;
uniform mat4 u_inv_view_proj;
uniform vec3 u_planet;
uniform vec3 u_nebula;
uniform vec3 u_sun;
uniform float u_seed;
out vec4 frag_color;
float hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719)) + u_seed) * 43758.5453); }
float noise(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
void main() {
  vec4 a = u_inv_view_proj * vec4(v_ndc, -1.0, 1.0);
  vec4 b = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
  vec3 d = normalize(b.xyz / b.w - a.xyz / a.w);
  vec3 col = vec3(0.008, 0.01, 0.025);
  // Nebula: two octaves of haze in a band across the sky.
  float band = exp(-pow(dot(d, normalize(vec3(0.3, 0.8, -0.5))) * 2.2, 2.0));
  float haze = noise(d * 3.0) * 0.65 + noise(d * 7.0) * 0.35;
  col += u_nebula * band * haze * haze * 0.55;
  // Stars: one cell of a fine grid in every few lights up.
  vec3 cell = floor(d * 180.0);
  float h = hash(cell);
  if (h > 0.985) {
    vec3 c = (cell + 0.5) / 180.0;
    float s = smoothstep(0.0045, 0.0, length(d - normalize(c)));
    col += vec3(0.8 + 0.2 * hash(cell + 1.0), 0.85, 1.0) * s * (h - 0.985) * 66.0;
  }
  // The planet, lit from the sun's side.
  vec3 pc = normalize(vec3(-0.55, 0.32, 0.77));
  float r = 0.22;
  float t = dot(d, pc);
  float dist = length(d - pc * t);
  if (t > 0.0 && dist < r) {
    vec3 side = (d - pc * t) / r;
    vec3 n = side - pc * sqrt(max(1.0 - dot(side, side), 0.0));
    float lit = clamp(dot(n, -u_sun), 0.0, 1.0);
    float stripes = 0.85 + 0.15 * sin((d.y - pc.y) * 90.0 + noise(d * 20.0) * 3.0);
    col = mix(col, u_planet * (0.15 + 0.95 * lit) * stripes, smoothstep(r, r - 0.004, dist));
  } else if (t > 0.0 && dist < r * 1.08) {
    col += u_planet * 0.25 * smoothstep(r * 1.08, r, dist);
  }
  frag_color = vec4(col, 1.0);
}
)";

std::string shader_log(GLuint id, bool program) {
  GLint length = 0;
  program ? glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
  // At least one byte, so the buffer is valid even when the driver reports an empty log.
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  program ? glGetProgramInfoLog(id, length, nullptr, log.data()) : glGetShaderInfoLog(id, length, nullptr, log.data());
  // Going through c_str drops the terminating zero that the reported length includes.
  return log.c_str();
}

// Returns 0 on failure, with the log in error and the shader already deleted, so the caller has
// only its own earlier shaders to free.
GLuint compile(GLenum kind, const char* source, std::string* error) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    *error = "shader did not compile: " + shader_log(s, false);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(const char* vertex, const char* fragment, std::string* error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // An attached shader is only marked for deletion here and goes away with the program, so
  // deleting right after linking is enough on both the success and the failure path.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    *error = "shaders did not link: " + shader_log(p, true);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Beyond this radius the shadow map follows the camera's view instead of
// covering the whole level, so its texels stay small.
constexpr float kMaxShadowRadius = 45.f;
// The followed point moves in steps so that the cached shadows of still
// things stay valid while the camera drifts.
constexpr float kShadowStep = 6.f;
// Frames an object must keep its place before its shadow joins the cache.
constexpr int kStillFrames = 20;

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

// Works on the raw float bits, so the slightest change in the light's matrix counts as a new one.
// That is why draw rounds the centre and radius it builds the matrix from.
uint64_t hash_matrix(const glm::mat4& m) {
  uint64_t h = 0;
  const float* f = glm::value_ptr(m);
  for (int i = 0; i < 16; ++i) {
    uint32_t bits;
    std::memcpy(&bits, f + i, 4);
    h = mix_hash(h, bits);
  }
  return h;
}

// Identifies one part of one object from frame to frame. Multiplying by 8 leaves room for the mesh
// number below the part: part 1 with mesh 2 gives 2 * 8 + 2 = 18. The object counts by address, so
// keys mean nothing once the world changes.
uint64_t item_key(const DrawItem& it) {
  return mix_hash(reinterpret_cast<uintptr_t>(it.object), static_cast<uint64_t>(it.part + 1) * 8 + static_cast<uint64_t>(it.mesh));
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

// Returns the mesh's index in meshes_, which stays valid because meshes are only ever appended.
int Renderer::upload(const std::vector<ModelVertex>& vertices, const std::vector<uint32_t>& indices) {
  GpuMesh g;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ebo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ModelVertex)), vertices.data(),
               GL_STATIC_DRAW);
  // The element buffer binding belongs to the vertex array, so it must be made while that array is
  // bound; drawing then needs only the array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = sizeof(ModelVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ModelVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ModelVertex, normal)));
  glEnableVertexAttribArray(2);
  // Reads four floats starting at the colour, so the glow value has to follow the colour directly
  // in ModelVertex.
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ModelVertex, color)));
  // Instance attributes: their buffer offset is set per batch.
  for (int a = 3; a <= 11; ++a) {
    glEnableVertexAttribArray(static_cast<GLuint>(a));
    // Divisor 1 advances these attributes once per instance instead of once per vertex.
    glVertexAttribDivisor(static_cast<GLuint>(a), 1);
  }
  glBindVertexArray(0);
  g.index_count = static_cast<int>(indices.size());
  // The bounding sphere is that of the bounding box: its middle and half its diagonal, so the unit
  // box gets radius 0.866. An empty mesh gets zeros, not the inverted starting limits.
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

// Unit meshes use their enum value as the index. Model parts are uploaded the first time they are
// met and then found by the part's address. A call can therefore grow meshes_, so don't hold a
// reference into it across one.
int Renderer::mesh_of(const DrawItem& it) {
  if (!it.source) return static_cast<int>(it.mesh);
  const ModelPart& part = it.source->parts[static_cast<size_t>(it.part)];
  auto found = part_meshes_.find(&part);
  if (found != part_meshes_.end()) return found->second;
  const int id = upload(part.vertices, part.indices);
  part_meshes_[&part] = id;
  return id;
}

bool Renderer::init(std::string* error) {
  lit_program_ = link(kLitVertex, kLitFragment, error);
  if (!lit_program_) return false;
  shadow_program_ = link(kShadowVertex, kShadowFragment, error);
  if (!shadow_program_) return false;
  sky_program_ = link(kSkyVertex, kSkyFragment, error);
  if (!sky_program_) return false;
  u_view_proj_ = glGetUniformLocation(lit_program_, "u_view_proj");
  u_light_ = glGetUniformLocation(lit_program_, "u_light_view_proj");
  u_sun_ = glGetUniformLocation(lit_program_, "u_sun_direction");
  u_shadow_map_ = glGetUniformLocation(lit_program_, "u_shadow_map");
  u_shadow_texel_ = glGetUniformLocation(lit_program_, "u_shadow_texel");
  u_ambient_sky_ = glGetUniformLocation(lit_program_, "u_ambient_sky");
  u_ambient_ground_ = glGetUniformLocation(lit_program_, "u_ambient_ground");
  u_shadow_vp_ = glGetUniformLocation(shadow_program_, "u_light_view_proj");
  u_sky_inv_ = glGetUniformLocation(sky_program_, "u_inv_view_proj");
  u_sky_planet_ = glGetUniformLocation(sky_program_, "u_planet");
  u_sky_nebula_ = glGetUniformLocation(sky_program_, "u_nebula");
  u_sky_sun_ = glGetUniformLocation(sky_program_, "u_sun");
  u_sky_seed_ = glGetUniformLocation(sky_program_, "u_seed");

  // These must be the first uploads and follow the enum's values, because mesh_of uses the value
  // directly as an index.
  for (UnitMesh m : {UnitMesh::Box, UnitMesh::Sphere, UnitMesh::Cylinder, UnitMesh::Plane}) {
    const MeshData data = unit_mesh(m);
    upload(tinted_vertices(data), data.indices);
  }
  glGenBuffers(1, &instance_vbo_);
  // Holds no attributes, but the core profile refuses to draw without a vertex array bound.
  glGenVertexArrays(1, &sky_vao_);

  // Makes a depth texture with its framebuffer. Both maps come from here because copying depth
  // from one to the other needs matching formats.
  auto depth_map = [&](unsigned& texture, unsigned& fbo) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size_, shadow_size_, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Comparison mode is what lets the shader read this as a sampler2DShadow; with linear
    // filtering the lookup returns a blend of comparison results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    // With no colour attachment, the draw and read buffers must be off for the framebuffer to be
    // complete in OpenGL 3.3.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return status == GL_FRAMEBUFFER_COMPLETE;
  };
  if (!depth_map(shadow_texture_, shadow_fbo_) || !depth_map(static_texture_, static_fbo_)) {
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
  }
  glDeleteBuffers(1, &instance_vbo_);
  glDeleteVertexArrays(1, &sky_vao_);
  glDeleteFramebuffers(1, &shadow_fbo_);
  glDeleteTextures(1, &shadow_texture_);
  glDeleteFramebuffers(1, &static_fbo_);
  glDeleteTextures(1, &static_texture_);
  glDeleteProgram(lit_program_);
  glDeleteProgram(shadow_program_);
  glDeleteProgram(sky_program_);
}

// Runs its body once per world, recognised by serial. It also drops the shadow history, whose keys
// are object addresses that another world's objects could reuse. Without terrain the scenery stays
// empty, rocks included.
void Renderer::prepare_scenery(const World& w) {
  if (scenery_world_ == w.serial()) return;
  scenery_world_ = w.serial();
  scenery_.clear();
  scenery_models_.clear();
  static_valid_ = false;
  still_.clear();
  movers_.clear();
  TerrainMesh t = build_terrain(w);
  terrain_ = t.model;
  if (!terrain_) return;
  DrawItem ground;
  ground.source = terrain_.get();
  ground.part = 0;
  // The ground has to be the first entry: draw takes the front item's mesh as the terrain's.
  scenery_.push_back(ground);
  for (const Scatter& s : t.scatter) {
    std::string error;
    auto rock = ModelLibrary::shared().get(s.model, &error);
    if (!rock) continue;  // scenery only: a missing rock leaves a bare slope
    // Read from the right for a vertex: scaled, then turned about y, then moved into place. The
    // part's own local transform applies before all three.
    const glm::mat4 m = glm::scale(glm::rotate(glm::translate(glm::mat4(1.f), s.position), glm::radians(s.yaw),
                                               glm::vec3(0, 1, 0)),
                                   glm::vec3(s.scale));
    for (size_t i = 0; i < rock->parts.size(); ++i) {
      if (rock->parts[i].indices.empty()) continue;
      DrawItem it;
      it.source = rock.get();
      it.part = static_cast<int>(i);
      it.model = m * rock->parts[i].local();
      scenery_.push_back(it);
    }
    // Items hold plain pointers to the model, so this shared pointer keeps it alive as long as
    // they are drawn.
    scenery_models_.push_back(rock);
  }
}

// Appends to instance_data_ without clearing it, so several calls can share one upload. Items with
// meshes 2, 0, 2 on an empty array become batch mesh 0 with first 0 and count 1, then mesh 2 with
// first 1 and count 2. The stable sort keeps the given order within a mesh.
void Renderer::build_batches(const std::vector<const DrawItem*>& items, std::vector<Batch>& out) {
  // Items sharing a mesh go out as one instanced call.
  std::vector<std::pair<int, const DrawItem*>> keyed;
  keyed.reserve(items.size());
  for (const DrawItem* it : items) keyed.push_back({mesh_of(*it), it});
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [mesh, it] : keyed) {
    // Counted from the start of the whole array: with 90 floats already present, this item is
    // instance 3.
    const int index = static_cast<int>(instance_data_.size() / kInstanceFloats);
    if (out.empty() || out.back().mesh != mesh) out.push_back({mesh, index, 0});
    ++out.back().count;
    // The inverse transpose keeps normals square to the surface under uneven scale: stretching x
    // by 2 scales a normal's x by 0.5. The fragment shader restores unit length.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(it->model)));
    instance_data_.insert(instance_data_.end(), glm::value_ptr(it->model), glm::value_ptr(it->model) + 16);
    instance_data_.insert(instance_data_.end(), glm::value_ptr(it->color), glm::value_ptr(it->color) + 4);
    instance_data_.insert(instance_data_.end(), glm::value_ptr(normal), glm::value_ptr(normal) + 9);
    instance_data_.push_back(it->glow);
  }
}

// The caller must have set the program, its uniforms and the framebuffer, and uploaded the
// instance data these batches index.
void Renderer::draw_batches(const std::vector<Batch>& batches, bool shadow) {
  // Each attribute pointer set below captures the buffer bound here, not one bound later at the
  // draw call.
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  const GLsizei stride = kInstanceFloats * sizeof(float);
  for (const Batch& b : batches) {
    const GpuMesh& g = meshes_[static_cast<size_t>(b.mesh)];
    glBindVertexArray(g.vao);
    // OpenGL 3.3 has no base instance for a draw call, so the attribute pointers are shifted
    // instead. A batch with first 3 starts at 3 * 30 * 4 = 360 bytes.
    const size_t base = static_cast<size_t>(b.first) * kInstanceFloats * sizeof(float);
    auto at = [&](size_t floats) { return reinterpret_cast<void*>(base + floats * sizeof(float)); };
    for (int c = 0; c < 4; ++c)
      glVertexAttribPointer(static_cast<GLuint>(3 + c), 4, GL_FLOAT, GL_FALSE, stride, at(static_cast<size_t>(4 * c)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, at(16));
    for (int c = 0; c < 3; ++c)
      glVertexAttribPointer(static_cast<GLuint>(8 + c), 3, GL_FLOAT, GL_FALSE, stride, at(static_cast<size_t>(20 + 3 * c)));
    glVertexAttribPointer(11, 1, GL_FLOAT, GL_FALSE, stride, at(29));
    glDrawElementsInstanced(GL_TRIANGLES, g.index_count, GL_UNSIGNED_INT, nullptr, b.count);
    ++stats_.draw_calls;
    if (shadow) ++stats_.shadow_draws;
    stats_.triangles += static_cast<long>(g.index_count / 3) * b.count;
  }
  glBindVertexArray(0);
}

void Renderer::shadow_pass(const std::vector<const DrawItem*>& casters) {
  // Still things' shadows are drawn into their own map and copied in each
  // frame; only what moves is drawn again. A thing that settles is added to
  // that map on its own; one that has ever moved stays out of it for good, so
  // robots starting and stopping never force the whole map to be redrawn.
  std::vector<const DrawItem*> still, added, moving;
  const uint64_t light = hash_matrix(light_view_proj_);
  // A changed light makes every stored depth wrong, so the cached map can't be added to and must
  // be drawn afresh.
  bool rebuild = !static_valid_ || light != static_signature_;
  std::unordered_map<uint64_t, Still> next;
  next.reserve(casters.size());
  size_t cached_seen = 0;
  for (const DrawItem* it : casters) {
    if (!it->object && it->source) {  // scenery never moves
      still.push_back(it);
      continue;
    }
    if (!it->object) {  // effects always do
      moving.push_back(it);
      continue;
    }
    const uint64_t key = item_key(*it);
    // Known movers skip the bookkeeping below, so they never enter still_ again or affect the
    // cached counts.
    if (movers_.count(key)) {
      moving.push_back(it);
      continue;
    }
    Still s;
    s.model = it->model;
    if (auto found = still_.find(key); found != still_.end()) {
      if (found->second.model == it->model) {
        s.frames = found->second.frames + 1;
        s.cached = found->second.cached;
      } else {
        movers_.insert(key);
        if (found->second.cached) rebuild = true;  // its old shadow is in the map
        moving.push_back(it);
        continue;
      }
    }
    if (s.cached) ++cached_seen;
    // A thing has 0 frames when first seen and gains one for each unchanged frame, so it joins the
    // map on its 21st frame in a row as a caster. Until then it is drawn as moving, so its shadow
    // is never absent.
    if (s.frames >= kStillFrames) {
      still.push_back(it);
      // Scenery is never in this list; it reaches the map through a rebuild, which a new world or
      // light forces.
      if (!s.cached) added.push_back(it);
      s.cached = true;
    } else {
      moving.push_back(it);
    }
    // Only this frame's casters are carried over, so a thing that drops out for a frame starts
    // counting again.
    next[key] = s;
  }
  // A cached thing that is gone (destroyed, hidden, moved) leaves its shadow behind.
  size_t cached_before = 0;
  for (const auto& [key, s] : still_) cached_before += s.cached ? 1 : 0;
  // Every cached entry that came back unchanged was counted above, so a lower count means that
  // some shadow in the map has lost its owner. Depth can't be erased for one thing alone, hence
  // the full redraw.
  if (cached_seen != cached_before) rebuild = true;
  still_ = std::move(next);

  glUseProgram(shadow_program_);
  glUniformMatrix4fv(u_shadow_vp_, 1, GL_FALSE, glm::value_ptr(light_view_proj_));
  glViewport(0, 0, shadow_size_, shadow_size_);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths slightly away from the sun, so surfaces don't shadow themselves; it works
  // along with the bias in the lit shader.
  glPolygonOffset(1.5f, 2.f);
  stats_.shadow_cached = !rebuild;
  if (rebuild || !added.empty()) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_fbo_);
    if (rebuild) glClear(GL_DEPTH_BUFFER_BIT);
    std::vector<Batch> batches;
    // A rebuild draws everything still, newcomers included; otherwise the newcomers are drawn over
    // the depths already there.
    build_batches(rebuild ? still : added, batches);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)), instance_data_.data(),
                 GL_STREAM_DRAW);
    draw_batches(batches, true);
    // The next batches count from zero again, matching the fresh upload that follows.
    instance_data_.clear();
    static_signature_ = light;
    static_valid_ = true;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_fbo_);
  // Overwrites the whole frame map, so it needs no clear of its own. Depth can be copied only with
  // nearest filtering.
  glBlitFramebuffer(0, 0, shadow_size_, shadow_size_, 0, 0, shadow_size_, shadow_size_, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  std::vector<Batch> batches;
  build_batches(moving, batches);
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)), instance_data_.data(),
               GL_STREAM_DRAW);
  draw_batches(batches, true);
  instance_data_.clear();
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::draw(const World* world, int width, int height, float dt) {
  stats_ = {};
  const Camera* camera = world ? main_camera(*world) : nullptr;
  const glm::vec4 bg = camera ? camera->background : glm::vec4(0.02f, 0.02f, 0.06f, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glClearColor(bg.x, bg.y, bg.z, 1);
  glClearDepth(1);
  // Clearing depth obeys the depth mask, so writing must be on first.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!camera || width <= 0 || height <= 0) return;

  prepare_scenery(*world);
  // Motion is brought up to date before the items are collected, because collecting reads it.
  motion_.update(*world, dt);
  effects_.update(*world, dt);
  collect_draw_items(*world, items_, &motion_);
  // The object under the pointer that a tap would reach lights up a little.
  if (const auto* physics = hover_highlight_ ? world->system<PhysicsSystem>() : nullptr)
    if (const GameObject* hovered = physics->hovered())
      for (auto& it : items_)
        if (it.object == hovered) it.glow = std::max(it.glow, 0.22f);
  effects_.append_items(items_);
  view_proj_ = camera->projection_matrix() * camera->view_matrix();
  stats_.items = static_cast<int>(items_.size() + scenery_.size());

  // Fit the sun's view around what is drawn; a large level is covered only
  // around the point the camera looks at.
  DrawBounds b = draw_bounds(items_);
  if (b.radius > kMaxShadowRadius) {
    const Ray ray = camera->screen_ray({width * 0.5f, height * 0.5f});
    // Where the view's middle ray meets y = 0: from height 20 with direction y -0.5, t is 40. A
    // nearly level ray gives -1, and one that meets the plane behind the camera is negative too;
    // both fall back to the camera's position.
    const float t = std::abs(ray.direction.y) > 1e-3f ? (0.f - ray.origin.y) / ray.direction.y : -1.f;
    b.center = t > 0 ? ray.origin + t * ray.direction : camera->object().world_position();
    // A coordinate of 14 becomes 12 and stays there until the point passes 15, so the light matrix
    // is bit for bit the same in between.
    b.center = glm::round(b.center / kShadowStep) * kShadowStep;
    b.radius = kMaxShadowRadius;
  } else {
    // Small levels get the same steadiness on a finer grid: a centre at 10.13 becomes 10.25 and a
    // radius of 7.2 becomes 8, so slight movement doesn't discard the cached shadows.
    b.center = glm::round(b.center * 4.f) / 4.f;
    b.radius = std::ceil(b.radius);
  }
  const glm::vec3 sun = sun_direction();
  // The eye stands 2r + 1 before the centre and the far plane is at 4r + 2, which puts the centre
  // halfway. At radius 45 that is 91 of 182 units, leaving room for casters well outside the
  // radius towards the sun.
  const glm::vec3 eye = b.center - sun * (2.f * b.radius + 1.f);
  const glm::mat4 light_view = glm::lookAtLH(eye, b.center, glm::vec3(0, 1, 0));
  const glm::mat4 light_proj = glm::orthoLH_NO(-b.radius, b.radius, -b.radius, b.radius, 0.5f, 4.f * b.radius + 2.f);
  light_view_proj_ = light_proj * light_view;

  // What casts a shadow: everything solid within the sun's view.
  const Frustum light_frustum(light_view_proj_), view_frustum(view_proj_);
  // These lists point into scenery_ and items_, so neither may change until the frame is drawn.
  std::vector<const DrawItem*> casters, opaque, clear;
  auto consider = [&](const DrawItem& it) {
    const GpuMesh& g = meshes_[static_cast<size_t>(mesh_of(it))];
    const glm::vec3 c = glm::vec3(it.model * glm::vec4(g.center, 1.f));
    // The longest axis sets the scale, so the sphere still encloses a mesh stretched unevenly.
    const float scale = std::max({glm::length(glm::vec3(it.model[0])), glm::length(glm::vec3(it.model[1])),
                                  glm::length(glm::vec3(it.model[2]))});
    const float r = g.radius * scale;
    const bool solid = it.color.w >= 0.999f;
    // Tested before the camera's view, since something off screen can still throw its shadow into
    // the picture. Strongly glowing items, from 0.9 up, cast none.
    if (solid && it.glow < 0.9f && light_frustum.sees(c, r)) casters.push_back(&it);
    if (!view_frustum.sees(c, r)) return;
    (solid ? opaque : clear).push_back(&it);
  };
  for (const auto& it : scenery_) consider(it);
  for (const auto& it : items_) consider(it);
  stats_.visible = static_cast<int>(opaque.size() + clear.size());

  // The scene's transforms are left-handed, so outward faces turn clockwise on screen.
  glEnable(GL_DEPTH_TEST);
  // The sky is drawn at depth exactly 1, equal to the cleared value, so a strict less-than would
  // reject it.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  shadow_pass(casters);

  // The shadow pass leaves its own framebuffer, viewport and program set, so all three are set
  // again here.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glUseProgram(lit_program_);
  glUniformMatrix4fv(u_view_proj_, 1, GL_FALSE, glm::value_ptr(view_proj_));
  glUniformMatrix4fv(u_light_, 1, GL_FALSE, glm::value_ptr(light_view_proj_));
  glUniform3fv(u_sun_, 1, glm::value_ptr(sun));
  glUniform1f(u_shadow_texel_, 1.f / static_cast<float>(shadow_size_));
  const bool ice = world->environment.terrain == "ice";
  const glm::vec3 sky = ice ? glm::vec3(0.42f, 0.48f, 0.58f) : glm::vec3(0.46f, 0.44f, 0.48f);
  const glm::vec3 ground = ice ? glm::vec3(0.26f, 0.28f, 0.32f) : glm::vec3(0.28f, 0.22f, 0.2f);
  glUniform3fv(u_ambient_sky_, 1, glm::value_ptr(sky));
  glUniform3fv(u_ambient_ground_, 1, glm::value_ptr(ground));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow_texture_);
  glUniform1i(u_shadow_map_, 0);

  std::vector<Batch> solid_batches, clear_batches;
  build_batches(opaque, solid_batches);
  // The ground goes last: where things stand on it, its pixels fail the depth
  // test before the lit shader runs for them.
  if (terrain_ && !scenery_.empty()) {
    const int terrain_mesh = mesh_of(scenery_.front());
    // Batches can change places freely because each carries its own start in the instance data.
    std::stable_partition(solid_batches.begin(), solid_batches.end(), [&](const Batch& batch) { return batch.mesh != terrain_mesh; });
  }
  // See-through things far to near, so the nearer blend over the farther.
  const glm::vec3 eye_pos = camera->object().world_position();
  // Compares the distances of the items' origins, not of their surfaces.
  std::sort(clear.begin(), clear.end(), [&](const DrawItem* a, const DrawItem* b2) {
    return glm::length(glm::vec3(a->model[3]) - eye_pos) > glm::length(glm::vec3(b2->model[3]) - eye_pos);
  });
  const size_t clear_first = instance_data_.size() / kInstanceFloats;
  // Their instances follow the solids' in the same array, so with 40 solids the first one here
  // starts at 40 and a single upload serves both draws.
  for (const DrawItem* it : clear) {  // one call each keeps the order
    std::vector<Batch> one;
    build_batches({it}, one);
    clear_batches.insert(clear_batches.end(), one.begin(), one.end());
  }
  (void)clear_first;
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)), instance_data_.data(),
               GL_STREAM_DRAW);
  draw_batches(solid_batches, false);

  // Space fills what nothing covers: drawn at the far plane, after the solids.
  if (world->environment.sky == "space") {
    glUseProgram(sky_program_);
    const glm::mat4 inv = glm::inverse(view_proj_);
    glUniformMatrix4fv(u_sky_inv_, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(u_sky_planet_, 1, glm::value_ptr(glm::vec3(world->environment.planet)));
    glUniform3fv(u_sky_nebula_, 1, glm::value_ptr(glm::vec3(world->environment.nebula)));
    glUniform3fv(u_sky_sun_, 1, glm::value_ptr(sun));
    // The remainder lies between 0 and 96, small enough that adding it inside the shader's sine
    // costs little float precision.
    glUniform1f(u_sky_seed_, static_cast<float>(world->environment.seed % 97u));
    glDepthMask(GL_FALSE);
    // The sky triangle runs counter-clockwise, which the clockwise front-face setting would cull.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(sky_vao_);
    // The shader makes the corners from the vertex number: (-1, -1), (3, -1) and (-1, 3), one
    // triangle that covers the whole screen.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.draw_calls;
    stats_.triangles += 1;
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glUseProgram(lit_program_);
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // See-through things are still hidden by solids but write no depth, so they never block one
  // another.
  glDepthMask(GL_FALSE);
  draw_batches(clear_batches, false);
  instance_data_.clear();
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(0);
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
