// stb's PNG writer for screenshots: the desktop links Debian's libstb, the page compiles it here.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
