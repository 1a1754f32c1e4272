// Detached Ed25519 signatures: the verification routine the update engine calls and the signing tool.
#include "platform/Signature.h"
#include "Sandbox.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

// Parses a hex key file from the test key folder to exactly kEd25519KeySize bytes; on failure it
// returns an empty array, which the size checks then catch.
QByteArray testKey(const char* name) {
    const auto key = vx::parseHexBytes(vxtest::readFile(QString(VARNEX_TEST_KEYS "/") + QString::fromUtf8(name)),
                                       vx::kEd25519KeySize);
    return key.value_or(QByteArray());
}

vxtest::ToolRun runSign(const QStringList& args) {
    return vxtest::runTool(VARNEX_SIGN_PROGRAM, args, 10000, true);
}

// Checks all three primitives on fixed values: public-key derivation, signing the empty message,
// and verification. The same signature must fail for the message "x".
TEST(Signature, KnownAnswerOfTheAlgorithm) {
    // The first test vector of the Ed25519 definition: the empty message.
    const QByteArray priv = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const QByteArray pub = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray sig = QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821"
                                               "590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_EQ(vx::ed25519PublicKey(priv), pub);
    EXPECT_EQ(vx::ed25519Sign(priv, {}), sig);
    EXPECT_TRUE(vx::verifySignature(pub, {}, sig));
    EXPECT_FALSE(vx::verifySignature(pub, "x", sig));
}

// The checked-in private key must derive exactly the checked-in public key; otherwise the later
// tests that use the pair would fail with misleading mismatches.
TEST(Signature, TestKeyPairBelongsTogether) {
    const QByteArray priv = testKey("varnex-sign.key");
    ASSERT_EQ(priv.size(), vx::kEd25519KeySize);
    EXPECT_EQ(vx::ed25519PublicKey(priv), testKey("varnex-sign.pub"));
}

// signFile leaves a detached signature beside the file, so each rewrite below is checked against
// the signature made once from the original bytes.
TEST(Signature, FileVerifiesAndFailsAfterOneChangedByte) {
    auto* box = vxtest::Sandbox::current();
    QByteArray program = "#!/bin/sh\necho \"$@\" >> args.txt\n";
    program += QByteArray(5000, '\x7f');
    const QString file = box->writeFile("TavroUpdater.exe", program);
    const QByteArray pub = testKey("varnex-sign.pub");
    ASSERT_TRUE(vx::signFile(file, testKey("varnex-sign.key")));
    EXPECT_EQ(vx::verifyFileSignature(file, pub), vx::SignatureCheck::Valid);
    // The public key is accepted both as raw bytes and as its hex text.
    EXPECT_EQ(vx::verifyFileSignature(file, QString::fromLatin1(pub.toHex())), vx::SignatureCheck::Valid);

    // Flipping the lowest bit of the first byte, an inner byte and the last byte covers both ends
    // of the file, and each must give Mismatch.
    for (int position : {0, 17, int(program.size()) - 1}) {
        SCOPED_TRACE(position);
        QByteArray changed = program;
        changed[position] = char(changed[position] ^ 0x01);
        box->writeFile("TavroUpdater.exe", changed);
        EXPECT_EQ(vx::verifyFileSignature(file, pub), vx::SignatureCheck::Mismatch);
    }
    // A trailing newline changes only the length. Writing the original bytes back must verify
    // again, which shows the signature file was never touched.
    box->writeFile("TavroUpdater.exe", program + "\n");
    EXPECT_EQ(vx::verifyFileSignature(file, pub), vx::SignatureCheck::Mismatch);
    box->writeFile("TavroUpdater.exe", program);
    EXPECT_EQ(vx::verifyFileSignature(file, pub), vx::SignatureCheck::Valid);

    // A signature made with another key.
    const QByteArray otherKey = vx::generatePrivateKey();
    // Two calls must give different keys, so each call makes a new one.
    EXPECT_NE(otherKey, vx::generatePrivateKey());
    // A well-formed key from another pair must give Mismatch, not BadKey.
    EXPECT_EQ(vx::verifyFileSignature(file, vx::ed25519PublicKey(otherKey)), vx::SignatureCheck::Mismatch);
}

