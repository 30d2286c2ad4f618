/* Desktop metrics: the size of the desktop's client area, offered by hosts
 * that have no desktop window of their own to ask.
 * Chosen as a whole, the project's own service: the modeller's interface
 * names none such (the panels take the Windows desktop window's size); this
 * project's host offers the size elsewhere (on Linux), and a command must
 * work the same without it. */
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
