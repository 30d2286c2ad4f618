/* The module descriptor, the server records and the tag list: the one data
 * record a module exports, through which the host finds everything else.
 * Given, all of it: the symbol, the layouts below with their widths and
 * order, the codes, and the activation's arguments and results. */
#ifndef PLATFORM_DESCRIPTOR_H
#define PLATFORM_DESCRIPTOR_H

#include <stdint.h>

#include "globals.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name of the one symbol a module exports. */
#define MODULE_DESCRIPTOR_SYMBOL "_mod_descrip"

#define MODULE_SYNC_WORD         0x04121994u /* the descriptor's sync word */
#define MODULE_INTERFACE_VERSION 3u          /* the descriptor's interface version */
#define MODULE_MACHINE_TYPE      0x300u      /* the descriptor's machine type */

/* Class of the servers that run one command inside one activation call. */
#define COMMAND_SEQUENCE_CLASS "CommandSequence"

/* Activation function of a server.
 * [host thread, one at a time] Runs the whole command and returns its result:
 * ACTIVATE_OK when the run is over (also after a message or a cancelled
 * panel), ACTIVATE_BAD_HOST when a service was missing or a mesh edit was
 * refused. `local` is the CommandContext of the run. */
typedef int (*ActivateFunc)(int version, GlobalLookupFunc global, void *local, void *serverData);

enum ActivateResult {
    ACTIVATE_OK = 0,       /* the run ended */
    ACTIVATE_BAD_HOST = 2  /* a service was missing or the host refused an edit */
};

/* One tag of a server: text and code, given to the host as they stand. */
typedef struct TagEntry {
    const char *text; /* tag text; null ends the list */
    uint32_t code;    /* tag code; 0 in the ending entry */
} TagEntry;           /* padded to 16 bytes */

/* One registered server. A record of four nulls ends the table. */
typedef struct ServerRecord {
    const char *className;  /* COMMAND_SEQUENCE_CLASS for every command */
    const char *serverName; /* command name, also its panel's title */
    ActivateFunc activate;  /* called once per run */
    const TagEntry *tags;   /* null-ended tag list */
} ServerRecord;

/* The exported descriptor. */
typedef struct ModuleDescriptor {
    uint32_t syncWord;  /* MODULE_SYNC_WORD */
    uint32_t version;   /* MODULE_INTERFACE_VERSION */
    uint32_t machine;   /* MODULE_MACHINE_TYPE */
    uint32_t reserved;  /* aligns the next field to 8 bytes; 0 */
    void *(*startup)(void);           /* [once after loading] non-null when the module started */
    void (*shutdown)(void *serverData); /* [once before unloading] gets startup's value */
    const ServerRecord *servers;      /* server table, ended by an all-null record */
} ModuleDescriptor;

#ifdef __cplusplus
}
static_assert(sizeof(TagEntry) == 16, "tag entries are 16 bytes");
static_assert(sizeof(ServerRecord) == 32, "server records are four pointers");
static_assert(sizeof(ModuleDescriptor) == 40, "three words, padding, three pointers");
static_assert(alignof(ModuleDescriptor) == 8, "the descriptor is 8-byte aligned");
#endif

#endif