TEST(Signature, MissingOrMalformedPiecesAreRefused) {
    auto* box = vxtest::Sandbox::current();
    const QString file = box->writeFile("RCTavroUpdater.exe", "program");
    const QByteArray pub = testKey("varnex-sign.pub");
    const QByteArray goodSig = vx::ed25519Sign(testKey("varnex-sign.key"), "program").toHex();
    // With no .sig file beside the program the result is NoSignature, which is kept apart from a
    // malformed signature file.
    EXPECT_EQ(vx::verifyFileSignature(file, pub), vx::SignatureCheck::NoSignature);

    // The signature file must hold 128 hex digits, the 64-byte Ed25519 signature. A line end and
    // upper-case digits are accepted. Raw bytes, 127 digits, non-hex text and an empty file are
    // BadSignatureFile. Well-formed hex that does not verify is Mismatch.
    struct Case {
        const char* name;
        QByteArray sigText;
        vx::SignatureCheck expected;
    } cases[] = {
        {"hex with line end", goodSig + "\n", vx::SignatureCheck::Valid},
        {"upper case", goodSig.toUpper(), vx::SignatureCheck::Valid},
        {"raw bytes", QByteArray::fromHex(goodSig), vx::SignatureCheck::BadSignatureFile},
        {"one digit short", goodSig.left(127), vx::SignatureCheck::BadSignatureFile},
        {"not hex", QByteArray(128, 'g'), vx::SignatureCheck::BadSignatureFile},
        {"empty", QByteArray(), vx::SignatureCheck::BadSignatureFile},
        {"zero signature", QByteArray(128, '0'), vx::SignatureCheck::Mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->writeFile("RCTavroUpdater.exe.sig", c.sigText);
        EXPECT_EQ(vx::verifyFileSignature(file, pub), c.expected);
    }
    // A 31-byte key, one short of an Ed25519 key, and text that is not hex both give BadKey.
    EXPECT_EQ(vx::verifyFileSignature(file, QByteArray(31, 'k')), vx::SignatureCheck::BadKey);
    EXPECT_EQ(vx::verifyFileSignature(file, QStringLiteral("not a key")), vx::SignatureCheck::BadKey);
    // A program that cannot be read gives Unreadable, which is a different result from a missing
    // signature.
    EXPECT_EQ(vx::verifyFileSignature(box->path("absent.exe"), pub), vx::SignatureCheck::Unreadable);
}

// After keygen, group and others must not be able to read the private key.
TEST(SigningTool, KeygenSignVerify) {
    auto* box = vxtest::Sandbox::current();
    const QString keys = box->path("keys");
    ASSERT_EQ(runSign({"keygen", keys}).exitCode, 0);
    EXPECT_EQ(QFile::permissions(keys + "/varnex-sign.key") & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    // A second keygen never overwrites the private key.
    const QByteArray priv = vxtest::readFile(keys + "/varnex-sign.key");
    // A second keygen into the same folder exits with 1 and leaves the existing private key
    // unchanged byte for byte.
    EXPECT_EQ(runSign({"keygen", keys}).exitCode, 1);
    EXPECT_EQ(vxtest::readFile(keys + "/varnex-sign.key"), priv);

    const QString file = box->writeFile("TavroUpdater.exe", "updater body");
    ASSERT_EQ(runSign({"sign", keys + "/varnex-sign.key", file}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(file + ".sig"));
    EXPECT_EQ(runSign({"verify", keys + "/varnex-sign.pub", file}).exitCode, 0);
    // The key may also be given as its text, the form of the build setting.
    const QString pubHex = QString::fromLatin1(vxtest::readFile(keys + "/varnex-sign.pub").trimmed());
    EXPECT_EQ(runSign({"verify", pubHex, file}).exitCode, 0);
    // The checked-in test public key belongs to a different pair than the fresh keys, so it must
    // not verify this file.
    EXPECT_EQ(runSign({"verify", QString(VARNEX_TEST_KEYS "/varnex-sign.pub"), file}).exitCode, 1);

    box->writeFile("TavroUpdater.exe", "updater bodY");
    const vxtest::ToolRun changed = runSign({"verify", keys + "/varnex-sign.pub", file});
    EXPECT_EQ(changed.exitCode, 1);
    // A change of one letter's case is enough to give exit code 1 and a "does not match" message
    // on standard output.
    EXPECT_TRUE(changed.out.contains("does not match"));

    EXPECT_EQ(runSign({"sign", "nokey", file}).exitCode, 1);
    EXPECT_EQ(runSign({"sign", keys + "/varnex-sign.key", box->path("absent")}).exitCode, 1);
    // Exit code 2 is kept for a wrong command line, and 1 for a missing key, a missing file or a
    // failed check.
    EXPECT_EQ(runSign({"frobnicate"}).exitCode, 2);
}

} // namespace
