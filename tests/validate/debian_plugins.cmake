# The validator on VST 2.4 plug-ins we did not write: Debian's lsp-plugins-vst,
# dpf-plugins-vst, zam-plugins, dragonfly-reverb-vst and iem-plugin-suite-vst.
# Each plug-in runs twice, as tests of their own: every check with no X
# display (DISPLAY unset for the validator: the editor checks must be
# skipped, and say so), and the editor checks and two-copies on the suite's
# virtual display. Each run passes when exactly the checks the table below
# names fail and all others pass or are skipped for the reason allowed.
#
# Every row is a fault of that plug-in, reproduced by hand with our host
# library (host::PluginLibrary and PluginInstance, in a program of its own),
# not the validator's opinion alone.

# name | file | display: whether the display run covers it
# The IEM plug-ins (JUCE) are left out of the display run: on an X server
# with no window manager their editors end the process (an Xlib BadAtom
# error in X_ChangeProperty) unless another client happens to have made the
# atoms they only look up, so their outcome there depends on what else runs.
set(debian_plugins
  "3BandEQ|/usr/lib/vst/3BandEQ-vst.so|display"
  "Kars|/usr/lib/vst/Kars-vst.so|display"
  "MVerb|/usr/lib/vst/MVerb-vst.so|display"
  "ZamComp|/usr/lib/vst/ZamComp-vst.so|display"
  "ZamEQ2|/usr/lib/vst/ZamEQ2-vst.so|display"
  "ZamDelay|/usr/lib/vst/ZamDelay-vst.so|display"
  "ZamGrains|/usr/lib/vst/ZamGrains-vst.so|display"
  "ZamVerb|/usr/lib/vst/ZamVerb-vst.so|display"
  "ZamTube|/usr/lib/vst/ZamTube-vst.so|display"
  "DragonflyPlateReverb|/usr/lib/lxvst/DragonflyPlateReverb-vst.so|display"
  "LspCompressorStereo|/usr/lib/vst/lsp-plugins/compressor-stereo.so|display"
  "LspGraphEqualizerX16Mono|/usr/lib/vst/lsp-plugins/graph-equalizer-x16-mono.so|display"
  "LspParaEqualizerX16Stereo|/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so|display"
  "IemCoordinateConverter|/usr/lib/lxvst/iem.at/libCoordinateConverter.so|"
  "IemMultiEQ|/usr/lib/lxvst/iem.at/libMultiEQ.so|"
  "IemDualDelay|/usr/lib/lxvst/iem.at/libDualDelay.so|"
  "IemProbeDecoder|/usr/lib/lxvst/iem.at/libProbeDecoder.so|"
  "IemSimpleDecoder|/usr/lib/lxvst/iem.at/libSimpleDecoder.so|")

# Checks named together below.
set(float_state_but_flush_to_zero
  "float-state-default,float-state-round-down,float-state-round-up,float-state-round-toward-zero,float-state-x87-24-bit,float-state-exceptions-unmasked")
set(every_audio_check
  "open-twice,process-before-resume,no-rate-no-block-size,zero-rate-and-block-size,unpaired-mains,close-while-resumed,rate-change-while-resumed,two-copies,zero-frames,odd-block-sizes,huge-block-size,long-silence,denormal-input,nan-input,parameters-from-threads,float-state-default,float-state-flush-to-zero,float-state-round-down,float-state-round-up,float-state-round-toward-zero,float-state-x87-24-bit,float-state-exceptions-unmasked")

# plug-in | run (no-display, display) | fail, or maybe (a race that shows in
# some runs only) | checks | why
set(dpf_flush_to_zero
  "loading the library switches flush-to-zero and denormals-are-zero on in the loading thread (MXCSR 0x1F80 becomes 0x9FC0) and leaves them so: every host state but the one that has them on already is changed")
set(nan_stays
  "after 0.2 s of NaN and infinite input the output is still NaN two seconds into a clean tone")
