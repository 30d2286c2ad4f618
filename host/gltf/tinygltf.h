// tinygltf as the host uses it: no image decoding or writing, no file system
// (the host reads files itself and hands over their bytes), the JSON library
// the rest of the host uses. Every file that uses tinygltf includes this one.
#pragma once

#include <fstream> // tinygltf uses it without including it when it has no file system

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <tiny_gltf.h>
#pragma GCC diagnostic pop
