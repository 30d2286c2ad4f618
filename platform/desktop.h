/* Desktop metrics: the size of the desktop's client area, offered by hosts
 * that have no desktop window of their own to ask.
 * Chosen as a whole: the modeller's modules ask the Windows desktop window;
 * this project's host offers the size elsewhere (on Linux). */
#ifndef PLATFORM_DESKTOP_H
#define PLATFORM_DESKTOP_H

#ifdef __cplusplus
extern "C" {
#endif

#define SERVICE_DESKTOP_METRICS "Desktop Metrics"

typedef struct DesktopMetrics {
    void (*clientSize)(int *width, int *height);
} DesktopMetrics;

#ifdef __cplusplus
}
#endif

#endif
