#include "app/shaders.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

namespace ob::shaders {

namespace {

std::string shader_log(GLuint id, bool program) {
  GLint length = 0;
  program ? glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  program ? glGetProgramInfoLog(id, length, nullptr, log.data()) : glGetShaderInfoLog(id, length, nullptr, log.data());
  return log.c_str();
}

GLuint compile(GLenum kind, const char* source, std::string* error) {
  const GLuint s = glCreateShader(kind);
  const char* parts[] = {shaders::prelude(), source};
  glShaderSource(s, 2, parts, nullptr);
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

}  // namespace

unsigned link(const char* vertex, const char* fragment, std::string* error) {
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

const char* prelude() {
#ifdef __EMSCRIPTEN__
  return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
#else
  return "#version 330 core\n";
#endif
}

// Shadows come from two maps seen along the sun: the still one holds what
// stands still (drawn when that changes), the moving one only what moves,
// fitted around it and drawn every frame. Each map keeps a rim of one texel
// that nothing is drawn into, so a lookup outside its square clamps to the
// rim and reads "lit": no test of where a pixel lies, and no branch, which
// the software rasteriser would run for every pixel anyway. Positions are
// pushed out along the surface normal before the lookup (by about a texel,
// more where the sun grazes the surface), which keeps thin lit parts such as
// wings free of stripes. `u_moving_on` and `u_shadows` (0 or 1) switch a map
// off by arithmetic for the same reason.
#define OB_SHADOW_COMMON                                                                   \
  "uniform sampler2DShadow u_still_map;\n"                                                 \
  "uniform sampler2DShadow u_moving_map;\n"                                                \
  "uniform float u_moving_on;\n"                                                           \
  "uniform float u_shadows;\n"                                                             \
  "float moving_shadow(vec3 p) { return max(texture(u_moving_map, p), 1.0 - u_moving_on); }\n" \
  "float with_shadows(float s) { return max(s, 1.0 - u_shadows); }\n"

// A whole model is one mesh: the vertices of a part that moves name its slot
// in the instance's run of poses in the palette, a texture of three texels a
// pose (the rows of a 3x4 transform, part space -> model space). Slot 0, what
// never moves on the model, reads the palette's first pose, which is none.
#define OB_PALETTE                                                                           \
  "layout(location = 12) in float i_palette;\n"                                              \
  "layout(location = 13) in float a_slot;\n"                                                 \
  "uniform highp sampler2D u_palette;\n"                                                     \
  "vec4 pose_row0, pose_row1, pose_row2;\n"                                                  \
  "void fetch_pose() {\n"                                                                    \
  "  int k = a_slot > 0.5 ? int(i_palette + a_slot + 0.5) : 0;\n"                            \
  "  ivec2 at = ivec2((k % 256) * 3, k / 256);\n"                                            \
  "  pose_row0 = texelFetch(u_palette, at, 0);\n"                                            \
  "  pose_row1 = texelFetch(u_palette, at + ivec2(1, 0), 0);\n"                              \
  "  pose_row2 = texelFetch(u_palette, at + ivec2(2, 0), 0);\n"                              \
  "}\n"                                                                                      \
  "vec3 posed_position(vec3 p) {\n"                                                          \
  "  vec4 q = vec4(p, 1.0);\n"                                                               \
  "  return vec3(dot(pose_row0, q), dot(pose_row1, q), dot(pose_row2, q));\n"                \
  "}\n"                                                                                      \
  "vec3 posed_normal(vec3 n) {\n"                                                            \
  "  vec3 a = pose_row0.xyz, b = pose_row1.xyz, c = pose_row2.xyz;\n"                        \
  "  vec3 m = vec3(dot(cross(b, c), n), dot(cross(c, a), n), dot(cross(a, b), n));\n"        \
  "  return dot(a, cross(b, c)) < 0.0 ? -m : m;\n"                                           \
  "}\n"

// Lit per vertex: most models are faceted (a face's corners share its normal),
// where sun and ambient light come out as they would per pixel; round shapes
// shade smoothly across their faces. A pixel is left with the shadow lookups.
const char* const kLitVertex = OB_PALETTE R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;   // rgb; a: glow, plus 2 on parts the scene's colour tints
layout(location = 3) in mat4 i_model;   // 3..6
layout(location = 7) in vec4 i_color;
layout(location = 8) in mat3 i_normal;  // 8..10
layout(location = 11) in float i_glow;
uniform mat4 u_view_proj;
uniform mat4 u_still_vp;
uniform mat4 u_moving_vp;
uniform vec3 u_sun_direction;
uniform float u_normal_offset;  // world units: about one texel of the still map
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
uniform vec3 u_sunlight;
out vec3 v_still;
out vec3 v_moving;
out vec3 v_base;    // all the light that no shadow takes away (ambient, glow)
out vec3 v_direct;  // the sun's share, before the shadow
out float v_alpha;
void main() {
  fetch_pose();
  vec4 world = i_model * vec4(posed_position(a_position), 1.0);
  vec3 n = normalize(i_normal * posed_normal(a_normal));
  float facing = dot(n, -u_sun_direction);
  vec4 pushed = vec4(world.xyz + n * u_normal_offset * (1.0 + 1.5 * (1.0 - clamp(facing, 0.0, 1.0))), 1.0);
  vec4 s = u_still_vp * pushed;
  v_still = s.xyz / s.w * 0.5 + 0.5;
  vec4 m = u_moving_vp * pushed;
  v_moving = m.xyz / m.w * 0.5 + 0.5;
  float tinted = step(1.5, a_color.a);
  vec3 color = mix(a_color.rgb, i_color.rgb, tinted);
  float glow = clamp(max(a_color.a - 2.0 * tinted, i_glow), 0.0, 1.0);
  // Sky above, dim ground bounce below: faces turned from the sun still read.
  vec3 ambient = mix(u_ambient_ground, u_ambient_sky, 0.5 + 0.5 * n.y);
  v_base = mix(color * ambient, color * 1.25 + 0.1, glow);
  v_direct = (1.0 - glow) * color * u_sunlight * max(facing, 0.0);
  v_alpha = i_color.a;
  gl_Position = u_view_proj * world;
}
)";

// The lit pixel, with the movers' shadows or without them (for a frame in
// which nothing the sun sees is moving: the lookup is left out, not switched
// off, so it costs nothing).
#define OB_LIT_FRAGMENT(SHADOW)                                                             \
  "in vec3 v_still;\n"                                                                     \
  "in vec3 v_moving;\n"                                                                    \
  "in vec3 v_base;\n"                                                                      \
  "in vec3 v_direct;\n"                                                                    \
  "in float v_alpha;\n"                                                                    \
  "uniform vec2 u_still_texel;  // one texel of the still map, in its coordinates\n"       \
  "out vec4 frag_color;\n"                                                                 \
  "// Four bilinear compares half a texel apart: a soft edge with no steps.\n"             \
  "float soft(sampler2DShadow map, vec3 p, vec2 texel) {\n"                                \
  "  float s = texture(map, p + vec3(-0.5 * texel.x, -0.5 * texel.y, 0.0));\n"             \
  "  s += texture(map, p + vec3(0.5 * texel.x, -0.5 * texel.y, 0.0));\n"                   \
  "  s += texture(map, p + vec3(-0.5 * texel.x, 0.5 * texel.y, 0.0));\n"                   \
  "  s += texture(map, p + vec3(0.5 * texel.x, 0.5 * texel.y, 0.0));\n"                    \
  "  return s * 0.25;\n"                                                                   \
  "}\n"                                                                                    \
  "void main() {\n"                                                                        \
  "  float shadow = with_shadows(" SHADOW ");\n"                                           \
  "  frag_color = vec4(v_base + v_direct * shadow, v_alpha);\n"                            \
  "}\n"

const char* const kLitFragment =
    OB_SHADOW_COMMON OB_LIT_FRAGMENT("min(soft(u_still_map, v_still, u_still_texel), moving_shadow(v_moving))");
const char* const kLitStillFragment = OB_SHADOW_COMMON OB_LIT_FRAGMENT("soft(u_still_map, v_still, u_still_texel)");

const char* const kGroundVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
uniform mat4 u_still_vp;
uniform mat4 u_moving_vp;
uniform vec3 u_sun_direction;
uniform float u_normal_offset;
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
uniform vec3 u_sunlight;
out vec3 v_still;
out vec3 v_moving;
out vec3 v_ambient;  // colour times ambient light
out vec3 v_direct;   // colour times sunlight, before the shadow
void main() {
  vec3 n = normalize(a_normal);
  float diffuse = max(dot(n, -u_sun_direction), 0.0);
  vec4 pushed = vec4(a_position + n * u_normal_offset * (1.0 + 1.5 * (1.0 - diffuse)), 1.0);
  vec4 s = u_still_vp * pushed;
  v_still = s.xyz / s.w * 0.5 + 0.5;
  vec4 m = u_moving_vp * pushed;
  v_moving = m.xyz / m.w * 0.5 + 0.5;
  v_ambient = a_color.rgb * mix(u_ambient_ground, u_ambient_sky, 0.5 + 0.5 * n.y);
  v_direct = a_color.rgb * u_sunlight * diffuse;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

// The ground's pixel: one bilinear compare in each map. A chunk of ground
// that no mover's shadow can reach is drawn without the movers' lookup.
#define OB_GROUND_FRAGMENT(SHADOW)                                  \
  "in vec3 v_still;\n"                                             \
  "in vec3 v_moving;\n"                                            \
  "in vec3 v_ambient;\n"                                           \
  "in vec3 v_direct;\n"                                            \
  "out vec4 frag_color;\n"                                         \
  "void main() {\n"                                                \
  "  float shadow = with_shadows(" SHADOW ");\n"                   \
  "  frag_color = vec4(v_ambient + v_direct * shadow, 1.0);\n"     \
  "}\n"

const char* const kGroundFragment =
    OB_SHADOW_COMMON OB_GROUND_FRAGMENT("min(texture(u_still_map, v_still), moving_shadow(v_moving))");
const char* const kGroundStillFragment = OB_SHADOW_COMMON OB_GROUND_FRAGMENT("texture(u_still_map, v_still)");

const char* const kShadowVertex = OB_PALETTE R"(
layout(location = 0) in vec3 a_position;
layout(location = 3) in mat4 i_model;
uniform mat4 u_light_view_proj;
void main() {
  fetch_pose();
  gl_Position = u_light_view_proj * i_model * vec4(posed_position(a_position), 1.0);
}
)";

const char* const kShadowFragment = R"(
void main() {}
)";

// Space behind everything: stars, a nebula's haze and a planet, from the
// direction each pixel looks.
const char* const kSkyVertex = R"(
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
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

// The reduced 3D view stretched over the window: one rectangle covering it,
// reading the used corner of the view's target with a linear filter. The
// window's edges map to the centres of the corner's outer texels, so no texel
// beyond it bleeds in. A plain lookup, which the software rasteriser runs on
// its fast path for copies.
const char* const kStretchVertex = R"(
uniform vec2 u_first;  // the corner's first texel centre, in texture coordinates
uniform vec2 u_span;   // from there to its last texel centre
out vec2 v_uv;
void main() {
  vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  v_uv = u_first + p * u_span;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kStretchFragment = R"(
in vec2 v_uv;
uniform sampler2D u_view;
out vec4 frag_color;
void main() { frag_color = texture(u_view, v_uv); }
)";

}  // namespace ob::shaders