set(nan_after_zero_rate
  "NaN from the 0 Hz design stays after effSetSampleRate(44100), effSetBlockSize(512) and resume: the output is NaN")
set(debian_faults
  "3BandEQ|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "3BandEQ|no-display|fail|nan-input|${nan_stays}"
  "Kars|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "MVerb|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "MVerb|no-display|fail|nan-input|${nan_stays}"
  "MVerb|no-display|fail|zero-rate-and-block-size|${nan_after_zero_rate}"
  "MVerb|display|maybe|editor-rect-before-open|effEditGetRect before any effEditOpen (it makes a user interface just to learn its size) crashed with SIGSEGV once, in a two-core run of the whole suite on a fresh machine, while 50 runs here alone passed"
  "ZamComp|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "ZamEQ2|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "ZamDelay|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "ZamGrains|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "ZamGrains|no-display|fail|zero-rate-and-block-size|processReplacing at 0 Hz after effSetBlockSize(0) dies of SIGFPE"
  "ZamVerb|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "ZamVerb|no-display|fail|nan-input|${nan_stays}"
  "ZamVerb|no-display|fail|huge-block-size|after effSetBlockSize(2147483647) its convolution engine cannot initialise, and effClose then frees a block twice: glibc aborts (double free or corruption)"
  "ZamTube|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "ZamTube|no-display|fail|nan-input|after NaN and infinite input its output falls to 1e-7 of the tone's level and stays there"
  "ZamTube|no-display|fail|zero-rate-and-block-size|${nan_after_zero_rate}"
  "DragonflyPlateReverb|no-display|fail|${float_state_but_flush_to_zero}|${dpf_flush_to_zero}"
  "DragonflyPlateReverb|no-display|fail|nan-input|${nan_stays}"
  "DragonflyPlateReverb|no-display|fail|zero-rate-and-block-size|${nan_after_zero_rate}"
  "LspCompressorStereo|no-display|fail|zero-rate-and-block-size|effSetBlockSize(0) corrupts the heap: glibc aborts (double free or corruption)"
  "LspCompressorStereo|no-display|fail|nan-input|after 0.1 s of input at 1e30 (no NaN needed) the output is 0 two seconds on: its level detector has not come back"
  "LspCompressorStereo|no-display|fail|float-state-exceptions-unmasked|effGetParamDisplay(1) traps (SIGFPE) with invalid, divide-by-zero and overflow unmasked"
  "LspCompressorStereo|display|fail|editor-open-twice|a second effEditOpen without an effEditClose crashes (SIGSEGV)"
  "LspGraphEqualizerX16Mono|no-display|fail|zero-rate-and-block-size|effSetBlockSize(0) corrupts the heap: glibc aborts (double free or corruption)"
  "LspGraphEqualizerX16Mono|no-display|fail|float-state-exceptions-unmasked|effGetParamDisplay(1) traps (SIGFPE) with invalid, divide-by-zero and overflow unmasked"
  "LspGraphEqualizerX16Mono|display|fail|editor-open-twice|a second effEditOpen without an effEditClose crashes (SIGSEGV)"
  "LspParaEqualizerX16Stereo|no-display|fail|zero-rate-and-block-size|effSetBlockSize(0) corrupts the heap: glibc aborts (double free or corruption)"
  "LspParaEqualizerX16Stereo|no-display|fail|float-state-exceptions-unmasked|effGetParamDisplay(1) traps (SIGFPE) with invalid, divide-by-zero and overflow unmasked"
  "LspParaEqualizerX16Stereo|display|fail|editor-open-twice|a second effEditOpen without an effEditClose crashes (SIGSEGV)"
  "IemMultiEQ|no-display|fail|zero-rate-and-block-size|processReplacing of 512 frames after effSetBlockSize(0) crashes (SIGSEGV)"
  "IemMultiEQ|no-display|fail|huge-block-size|effMainsChanged(1) after effSetBlockSize(2147483647) crashes (SIGSEGV), with a memory limit or without"
  "IemMultiEQ|no-display|fail|nan-input|${nan_stays}"
  "IemMultiEQ|no-display|maybe|parameters-from-threads|setParameter from another thread races processReplacing: 3000 blocks of random settings on one thread peak at 2e4, the same kind of settings from a second thread reach 5e32 or infinity, in about two runs of three"
  "IemDualDelay|no-display|fail|zero-rate-and-block-size|processReplacing of 512 frames after effSetBlockSize(0) crashes (SIGSEGV)"
  "IemDualDelay|no-display|fail|huge-block-size|effMainsChanged(1) allocates for 2147483647 frames and nothing catches the std::bad_alloc past the memory limit"
  "IemDualDelay|no-display|fail|nan-input|${nan_stays}"
  "IemProbeDecoder|no-display|fail|${every_audio_check}|it announces 64 outputs and writes only output 0: processReplacing leaves channels 1 to 63 as the host filled them"
  "IemSimpleDecoder|no-display|fail|huge-block-size|effMainsChanged(1) allocates for 2147483647 frames and nothing catches the std::bad_alloc past the memory limit")

