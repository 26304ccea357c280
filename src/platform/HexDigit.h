// The value of one hexadecimal digit, for the parsers of hex text and of INI numbers.
#pragma once

#include <QChar>

namespace sd {

// 0..15 for 0-9, A-F and a-f; -1 for anything else (only ASCII digits count).
constexpr int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

}  // namespace sd
