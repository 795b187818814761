/* Bitmap resources of the plug-in module, by number. Shared by the resource
   script (plain C preprocessor), the editor and the artwork generator, which
   reads the numbers from here. */
#ifndef AMBRIX_RESOURCE_IDS_H
#define AMBRIX_RESOURCE_IDS_H

#define IDB_BACKGROUND 102          /* 679 x 251, 24-bit: the panel */
#define IDB_KNOB_BODY 103           /* 101 x 101, 32-bit alpha: knob with unlit LED ring */
#define IDB_RING_ORANGE 104         /* 101 x 101, 32-bit alpha: all 29 LEDs lit, orange */
#define IDB_RING_WHITE 105          /* 101 x 101, 32-bit alpha: all 29 LEDs lit, white */
#define IDB_ROUND_LED 107           /* 20 x 80, 32-bit alpha: four 20 x 20 frames */
#define IDB_SCOPE_BACKGROUND 127    /* 61 x 61, 24-bit */
#define IDB_ANALYZER_BACKGROUND 128 /* 187 x 61, 24-bit */
#define IDB_TOGGLE_POWER 129        /* 48 x 104, 32-bit alpha: four 48 x 26 frames */
#define IDB_TOGGLE_OVERSAMPLE 130   /* the same, caption 16x */
#define IDB_TOGGLE_SPEAKER 131      /* the same, loudspeaker */
#define IDB_TOGGLE_CHANNELS 132     /* the same, radio waves */
#define IDB_ABOUT 133               /* 679 x 251, 24-bit: the about panel */

#endif