# The checks skipped without a display: every editor check, and the one that
# runs on Windows only.
set(no_display_skips
  "editor-rect-before-open,editor-open-then-rect,editor-open-twice,editor-close-without-open,editor-idle-without-editor,editor-null-parent,editor-idle-while-audio,parameters-while-editor-busy")
set(no_display_skip_reason "no editor can be shown here: no X display \\(DISPLAY is not set\\)|runs on Windows only")

# debian_case(NAME FILE RUN ONLY SKIPS SKIP_REASON)
function(debian_case name file run only skips skip_reason)
  set(fail)
  set(maybe)
  foreach(row IN LISTS debian_faults)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 plugin)
    list(GET fields 1 row_run)
    list(GET fields 2 outcome)
    list(GET fields 3 checks)
    if(plugin STREQUAL name AND row_run STREQUAL run)
      string(REPLACE "," ";" checks "${checks}")
      if(outcome STREQUAL "maybe")
        list(APPEND maybe ${checks})
      else()
        list(APPEND fail ${checks})
      endif()
    endif()
  endforeach()
  string(REPLACE ";" "," fail "${fail}")
  string(REPLACE ";" "," maybe "${maybe}")
  set(no_display OFF)
  set(needs_display ON)
  if(run STREQUAL "no-display")
    set(no_display ON)
    set(needs_display OFF)
  endif()
  add_test(NAME validate.debian.${name}.${run}
           COMMAND ${CMAKE_COMMAND}
             "-DCOMMAND=$<TARGET_FILE:validate>" "-DPLUGIN=${file}" "-DEXPECT=${fail}"
             "-DMAYBE=${maybe}" "-DWARN=" "-DONLY=${only}" "-DTIMEOUT=30"
             "-DSKIPS=${skips}" "-DSKIP_REASON=${skip_reason}" "-DNO_DISPLAY=${no_display}"
             "-DNEEDS_DISPLAY=${needs_display}" -P ${CMAKE_CURRENT_SOURCE_DIR}/run_validate.cmake)
  set_tests_properties(validate.debian.${name}.${run} PROPERTIES
                       SKIP_REGULAR_EXPRESSION "SKIPPED: " TIMEOUT 300)
  if(needs_display)
    # Its editor checks open the plug-in's editor in a frame over the GUI tests' frames.
    set_tests_properties(validate.debian.${name}.${run} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()

foreach(entry IN LISTS debian_plugins)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(LENGTH fields count)
  set(display "")
  if(count GREATER 2)
    list(GET fields 2 display)
  endif()
  debian_case(${name} ${file} no-display "" "${no_display_skips}" "${no_display_skip_reason}")
  if(display)
    debian_case(${name} ${file} display "editor,two-copies" "" "")
  endif()
endforeach()
