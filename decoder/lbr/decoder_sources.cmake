# The LBR decoding core and its objects (lbr_decoder.h), relative to the tree's root: built
# into qsadlbr and, by web/, into WebAssembly.
set(hl_lbr_decoder_sources
  decoder/lbr/lbr_core.cpp
  decoder/lbr/lbr_tables.cpp
  decoder/lbr/synthesis.cpp
  decoder/lbr/synthesis_window_table.cpp
  decoder/lbr/lbr_decoder.cpp)
