#pragma once

#include <QString>

namespace voz {

// The next value of a text counter: the last digit goes up by one, nines roll
// over to the left, a letter gets a "1" written right after it, and a counter
// of nines only grows by a digit ("000" -> "001", "999" -> "1000",
// "A99" -> "A100"). The counter is normalised first and holds the new value
// afterwards.
QString NextSerial(QString& counter);

}  // namespace voz
