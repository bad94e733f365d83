#pragma once
// Amounts in words, in English, in rands and cents, upper case.

#include <QString>

// The words of a whole number, each followed by one blank; a negative
// number gives an empty text. Never throws.
QString NumberToWords(long long value);
// "<rands>RANDS ONLY " or "<rands>RANDS AND <cents> CENTS "; the amount is
// taken to whole cents first, in decimal as a printed figure is (halves
// away from zero). Amounts too large for
// whole cents in 64 bits, and non-numbers, give an empty text.
QString AmountToWords(double amount);
