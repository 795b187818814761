// The artwork for builds without a resource compiler: the committed .bmp
// files are assembled into the library as they stand (the assembler includes
// the bytes, so no generated source has to be kept in step with them) and
// decoded on demand like the DLL's resources.
#include <cstddef>
#include <cstdint>

#include "editor/panel_art.h"
#include "resources/resource_ids.h"

#ifndef AMBRIX_BITMAP_DIR
#error "AMBRIX_BITMAP_DIR must name the folder of the committed bitmaps"
#endif

// Each file between a start and an end label, local to this library.
#define AMBRIX_LINK_BITMAP(symbol, file)                                             \
    __asm__(".section .rodata\n.balign 4\n.globl " #symbol "\n.hidden " #symbol "\n" #symbol \
            ":\n.incbin \"" AMBRIX_BITMAP_DIR "/" file "\"\n.globl " #symbol           \
            "_end\n.hidden " #symbol "_end\n" #symbol "_end:\n.previous\n");           \
    extern "C" const std::uint8_t symbol[];                                          \
    extern "C" const std::uint8_t symbol##_end[];

AMBRIX_LINK_BITMAP(ambrix_bitmap_background, "background.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_knob_body, "knob_body.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_ring_orange, "ring_orange.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_ring_white, "ring_white.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_round_led, "round_led.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_scope_background, "scope_background.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_analyzer_background, "analyzer_background.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_toggle_power, "toggle_power.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_toggle_oversample, "toggle_oversample.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_toggle_speaker, "toggle_speaker.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_toggle_channels, "toggle_channels.bmp")
AMBRIX_LINK_BITMAP(ambrix_bitmap_about, "about.bmp")

namespace ambrix::editor {

namespace {

struct LinkedBitmap {
    int resourceId;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

// The same numbering as the resource script.
const LinkedBitmap kLinkedBitmaps[] = {
    {IDB_BACKGROUND, ambrix_bitmap_background, ambrix_bitmap_background_end},
    {IDB_KNOB_BODY, ambrix_bitmap_knob_body, ambrix_bitmap_knob_body_end},
    {IDB_RING_ORANGE, ambrix_bitmap_ring_orange, ambrix_bitmap_ring_orange_end},
    {IDB_RING_WHITE, ambrix_bitmap_ring_white, ambrix_bitmap_ring_white_end},
    {IDB_ROUND_LED, ambrix_bitmap_round_led, ambrix_bitmap_round_led_end},
    {IDB_SCOPE_BACKGROUND, ambrix_bitmap_scope_background, ambrix_bitmap_scope_background_end},
    {IDB_ANALYZER_BACKGROUND, ambrix_bitmap_analyzer_background,
     ambrix_bitmap_analyzer_background_end},
    {IDB_TOGGLE_POWER, ambrix_bitmap_toggle_power, ambrix_bitmap_toggle_power_end},
    {IDB_TOGGLE_OVERSAMPLE, ambrix_bitmap_toggle_oversample, ambrix_bitmap_toggle_oversample_end},
    {IDB_TOGGLE_SPEAKER, ambrix_bitmap_toggle_speaker, ambrix_bitmap_toggle_speaker_end},
    {IDB_TOGGLE_CHANNELS, ambrix_bitmap_toggle_channels, ambrix_bitmap_toggle_channels_end},
    {IDB_ABOUT, ambrix_bitmap_about, ambrix_bitmap_about_end},
};

}  // namespace

PixelImage loadPanelImage(int resourceId) {
    for (const LinkedBitmap& bitmap : kLinkedBitmaps) {
        if (bitmap.resourceId == resourceId) {
            return decodeBitmapFile(bitmap.begin, static_cast<std::size_t>(bitmap.end - bitmap.begin));
        }
    }
    return {};
}

}  // namespace ambrix::editor
