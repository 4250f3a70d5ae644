// The unit built for AVX2: the program calls it only where the processor has AVX2.
#include "convert.hpp"

bool vost_consumer_convert_wide() { return vost_consumer_convert(); }
