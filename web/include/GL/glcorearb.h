#pragma once
// The front end's OpenGL 3.3 names over the page's OpenGL ES 3 (WebGL2). The two share nearly
// every call the renderer makes; the few desktop-only ones map onto their ES forms here.
#include <GLES3/gl3.h>

inline void glClearDepth(double depth) { glClearDepthf(static_cast<GLfloat>(depth)); }
