#pragma once
// The 3D view's shader sources. Each is written once for GLSL 3.30 core and
// GLSL ES 3.00 (WebGL2): the sources use only what both have, and the
// version line and precisions come from one prelude.
#include <string>

namespace ob::shaders {

// "#version 330 core" on the desktop; "#version 300 es" with precisions in
// the browser build.
const char* prelude();

// A program from a vertex and a fragment source (the prelude goes first);
// 0 with `error` set when either does not compile or they do not link.
unsigned link(const char* vertex, const char* fragment, std::string* error);

extern const char* const kLitVertex;
extern const char* const kLitFragment;
// The same without the movers' shadow map, for frames in which nothing moves
// in the sun.
extern const char* const kLitStillFragment;
// The ground and the rocks on it: lit per vertex, one shadow lookup per pixel
// in each map, or in the still map only where no mover's shadow can fall.
extern const char* const kGroundVertex;
extern const char* const kGroundFragment;
extern const char* const kGroundStillFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
// The reduced 3D view stretched over the window with a linear filter.
extern const char* const kStretchVertex;
extern const char* const kStretchFragment;

}  // namespace ob::shaders
