// The text deciphering routine (stored proxy and mail credentials come back through it) and the
// strict Base64 decoder beneath it and the enciphered INI files. The input is read as a whole key
// head and payload, and as a payload behind the build's key string. A decoded text must encode
// back; an enciphered text must decipher back.
// fuzz target links: vx_common
#include "FuzzSupport.h"

#include "common/KVCipher.h"
#include "platform/Cp1252.h"

#include "BuildSettings.h"

#include <stdexcept>

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QString key = QString::fromLatin1(TextKeyString);
        return vxfuzz::Seeds{{"password", toCp1252(EncryptText(key + QStringLiteral("s3cret P\u00e4ss")))},
                             {"user", toCp1252(EncryptText(key + "DOMAIN\\user"))},
                             {"short-head", "05ab" + base64Encode("xyz")},
                             {"base64", base64Encode("Twofish CFB-8 payload") + "\r\n"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = vxfuzz::input(data, size);
    const QString text = fromCp1252(bytes);
    const QString key = QString::fromLatin1(TextKeyString);

    try {
        DecryptText(text);
    } catch (const std::invalid_argument&) {
        // a head that is not a number
    }
    DecryptText(key + text);

    if (const auto decoded = base64DecodeStrict(bytes))
        VX_FUZZ_CHECK(base64DecodeStrict(base64Encode(*decoded)) == decoded);
    decipherFromBase64(QByteArray(IniPassPhrase), bytes);

    // Texts travel as Windows-1252, which every byte decodes from and encodes back to.
    if (!text.isEmpty())
        VX_FUZZ_CHECK(DecryptText(key + EncryptText(key + text)) == text);
    return 0;
}
