#include "Wildcard.h"

namespace vx {

namespace {

// Wildcard match from the given positions; remembers only the last "*", so it runs in
// time proportional to name x mask whatever the mask.
bool matchFrom(const QString& name, const QString& mask) {
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
            starMask = ++m;
            starName = n;
        } else if (m < mask.size() &&
                   (mask.at(m) == QLatin1Char('?') || mask.at(m).toCaseFolded() == name.at(n).toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

} // namespace

bool matchesMask(const QString& name, const QString& mask) {
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    if (mask.endsWith(QLatin1String(".*"))) {
        // "name.*" also matches "name" itself.
        if (matchFrom(name, mask.chopped(2)))
            return true;
    } else if (mask.endsWith(QLatin1Char('.')) && !mask.endsWith(QLatin1String(".."))) {
        // "*." matches names without extension only.
        return !name.contains(QLatin1Char('.')) && matchFrom(name, mask.chopped(1));
    }
    return matchFrom(name, mask);
}

} // namespace vx
