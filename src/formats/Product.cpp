/*
 * Supplies the program's version as a fixed string literal.
 */
#include "Product.h"

namespace orvik::product {

const char *versionString() { return "1.0.0~beta3"; }

} // namespace orvik::product
