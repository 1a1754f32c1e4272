#include "Wildcard.h"

namespace vx {

bool matchesMask(const QString& name, const QString& mask) {
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    // Iterative match with one back-tracking point for the last "*".
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starM = m++;
            starN = n;
        } else if (m < mask.size() &&
                   (mask[m] == QLatin1Char('?') || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    // "name." style masks: a trailing ".*" also matches a name without extension.
    if (m + 2 == mask.size() && mask[m] == QLatin1Char('.') && mask[m + 1] == QLatin1Char('*'))
        return true;
    return m == mask.size();
}

} // namespace vx
