// The one compiled copy of tinygltf (see tinygltf.h for how it is set up).
#define TINYGLTF_IMPLEMENTATION
#include "host/gltf/tinygltf.h"
