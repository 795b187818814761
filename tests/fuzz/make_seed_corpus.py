#!/usr/bin/env python3
"""Writes the host-call fuzzer's inputs, in the format host_call_fuzzer.cpp
describes: the seed corpus (corpus/, one small file per host behaviour) and
the regression inputs (regressions/, one per crash the fuzzer found, written
down by hand at its smallest; run_fuzz.sh replays each before fuzzing).
Re-run after a change of the format; the files are committed.

usage: make_seed_corpus.py [OUTPUT_DIR]   (default: this script's folder)
"""
import os
import struct
import sys

# Operations, in host_call_fuzzer.cpp's order.
DISPATCH, SET_PARAMETER, GET_PARAMETER, PROCESS, SAMPLE_RATE, BLOCK_SIZE, MAINS, REOPEN, PROGRAM = range(9)

# Selectors into the fuzzer's tables (their positions there).
RATE_44100, RATE_48000, RATE_96000, RATE_8000 = 0, 1, 2, 6
RATE_ONE_HZ, RATE_ZERO, RATE_NEGATIVE, RATE_TINY, RATE_HUGE, RATE_MAX, RATE_INF, RATE_NAN = 10, 11, 12, 13, 14, 15, 16, 17
BLOCK_0, BLOCK_1, BLOCK_64, BLOCK_256, BLOCK_512, BLOCK_4096, BLOCK_INT32_MAX = 0, 1, 3, 5, 7, 9, 14
VALUE_0, VALUE_1, VALUE_HALF = 0, 1, 2
VALUE_MINUS_1, VALUE_2, VALUE_1E30, VALUE_DENORMAL, VALUE_INF, VALUE_MINUS_INF, VALUE_NAN = 10, 11, 12, 14, 16, 17, 18
PARAM_MINUS_1, PARAM_12, PARAM_INT_MIN, PARAM_INT_MAX = 12, 13, 16, 17
FRAMES = {0: 0, 1: 1, 3: 3, 7: 4, 64: 5, 255: 6, 256: 7, 257: 8, 512: 9}
FRAMES_ANNOUNCED, FRAMES_ANNOUNCED_LESS_1, FRAMES_PAST_ANNOUNCED, FRAMES_TWICE_ANNOUNCED, FRAMES_MAX = 10, 11, 12, 13, 14
SILENCE, SINE, RANDOM_BITS, NAN_INPUT, INFINITE, HUGE, SUBNORMAL, MIXTURE = range(8)
NO_SECOND_INPUT, NO_SECOND_OUTPUT, IN_PLACE, NULL_FIRST = 1, 2, 4, 24
PTR_NULL, PTR_EXACT_TEXT, PTR_ZEROED, PTR_RANDOM_TEXT = 0, 1, 2, 3

# Parameter indices and dispatcher opcodes of the interface.
OVERSAMPLE, AMP, MOD, MIC, CLIP, DRIVE, LEVEL, LOW, HIGH, SPEAKER, CHANNELS, ENABLE = range(12)
EFF_CLOSE, EFF_SET_PROGRAM_NAME, EFF_GET_PROGRAM_NAME = 1, 4, 5
EFF_GET_PARAM_LABEL, EFF_GET_PARAM_DISPLAY, EFF_GET_PARAM_NAME = 6, 7, 8
EFF_EDIT_GET_RECT, EFF_EDIT_OPEN, EFF_EDIT_CLOSE, EFF_EDIT_IDLE, EFF_EDIT_TOP = 13, 14, 15, 19, 20
EFF_GET_CHUNK, EFF_SET_CHUNK, EFF_PROCESS_EVENTS, EFF_STRING_TO_PARAMETER = 23, 24, 25, 27
EFF_GET_PROGRAM_NAME_INDEXED, EFF_GET_SPEAKER_ARRANGEMENT = 29, 69
EFF_GET_EFFECT_NAME, EFF_GET_VENDOR, EFF_GET_PRODUCT, EFF_CAN_DO = 45, 47, 48, 51


def rate(selector):
    return bytes([SAMPLE_RATE, selector])


def block(selector):
    return bytes([BLOCK_SIZE, selector])


def mains(on):
    return bytes([MAINS, 1 if on else 0])


def process(frames, kind=SINE, layout=0, seed=0):
    return bytes([PROCESS, frames, kind, layout, seed])


