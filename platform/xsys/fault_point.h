// Internal to the platform libraries: the fault point that starts each tested
// call. In test builds it counts the call and, when the switch picks this one,
// returns the armed code before the call does anything. Without
// XIMG_BMP_FAULT_INJECTION it expands to nothing.
#ifndef XSYS_FAULT_POINT_H
#define XSYS_FAULT_POINT_H

#include "xsys.h"

#if defined(XIMG_BMP_FAULT_INJECTION)
#  define XSYS_FAULT_POINT()                              \
      do {                                                \
          const int32_t injectedCode_ = xsys_faultCheck_(); \
          if (injectedCode_ < 0) return injectedCode_;    \
      } while (0)
#else
#  define XSYS_FAULT_POINT() \
      do {                   \
      } while (0)
#endif

#endif
