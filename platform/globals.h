/* The global lookup: how a module finds a host service by its name. */
#ifndef PLATFORM_GLOBALS_H
#define PLATFORM_GLOBALS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* [inside an activation] Returns the service record named `serviceName`, or
 * null when the host does not offer it. `useCode` is always GLOBAL_USE_TRANSIENT.
 * Given: the names, the use code 0 and the null answer for a missing service. */
typedef void *(*GlobalLookupFunc)(const char *serviceName, int useCode);

#define GLOBAL_USE_TRANSIENT 0

/* "Product Info": an integer word. Bits 4-15 hold the build number, 20-23
 * the major version.
 * Given: that it is an integer word, and both fields.
 * Chosen: how the word reaches the module: the lookup's answer is the word
 * itself, carried in the pointer (the interface says only "an integer
 * word"); this project's host sets the other bits to 0. */
#define SERVICE_PRODUCT_INFO "Product Info"

#define PRODUCT_INFO_BUILD(word) ((uint32_t)(((uintptr_t)(word) >> 4) & 0xFFFu))
#define PRODUCT_INFO_MAJOR_MASK  0xF00000u
#define PRODUCT_INFO_WORD(build, major) \
    ((uintptr_t)((((uint32_t)(major) & 0xFu) << 20) | (((uint32_t)(build) & 0xFFFu) << 4)))

#ifdef __cplusplus
}
#endif

#endif
