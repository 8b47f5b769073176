#pragma once

#include <QString>

// A short date format (DateTimeFormat letters) with every year field as "yyyy";
// quoted text is kept. Dates written with a two-digit year still read with it,
// as the parser takes two digits as a year near today.
QString WithFourDigitYear(const QString& format);
