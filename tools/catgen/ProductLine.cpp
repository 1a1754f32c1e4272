// The invented product line: products with names, part numbers, versions, prices and options.
#include "GeneratorParts.h"

#include <algorithm>
#include <set>

namespace vx::catgen::detail {

TDateTime dayOf(const QDate& d) {
    // The result is a day number, so the date arithmetic in makeProduct subtracts whole days.
    return EncodeDate(d.year(), d.month(), d.day());
}

Product makeProduct(Rng& rng, int id, const QDate& publish, int forceFamily, int forceSeries) {
    Product p;
    p.id = id;
    // The family draw is taken even when forceFamily overrides it, and an out-of-range forceFamily
    // is ignored.
    p.family = rng.below(kFamilyCount);
    if (forceFamily >= 0 && forceFamily < kFamilyCount)
        p.family = forceFamily;
    const Family& f = kFamilies[p.family];
    // The 50% draw happens only for families with a second series. A forced series 1 falls back to
    // 0 when there is none.
    p.series = f.series[1] && rng.chance(50) ? 1 : 0;
    if (forceSeries >= 0)
        p.series = forceSeries == 1 && f.series[1] ? 1 : 0;
    // For example, 44 and 10 give 4410; the same number appears in both the name and the part
    // number.
    const int number = rng.between(1, 98) * 100 + rng.pick({10, 20, 30, 40, 50, 60});
    p.name = QString("%1 %2%3 %4")
                 .arg(QString::fromLatin1(f.series[p.series]))
                 .arg(number)
                 .arg(rng.pick(kModelSuffixes))
                 .arg(QString::fromLatin1(f.noun));
    p.partNumber = QString("%1%2-%3%4")
                       .arg(QString::fromLatin1(f.codes[p.series]))
                       .arg(number)
                       .arg(QChar('A' + rng.below(6)))
                       .arg(rng.between(1, 9));
    p.colour = rng.below(4);
    // The version ranges from 1 to 4, and in 30% of cases up to 7 more is added, giving at most
    // 11.
    p.version = 1 + rng.below(4) + (rng.chance(30) ? rng.below(8) : 0);
    const TDateTime newest = dayOf(publish);
    p.retired = rng.chance(12);
    // Retired products were last changed 400–2600 days before publication and retire 30–380 days
    // later, so at most on the 20th day before publication.
    if (p.retired) {
        p.lastModified = newest - rng.between(400, 2600);
        p.retiredOn = p.lastModified + rng.between(30, 380);
        p.retiredOn = std::min(p.retiredOn, newest);
    } else {
        p.lastModified = newest - rng.between(0, 1900);
    }
    // The price runs from the base to just under twice the base, plus a multiple of 10 up to 990.
    p.price = f.basePrice + rng.below(f.basePrice) + rng.below(100) * 10;
    const int options = rng.between(2, 5);
    static const char* const optionCodes[] = {"ABA", "ABU", "ABG", "B19", "C01", "W3Y", "KB1", "UUZ", "M08", "R2X"};
    std::set<QString> seen;
    // Repeated codes are dropped, so a product can end up with fewer than the drawn 2–5 options,
    // kept in first-drawn order.
    for (int i = 0; i < options; ++i) {
        const QString o = p.partNumber + "#" + rng.pick(optionCodes);
        if (seen.insert(o).second)
            p.options << o;
    }
    // Drawn last, so the text seed depends on every earlier draw.
    p.textSeed = rng.next();
    return p;
}

} // namespace vx::catgen::detail
