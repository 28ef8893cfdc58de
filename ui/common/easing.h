#pragma once
// The curve scrolling animations follow.

namespace vendrika::util {

// Quadratic ease-in-out: the position after `elapsed` of `duration`, moving from `start` by
// `change`.
double easeInOutQuad(double elapsed, double start, double change, double duration);

}  // namespace vendrika::util
