// The installer's payload (trailer, archive, resources, signatures) and "Install.cfg".
#include "SetupFixture.h"

#include "setup/InstallConfig.h"

using namespace vx;
using namespace vx::setup;
using namespace setuptest;

namespace {

// Opens from bytes in memory rather than a file. "autocorrect" finds the empty "AUTOCORRECT"
// member, and `value_or("x")` tells present-but-empty apart from absent.
TEST(InstallerPayload, ReadsItsResources) {
    InstallerPayload payload;
    ASSERT_TRUE(payload.openData(installerBytes(), testKeyHex())) << payload.errorString().toStdString();
    for (const QString& name : payloadResourceNames())
        EXPECT_TRUE(payload.names().contains(name)) << name.toStdString();
    EXPECT_EQ(payload.resource("IPL").value_or(QByteArray()), "IPL.DAI price list");
    EXPECT_EQ(payload.resource("autocorrect").value_or("x"), QByteArray());
    EXPECT_FALSE(payload.resource("NOPE").has_value());
}

// Each kind of damage must make openData fail with its own message and leave no resource readable,
// so nothing can be installed from a bad payload.
TEST(InstallerPayload, DamageIsFoundBeforeAnythingIsWritten) {
    const QByteArray good = installerBytes();
    // The trailer at the end, checked against the total size, gives the offset at which the
    // archive starts.
    const auto trailer = decodeTrailer(good.right(kPayloadTrailerSize), good.size());
    ASSERT_TRUE(trailer);
    PayloadParts forged;
    forged.key = otherKey();
    // The full member list without EMEA, so the archive is well formed but incomplete.
    QList<ZipMember> missing = payloadMembers({});
    missing.removeIf([](const ZipMember& m) { return m.name == "EMEA"; });
    // A byte of the program itself (stored as it is), so the flip cannot land in a harmless field.
    QByteArray flipped = good;
    // VX is stored uncompressed, so its bytes appear verbatim after the archive offset; flipping a
    // bit three bytes in changes the program content itself.
    const qsizetype at = flipped.indexOf(PayloadParts().vx, trailer->offset);
    ASSERT_GT(at, 0);
    flipped[at + 3] = char(flipped[at + 3] ^ 0x10);
    QByteArray badTrailer = good;
    badTrailer[badTrailer.size() - 9] = '\x01'; // the length no longer ends at the trailer
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"no trailer", "just a program", "carries no resources"},
        {"bad trailer", badTrailer, "carries no resources"},
        {"flipped byte", flipped, "archive"},
        {"missing resource", appendPayload("stub", writeZipData(missing, {})), "\"EMEA\" is missing"},
        {"signed with another key", installerBytes(forged), "publisher's signature"},
    };
    for (const Case& c : cases) {
        InstallerPayload payload;
        EXPECT_FALSE(payload.openData(c.bytes, testKeyHex())) << c.name;
        EXPECT_TRUE(payload.errorString().contains(QLatin1String(c.error)))
            << c.name << ": " << payload.errorString().toStdString();
        // Even the member that is still intact must not be served after a failed open.
        EXPECT_FALSE(payload.resource("IPL").has_value()) << c.name;
    }
    // The file form reads the same way.
    const QString file = vxtest::Sandbox::current()->writeFile("flipped/varnex-setup", flipped);
    InstallerPayload fromFile;
    EXPECT_FALSE(fromFile.open(file, testKeyHex()));
}

// Offset 100 plus length 50 plus the trailer fits a total of 174; one byte more (175) is refused,
// as are an empty archive and a negative offset.
TEST(InstallerPayload, TrailerRoundTrip) {
    const QByteArray t = encodeTrailer({100, 50});
    ASSERT_EQ(t.size(), kPayloadTrailerSize);
    const auto back = decodeTrailer(t, 174);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->offset, 100);
    EXPECT_EQ(back->length, 50);
    EXPECT_FALSE(decodeTrailer(t, 175));
    EXPECT_FALSE(decodeTrailer(encodeTrailer({0, 0}), 24));
    EXPECT_FALSE(decodeTrailer(encodeTrailer({-1, 10}), 34));
}

// Names match without case and the value runs from the first '='. A bare "\n" also ends a line, a
// line without '=' is dropped, and the first "Location" wins. Only "TRUE" counts as true ("yes"
// does not); an absent name gives "" and false.
TEST(InstallConfig, NamesWithoutCaseValuesAfterTheFirstEquals) {
    const InstallConfig cfg =
        InstallConfig::parse("product=Gateway\r\nLocation=Paris=France\r\nDesktop Shortcut=TRUE\nnot a pair\r\n"
                             "Skinning=false\r\nStart Menu Shortcut=yes\r\nLocation=second\r\n");
    struct Case {
        const char* name;
        const char* value;
        bool isTrue;
    } cases[] = {
        {"PRODUCT", "Gateway", false},
        {"Location", "Paris=France", false},
        {"desktop shortcut", "TRUE", true},
        {"Start Menu Shortcut", "yes", false},
        {"Quick Launch Bar Shortcut", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cfg.value(QString::fromLatin1(c.name)), QString::fromLatin1(c.value)) << c.name;
        EXPECT_EQ(cfg.isTrue(QString::fromLatin1(c.name)), c.isTrue) << c.name;
    }
    EXPECT_FALSE(cfg.contains("not a pair"));
    // Writing the config back and parsing it again yields the same lines.
    EXPECT_EQ(InstallConfig::parse(cfg.toBytes()).lines(), cfg.lines());
}

TEST(InstallConfig, ReadFromTheInstallersFolderOnly) {
    // path("inst/x") followed by QFileInfo::path gives the "inst" folder, first without an
    // Install.cfg (nullopt), then with one.
    const QString folder = vxtest::Sandbox::current()->path("inst/x");
    EXPECT_FALSE(InstallConfig::load(QFileInfo(folder).path()));
    vxtest::Sandbox::current()->writeFile("inst/Install.cfg", "Product=Varnex\r\n");
    const auto cfg = InstallConfig::load(QFileInfo(folder).path());
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->value("Product"), "Varnex");
    // One byte over kInstallConfigMaxSize makes load refuse the file.
    vxtest::Sandbox::current()->writeFile("big/Install.cfg", QByteArray(kInstallConfigMaxSize + 1, 'x'));
    EXPECT_FALSE(InstallConfig::load(vxtest::Sandbox::current()->root() + "/big"));
}

} // namespace
