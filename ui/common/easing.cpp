/*
 * Computes an animated value that speeds up until half the duration and then slows down.
 */
#include "ui/common/easing.h"

namespace vendrika::util {

double easeInOutQuad(double elapsed, double start, double change, double duration) {
  double t = elapsed / (duration / 2);
  if (t < 1) return change / 2 * t * t + start;
  // Restarts t at 0 for the second half, where both formulas give start + change / 2.
  t -= 1;
  return -change / 2 * (t * (t - 2) - 1) + start;
}

}  // namespace vendrika::util
