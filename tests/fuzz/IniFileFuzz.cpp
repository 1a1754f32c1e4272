// The INI file reader, plain and enciphered ("Info.Tavro", the legacy settings and statistics
// files), with every typed read. An input whose first byte is odd is enciphered before it is
// stored, so the parser behind the cipher is reached too. What loads must write back to a file
// that reads as the same text, and the reader of a fetched file's bytes must see what the reader
// of the file sees.
// fuzz target links: vx_common
#include "FuzzSupport.h"

#include "common/KVIniFiles.h"

#include <QBuffer>

using namespace vx;

namespace {

const QByteArray kInfo = "[Application 7.0]\r\nVarnex=7.40.2.5\r\nConfiguration Problem=0\r\n"
                         "Notice=Line one/|/line two\r\n\r\n[Price List]\r\nInternet Price List=500\r\n"
                         "Date=40938.25\r\nRate=1.25\r\nEnabled=1\r\nLogo=89504E470D0A1A0A\r\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        const QByteArray phrase(IniPassPhrase);
        return vxfuzz::Seeds{{"plain.ini", '\0' + kInfo},
                             {"enciphered-text", '\1' + kInfo},
                             {"Info.Tavro", '\0' + TKVIniFile::encipherFile(kInfo, phrase)},
                             {"comments", '\0' + QByteArray("; note\r\n[A]\r\n;x=1\r\nkey\r\n=v\r\n[]\r\n")}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray phrase(IniPassPhrase);
    QByteArray bytes = vxfuzz::input(data + 1, size - 1);
    if (data[0] & 1)
        bytes = TKVIniFile::encipherFile(bytes, phrase);
    const QString path = vxfuzz::writeScratch("ini/Info.Tavro", bytes);

    TKVIniFile ini(path);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString& section : sections) {
        QStringList keys, values;
        ini.ReadSection(section, keys);
        ini.ReadSectionValues(section, values);
        for (const QString& key : keys) {
            ini.ReadString(section, key, QString());
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0);
            ini.ReadDate(section, key, 0);
            ini.ReadDateTime(section, key, 0);
            ini.ReadTime(section, key, 0);
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            ini.ReadBinaryStream(section, key, buffer);
        }
    }

    QStringList lines;
    ini.GetStrings(lines);
    const QString copyPath = vxfuzz::writeScratch("ini/Copy.Tavro", ini.fileBytes());
    TKVIniFile copy(copyPath);
    QStringList copyLines;
    copy.GetStrings(copyLines);
    VX_FUZZ_CHECK(copyLines == lines);
    // (A file without sections writes as nothing, which reads as enciphered.)
    VX_FUZZ_CHECK(lines.isEmpty() || copy.Encrypted() == ini.Encrypted());

    TKVIniFile fromBytes(path, TKVIniFile::fromBytes, bytes);
    QStringList bytesLines;
    fromBytes.GetStrings(bytesLines);
    VX_FUZZ_CHECK(bytesLines == lines);
    VX_FUZZ_CHECK(fromBytes.Encrypted() == ini.Encrypted());
    VX_FUZZ_CHECK(fromBytes.fileBytes() == ini.fileBytes());
    return 0;
}