def process_frames(count, kind=SINE, layout=0, seed=0):
    """A block of any size: selector 15 and the size as 16 bits."""
    return struct.pack("<BBHBBB", PROCESS, 15, count, kind, layout, seed)


def block_raw(frames):
    """effSetBlockSize with any size: a selector past the table, then the int32."""
    return struct.pack("<BBi", BLOCK_SIZE, 200, frames)


def set_parameter(index_selector, value_selector):
    return bytes([SET_PARAMETER, index_selector, value_selector])


def get_parameter(index_selector):
    return bytes([GET_PARAMETER, index_selector])


def dispatch(opcode, index=0, value=0, pointer=PTR_NULL, opt=0.0):
    if -128 < opcode < 128:
        head = struct.pack("<Bb", DISPATCH, opcode)
    else:
        head = struct.pack("<Bbi", DISPATCH, -128, opcode)
    return head + struct.pack("<iqBf", index, value, pointer, opt)


def reopen(with_open=True):
    return bytes([REOPEN, 1 if with_open else 0])


def program(number):
    if -128 < number < 128:
        return struct.pack("<Bb", PROGRAM, number)
    return struct.pack("<Bbi", PROGRAM, -128, number)


def start(block_selector=BLOCK_512):
    return rate(RATE_44100) + block(block_selector) + mains(True)


def blocks(count, frames=FRAMES[512], kind=SINE, layout=0):
    return b"".join(process(frames, kind, layout, n) for n in range(count))


