/*
 * Returns a new copy of the default layer order on every call.
 */
#include "views/DefaultCurveDrawOrder.h"

std::vector<int> defaultCurveDrawOrder()
{
    return { 1, 2, 0, 3, 4 };
}
