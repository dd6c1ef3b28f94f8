#include "app/renderer.hpp"

#include "app/mesh_shapes.hpp"
#include "platform/camera.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace ob {

namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_proj;
uniform mat4 u_light_view_proj;
out vec3 v_normal;
out vec4 v_light;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_normal = u_normal_matrix * a_normal;
  v_light = u_light_view_proj * world;
  gl_Position = u_view_proj * world;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec3 v_normal;
in vec4 v_light;
uniform vec4 u_color;
uniform vec3 u_sun_direction;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadow_texel;
out vec4 frag_color;

float sunlit(vec3 n) {
  vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  // Slope-scaled bias keeps lit faces free of acne. Four filtered taps (each
  // compares 2 x 2 texels) soften the edge at a cost the software renderer bears.
  float slope = 1.0 - max(dot(n, -u_sun_direction), 0.0);
  float bias = u_shadow_texel * (0.6 + 2.0 * slope);
  float sum = 0.0;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y)
      sum += texture(u_shadow_map, vec3(p.xy + (vec2(x, y) - 0.5) * u_shadow_texel, p.z - bias));
  return sum / 4.0;
}

void main() {
  vec3 n = normalize(v_normal);
  float diffuse = max(dot(n, -u_sun_direction), 0.0);
  float shadow = diffuse > 0.0 ? sunlit(n) : 0.0;
  // Sky above, dim ground bounce below: faces turned from the sun still read.
  vec3 ambient = mix(vec3(0.25, 0.24, 0.26), vec3(0.44, 0.46, 0.52), 0.5 + 0.5 * n.y);
  vec3 light = ambient + vec3(0.70, 0.67, 0.62) * diffuse * shadow;
  frag_color = vec4(u_color.rgb * light, u_color.a);
}
)";

const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";

const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

std::string shader_log(GLuint id, bool program) {
  GLint length = 0;
  program ? glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  program ? glGetProgramInfoLog(id, length, nullptr, log.data()) : glGetShaderInfoLog(id, length, nullptr, log.data());
  return log.c_str();
}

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

}  // namespace

glm::vec3 sun_direction() { return glm::normalize(glm::vec3(0.45f, -1.0f, 0.35f)); }

std::unique_ptr<Renderer> Renderer::create(std::string* error) {
  std::unique_ptr<Renderer> r(new Renderer());
  if (!r->init(error)) return nullptr;
  return r;
}

bool Renderer::init(std::string* error) {
  lit_program_ = link(kLitVertex, kLitFragment, error);
  if (!lit_program_) return false;
  shadow_program_ = link(kShadowVertex, kShadowFragment, error);
  if (!shadow_program_) return false;
  u_model_ = glGetUniformLocation(lit_program_, "u_model");
  u_normal_ = glGetUniformLocation(lit_program_, "u_normal_matrix");
  u_view_proj_ = glGetUniformLocation(lit_program_, "u_view_proj");
  u_light_ = glGetUniformLocation(lit_program_, "u_light_view_proj");
  u_color_ = glGetUniformLocation(lit_program_, "u_color");
  u_sun_ = glGetUniformLocation(lit_program_, "u_sun_direction");
  u_shadow_map_ = glGetUniformLocation(lit_program_, "u_shadow_map");
  u_shadow_texel_ = glGetUniformLocation(lit_program_, "u_shadow_texel");
  u_shadow_mvp_ = glGetUniformLocation(shadow_program_, "u_mvp");

  for (UnitMesh m : {UnitMesh::Box, UnitMesh::Sphere, UnitMesh::Cylinder, UnitMesh::Plane}) {
    const MeshData data = unit_mesh(m);
    GpuMesh& g = meshes_[static_cast<int>(m)];
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    g.index_count = static_cast<int>(data.indices.size());
  }
  glBindVertexArray(0);

  glGenTextures(1, &shadow_texture_);
  glBindTexture(GL_TEXTURE_2D, shadow_texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size_, shadow_size_, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadow_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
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
  glDeleteFramebuffers(1, &shadow_fbo_);
  glDeleteTextures(1, &shadow_texture_);
  glDeleteProgram(lit_program_);
  glDeleteProgram(shadow_program_);
}

void Renderer::draw_items(bool shadow_pass, bool transparent) {
  for (const DrawItem& it : items_) {
    if ((it.color.w < 0.999f) != transparent) continue;
    const GpuMesh& g = meshes_[static_cast<int>(it.mesh)];
    if (shadow_pass) {
      const glm::mat4 mvp = light_view_proj_ * it.model;
      glUniformMatrix4fv(u_shadow_mvp_, 1, GL_FALSE, glm::value_ptr(mvp));
    } else {
      const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(it.model)));
      glUniformMatrix4fv(u_model_, 1, GL_FALSE, glm::value_ptr(it.model));
      glUniformMatrix3fv(u_normal_, 1, GL_FALSE, glm::value_ptr(normal));
      glUniform4fv(u_color_, 1, glm::value_ptr(it.color));
    }
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.index_count, GL_UNSIGNED_INT, nullptr);
  }
  glBindVertexArray(0);
}

void Renderer::draw(const World* world, int width, int height) {
  const Camera* camera = world ? main_camera(*world) : nullptr;
  const glm::vec4 bg = camera ? camera->background : glm::vec4(0.02f, 0.02f, 0.06f, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glClearColor(bg.x, bg.y, bg.z, 1);
  glClearDepth(1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!camera || width <= 0 || height <= 0) return;

  collect_draw_items(*world, items_);
  view_proj_ = camera->projection_matrix() * camera->view_matrix();

  // Fit the sun's view around what is drawn; a large level is covered only
  // around the point the camera looks at.
  DrawBounds b = draw_bounds(items_);
  if (b.radius > kMaxShadowRadius) {
    const Ray ray = camera->screen_ray({width * 0.5f, height * 0.5f});
    const float t = std::abs(ray.direction.y) > 1e-3f ? (b.center.y - ray.origin.y) / ray.direction.y : -1.f;
    b.center = t > 0 ? ray.origin + t * ray.direction : camera->object().world_position();
    b.radius = kMaxShadowRadius;
  }
  const glm::vec3 sun = sun_direction();
  const glm::vec3 eye = b.center - sun * (2.f * b.radius + 1.f);
  const glm::mat4 light_view = glm::lookAtLH(eye, b.center, glm::vec3(0, 1, 0));
  const glm::mat4 light_proj = glm::orthoLH_NO(-b.radius, b.radius, -b.radius, b.radius, 0.5f, 4.f * b.radius + 2.f);
  light_view_proj_ = light_proj * light_view;

  // The scene's transforms are left-handed, so outward faces turn clockwise on screen.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);

  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  glViewport(0, 0, shadow_size_, shadow_size_);
  glClear(GL_DEPTH_BUFFER_BIT);
  glUseProgram(shadow_program_);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.f);
  draw_items(true, false);
  glDisable(GL_POLYGON_OFFSET_FILL);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glUseProgram(lit_program_);
  glUniformMatrix4fv(u_view_proj_, 1, GL_FALSE, glm::value_ptr(view_proj_));
  glUniformMatrix4fv(u_light_, 1, GL_FALSE, glm::value_ptr(light_view_proj_));
  glUniform3fv(u_sun_, 1, glm::value_ptr(sun));
  glUniform1f(u_shadow_texel_, 1.f / static_cast<float>(shadow_size_));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow_texture_);
  glUniform1i(u_shadow_map_, 0);
  draw_items(false, false);

  // See-through materials last, over what is solid.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  draw_items(false, true);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(0);
}

std::vector<uint8_t> Renderer::read_pixels(int width, int height) {
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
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