SEEDS = {
    "host_session": start() + blocks(12) + mains(False),
    "process_before_resume": blocks(3) + rate(RATE_44100) + block(BLOCK_512) + blocks(2) + mains(True) + blocks(4),
    "open_twice": dispatch(0) + start() + blocks(6),
    "no_rate_no_block_size": mains(True) + blocks(8),
    "zero_rate_and_block_size": rate(RATE_ZERO) + block(BLOCK_0) + mains(True) + blocks(4) + mains(False)
    + start() + blocks(4),
    "unpaired_mains": mains(False) + mains(True) + mains(True) + blocks(2) + mains(False) + mains(False) + blocks(2),
    "nan_and_infinite_input": start() + blocks(2) + blocks(2, kind=NAN_INPUT) + blocks(2, kind=INFINITE)
    + blocks(2, kind=HUGE) + blocks(2, kind=MIXTURE) + blocks(6),
    "subnormal_and_random_input": start() + blocks(4, kind=SUBNORMAL) + blocks(4, kind=RANDOM_BITS) + blocks(8, kind=SILENCE),
    "odd_block_sizes": start() + b"".join(process(f, SINE, 0, f) for f in (1, 2, 3, 4, 5, 6, 7, 8, 11, 12)),
    "past_the_announced_size": start(BLOCK_64) + process(FRAMES_PAST_ANNOUNCED) + process(FRAMES_TWICE_ANNOUNCED)
    + process(FRAMES_MAX) + process_frames(8000) + process_frames(1000),
    "zero_frames": start() + process(FRAMES[0]) + blocks(2) + process(FRAMES[0], NAN_INPUT),
    "channel_layouts": start() + b"".join(process(FRAMES[256], SINE, layout, layout)
                                          for layout in (NO_SECOND_INPUT, NO_SECOND_OUTPUT, 3, IN_PLACE, 5, NULL_FIRST)),
    "parameter_extremes": start() + b"".join(set_parameter(i, v) + process(FRAMES[64])
                                             for i in range(12)
                                             for v in (VALUE_NAN, VALUE_INF, VALUE_MINUS_1, VALUE_2, VALUE_1E30, VALUE_HALF)),
    "parameter_indices": b"".join(set_parameter(i, VALUE_1) + get_parameter(i)
                                  for i in (PARAM_MINUS_1, PARAM_12, PARAM_INT_MIN, PARAM_INT_MAX)) + start() + blocks(1),
    "oversampling_and_triode": start() + set_parameter(OVERSAMPLE, VALUE_1) + blocks(4) + set_parameter(CLIP, VALUE_1)
    + set_parameter(DRIVE, VALUE_1) + blocks(4, kind=HUGE) + blocks(4) + set_parameter(CHANNELS, VALUE_1) + blocks(4),
    "bypass": start() + set_parameter(ENABLE, VALUE_0) + blocks(2, kind=NAN_INPUT) + blocks(2, layout=IN_PLACE)
    + set_parameter(ENABLE, VALUE_1) + blocks(2),
    "programs": start() + b"".join(program(p) + process(FRAMES[64]) for p in list(range(16)) + [-1, 16, 100])
    + program(2**31 - 1) + program(-2**31),
    "texts": b"".join(dispatch(op, i, 0, PTR_EXACT_TEXT)
                      for op in (EFF_GET_PARAM_NAME, EFF_GET_PARAM_LABEL, EFF_GET_PARAM_DISPLAY)
                      for i in (-1, 0, 5, 11, 12))
    + b"".join(dispatch(op, 0, 0, PTR_EXACT_TEXT)
               for op in (EFF_GET_PROGRAM_NAME, EFF_GET_EFFECT_NAME, EFF_GET_VENDOR, EFF_GET_PRODUCT))
    + b"".join(dispatch(EFF_GET_PROGRAM_NAME_INDEXED, i, 0, PTR_EXACT_TEXT) for i in (-1, 0, 15, 16))
    + dispatch(EFF_SET_PROGRAM_NAME, 0, 0, PTR_RANDOM_TEXT) + dispatch(EFF_GET_PROGRAM_NAME, 0, 0, PTR_EXACT_TEXT)
    + dispatch(EFF_CAN_DO, 0, 0, PTR_RANDOM_TEXT) + dispatch(EFF_STRING_TO_PARAMETER, 3, 0, PTR_RANDOM_TEXT),
    "editor_calls": dispatch(EFF_EDIT_GET_RECT, 0, 0, PTR_ZEROED) + dispatch(EFF_EDIT_OPEN) + dispatch(EFF_EDIT_OPEN)
    + dispatch(EFF_EDIT_IDLE) + dispatch(EFF_EDIT_TOP) + dispatch(EFF_EDIT_CLOSE) + dispatch(EFF_EDIT_CLOSE),
    "structures": dispatch(EFF_GET_CHUNK, 0, 0, PTR_ZEROED) + dispatch(EFF_SET_CHUNK, 0, 64, PTR_ZEROED)
    + dispatch(EFF_PROCESS_EVENTS, 0, 0, PTR_ZEROED) + dispatch(EFF_GET_SPEAKER_ARRANGEMENT, 0, 1, PTR_ZEROED),
    "unknown_opcodes": b"".join(dispatch(op, 7, -1, PTR_RANDOM_TEXT, 0.5) for op in (-1, -100, 80, 100, 127))
    + dispatch(2**31 - 1, 0, 0, PTR_ZEROED) + dispatch(-2**31, -1, 2**62, PTR_NULL, float("nan")),
    "close_and_reopen": start() + blocks(2) + reopen(True) + blocks(1) + reopen(False) + mains(True) + blocks(1)
    + dispatch(EFF_CLOSE) + start() + blocks(1),
    "rate_changes": start() + b"".join(rate(r) + blocks(1) for r in (RATE_96000, RATE_8000, RATE_48000)),
    "rate_extremes": start() + b"".join(rate(r) + blocks(1)
                                        for r in (RATE_ONE_HZ, RATE_TINY, RATE_NEGATIVE, RATE_HUGE, RATE_MAX, RATE_INF, RATE_NAN)),
}


# Each once crashed the plug-in; the comment says how.
REGRESSIONS = {
    # effSetBlockSize(2^31 - 1), the "unknown" some hosts send: the per-block
    # tap slots were allocated for the announced size, 96 GB (out of memory).
    "block_size_int32_max": rate(RATE_44100) + block(BLOCK_INT32_MAX) + mains(True) + process(FRAMES[512]),
    # 50 million frames announced: 2.4 GB allocated and zeroed before the
    # first block (past the fuzzer's 2 GB limit).
    "block_size_50_million": rate(RATE_44100) + block_raw(50_000_000) + mains(True) + process(FRAMES[512]),
}


def write(folder, inputs):
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(inputs.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{len(inputs)} inputs in {folder}")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write(os.path.join(out, "corpus"), SEEDS)
    write(os.path.join(out, "regressions"), REGRESSIONS)


if __name__ == "__main__":
    main()
