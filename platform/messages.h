/* Message boxes. The record's layout is this project's. */
#ifndef PLATFORM_MESSAGES_H
#define PLATFORM_MESSAGES_H

#ifdef __cplusplus
extern "C" {
#endif

#define SERVICE_MESSAGES "Info Messages 2"

/* Modal boxes; each shows `text` and, when not null, `second` as a second line.
 * Given: the three boxes and their arguments (the information and warning
 * boxes are given no second line); no result. */
typedef struct MessageService {
    void (*info)(const char *text, const char *second);    /* [anywhere in a run] information box */
    void (*error)(const char *text, const char *second);   /* [anywhere in a run] error box */
    void (*warning)(const char *text, const char *second); /* [anywhere in a run] warning box */
} MessageService;

#ifdef __cplusplus
}
#endif

#endif
