// The reply of the update server's clock: the server time the update run compares with the
// computer's clock, read under a locale with "." or "," as decimal separator (the input's first
// byte picks it). What it reads is a finite number, and a plain day number reads as itself.
// fuzz target links: vx_update
#include "FuzzSupport.h"

#include "platform/LocaleSource.h"
#include "update/UpdateEngine.h"

#include <cmath>

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"english", QByteArray("\0"
                                                    "41090.4375\r\n",
                                                    13)},
                             {"german", QByteArray("\1"
                                                   "41090.4375\n",
                                                   12)},
                             {"blank-and-second-line", QByteArray("\0"
                                                                  "  41090.5  \r\nnext line\r\n",
                                                                  25)},
                             {"not-a-number", QByteArray("\1"
                                                         "<html>error</html>",
                                                         19)}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    setLocaleValues((data[0] & 1) ? LocaleValues::german() : LocaleValues::english());
    const QByteArray reply = vxfuzz::input(data + 1, size - 1);
    const double time = ParseServerTime(reply);
    VX_FUZZ_CHECK(std::isfinite(time));

    // A first line of digits with one "." reads as the number it writes, whatever the locale (the
    // line ends at the first CR or LF).
    qsizetype end = 0;
    while (end < reply.size() && reply[end] != '\r' && reply[end] != '\n')
        ++end;
    const QByteArray line = reply.left(end).trimmed();
    const qsizetype dot = line.indexOf('.');
    bool plain = !line.isEmpty() && line.size() <= 15 && dot > 0 && dot < line.size() - 1 && line.count('.') == 1;
    for (char c : line)
        plain = plain && (c == '.' || (c >= '0' && c <= '9'));
    if (plain)
        VX_FUZZ_CHECK(time == std::strtod(line.constData(), nullptr));
    return 0;
}
