#pragma once
// Amounts in words, in English, in rands and cents, upper case.

#include <QString>

// The words of a whole number, each followed by one blank; a negative
// number gives an empty text. Never throws.
QString NumberToWords(long long value);
// "<rands>RANDS ONLY " or "<rands>RANDS AND <cents> CENTS "; the amount is
// taken to whole cents first, in decimal as a printed figure is (halves
// away from zero). An amount whose cents need more digits than a figure
// shows exactly (from 10,000,000,000,000.00 on, report::kExactDigits) and
// a non-number give the report's error marker "#ERR", never an empty text.
// Negative rands have no words, as NumberToWords; -0.01 reads
// "ZERO RANDS AND ONE  CENTS ".
QString AmountToWords(double amount);
