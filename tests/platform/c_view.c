// The C side of c_view_test.cpp, built as strict C11.
#include "tests/platform/c_view.h"

#define HL_AS_SIZE(expression) (size_t)(expression),
#define HL_AS_VALUE(expression) (long long)(expression),

const size_t c_view_layout[] = {HL_C_VIEW_LAYOUT(HL_AS_SIZE)};
const long long c_view_values[] = {HL_C_VIEW_VALUES(HL_AS_VALUE)};
