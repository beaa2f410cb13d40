// Includes the one header named by KESTROVA_PROBE_HEADER; the layer tests compile it with a
// single layer's include root to learn whether that layer may see the header.
#include KESTROVA_PROBE_HEADER
