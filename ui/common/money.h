#pragma once
// Money is a double number of shillings, as the records store it, but it is compared and settled
// in whole cents: sums of prices such as 3 × 1.10 leave binary fractions (3.3000000000000003)
// that would keep a bill paid with 3.30 open for a few millionths of a cent.
#include <cstdint>

namespace vendrika {

// The amount in whole cents, rounded half away from zero on its shortest decimal text, as the
// screen rounds it: 1.005 is 101 cents, shown "1.01". Amounts beyond the range of the cent
// count (about 9e16 shillings) and non-numbers count 0.
std::int64_t toCents(double shillings);
double fromCents(std::int64_t cents);

// a and b are the same to the cent.
bool sameMoney(double a, double b);
// `paid` is at least `owed`, to the cent.
bool moneyCovers(double paid, double owed);
// a − b to the cent: 0 exactly when they are the same money.
double moneyDifference(double a, double b);

}  // namespace vendrika
