# The LBR decoding core and its objects (lbr_decoder.h), relative to the tree's root: built
# into the codec library hllbr (codec/) and, by web/, into WebAssembly.
set(hl_lbr_core_sources
  decoder/lbr/lbr_core.cpp
  decoder/lbr/lbr_tables.cpp
  decoder/lbr/synthesis.cpp
  decoder/lbr/synthesis_window_table.cpp)
# Compiled into the library itself, not a static piece, since it holds exports.
set(hl_lbr_object_sources decoder/lbr/lbr_decoder.cpp)
