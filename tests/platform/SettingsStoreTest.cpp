/*
 * Exercises the settings store, both through the registry-style Registry class and through
 * SettingsStore itself: names matched without regard to case, typed values, deletion, refused
 * reads and writes raised as ERegistryException, and the files behind each root. Each root keeps
 * its tree in a file whose first line carries a format tag and a hexadecimal generation stamp
 * before the JSON, as writeStoreFile and restamp build it; the machine root moves credential
 * values into a companion file only its owner may read. Helpers replace, rewrite, restamp or cut
 * these files as other processes would, and tests check that later reads see each change while
 * counters of file reads and name comparisons stay bounded.
 */
#include "platform/SettingsStore.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

using namespace vx;

namespace {

// Opens the key below the given root, creating it by default; a failed open is recorded as a test
// failure but the Registry is still returned, so callers can chain a read or write on it.
Registry openKey(const QString& key, bool create = true, quint32 root = HKEY_CURRENT_USER) {
    Registry r;
    r.SetRootKey(root);
    EXPECT_EQ(r.OpenKey(key, create), true) << key.toStdString();
    return r;
}

// Returns the message of the ERegistryException that f raises, or an empty string when f returns
// normally; any other exception passes through.
QString raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(SettingsStore, KeysAndValuesMatchWithoutCaseAndKeepTheirOwn) {
    Registry w = openKey("\\Software\\Quelt Varnex\\App Settings");
    w.WriteInteger("Left", 10);
    w.WriteString("Skin", "Blue");
    // Names match without case, so this overwrites Left's data with 20, yet the name keeps the
    // case it was created with.
    w.WriteInteger("LEFT", 20); // the same value
    EXPECT_EQ(w.GetValueNames(), QStringList({"Left", "Skin"}));

    // The same path in other case finds the key; create is off, so nothing new can be made.
    Registry r = openKey("\\SOFTWARE\\quelt varnex\\app settings", false);
    EXPECT_EQ(r.ReadInteger("left"), 20);
    EXPECT_EQ(r.ReadString("sKIN"), "Blue");
    // CurrentPath has no leading separator; it is compared without case because the key was opened
    // in a case other than its own.
    EXPECT_EQ(r.CurrentPath().compare("Software\\Quelt Varnex\\App Settings", Qt::CaseInsensitive), 0);

    // Subkeys list in case-insensitive order with their own case; values in creation order.
    Registry k = openKey("\\Software\\Order");
    for (const char* n : {"gamma", "Beta", "alpha", "Delta"})
        k.CreateKey(QString::fromUtf8(n));
    for (const char* n : {"z", "A", "m"})
        k.WriteInteger(QString::fromUtf8(n), 1);
    EXPECT_EQ(k.GetKeyNames(), QStringList({"alpha", "Beta", "Delta", "gamma"}));
    EXPECT_EQ(k.GetValueNames(), QStringList({"z", "A", "m"}));
    // Doubled and trailing separators address the same key; a relative key goes below the open one.
    EXPECT_TRUE(k.KeyExists("\\Software\\\\ORDER\\beta\\"));
    // A relative name opens below the current key, and CurrentPath then carries that name as
    // passed (BETA), not as created (Beta).
    EXPECT_TRUE(k.OpenKey("BETA", false));
    EXPECT_EQ(k.CurrentPath().toStdString(), "Software\\Order\\BETA");
}

TEST(SettingsStore, TypedValuesRoundTrip) {
    Registry w = openKey("\\Software\\Types");
    // Non-ASCII letters, a backslash, double quotes and CR LF must all survive the trip through
    // the file unchanged.
    w.WriteString("sz", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \\ \"q\"\r\nline"));
    // ReadString returns an expandable string as stored, with %HOME% left unexpanded.
    w.WriteExpandString("exp", "%HOME%\\x");
    w.WriteInteger("dword", -2);
    w.WriteBool("bool", true);
    // Three bytes including a zero byte and 0xff; the explicit length keeps the zero byte from
    // ending the data.
    w.WriteBinaryData("bin", QByteArray("\x00\x01\xff", 3));
    w.WriteString("empty", "");

    Registry r = openKey("\\Software\\Types", false);
    EXPECT_EQ(r.ReadString("sz"), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \\ \"q\"\r\nline"));
    EXPECT_EQ(r.ReadString("exp"), "%HOME%\\x");
    EXPECT_EQ(r.ReadInteger("dword"), -2);
    EXPECT_TRUE(r.ReadBool("bool"));
    EXPECT_EQ(r.ReadBinaryData("bin"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(r.ReadString("empty"), "");
    // An empty string still exists as a value, unlike a missing one, though ReadString gives an
    // empty result for both.
    EXPECT_TRUE(r.ValueExists("empty"));
    EXPECT_EQ(r.ReadString("missing"), "");

    // Sizes count UTF-16 units plus a terminator at two bytes each: "sz" holds 17 characters (G,
    // r, ü, ß, e, space, backslash, space, quote, q, quote, CR, LF, l, i, n, e) plus one, 18 × 2 =
    // 36; "%HOME%\x" is 8 plus one, 18 bytes; the empty string is its terminator alone, 2 bytes; a
    // missing value is rdUnknown with size -1.
    struct Case {
        const char* name;
        TRegDataType type;
        int size;
    } cases[] = {{"sz", rdString, 2 * 18}, {"exp", rdExpandString, 2 * 9}, {"dword", rdInteger, 4},
                 {"bin", rdBinary, 3},     {"empty", rdString, 2},         {"missing", rdUnknown, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.GetDataType(QString::fromUtf8(c.name)), c.type) << c.name;
        EXPECT_EQ(r.GetDataSize(QString::fromUtf8(c.name)), c.size) << c.name;
    }
}

TEST(SettingsStore, ReadingAnotherTypeRaisesTheRegistryError) {
    Registry w = openKey("\\Software\\Types");
    // "abc" with its terminator takes 8 bytes, too many for a DWORD, so reading it as an integer
    // fails on size rather than on type.
    w.WriteString("long text", "abc");
    w.WriteString("x", "1"); // 4 bytes with its terminator: fits a DWORD, wrong type
    w.WriteInteger("number", 5);
    w.WriteBinaryData("bin4", "abcd");

    // The messages tell two failures apart: "Failed to get data" when the value is missing or its
    // data does not fit the read, "Invalid data type" when it fits but has another type, as with
    // 4-byte binary read as an integer.
    struct Case {
        const char* what;
        std::function<void()> read;
        QString message;
    } cases[] = {
        {"integer from text", [&] { w.ReadInteger("long text"); }, "Failed to get data for 'long text'"},
        {"integer from short text", [&] { w.ReadInteger("x"); }, "Invalid data type for 'x'"},
        {"bool from text", [&] { w.ReadBool("long text"); }, "Failed to get data for 'long text'"},
        {"integer from binary", [&] { w.ReadInteger("bin4"); }, "Invalid data type for 'bin4'"},
        {"missing integer", [&] { w.ReadInteger("nothing"); }, "Failed to get data for 'nothing'"},
        {"text from integer", [&] { w.ReadString("number"); }, "Invalid data type for 'number'"},
        {"text from binary", [&] { w.ReadString("bin4"); }, "Invalid data type for 'bin4'"},
        {"binary from text", [&] { w.ReadBinaryData("long text"); }, "Invalid data type for 'long text'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raised(c.read), c.message) << c.what;
}

TEST(SettingsStore, ReadersCreateNothing) {
    // Taken before anything is written: the checks below must leave this file absent.
    const QString file = SettingsStore::filePathFor(HKEY_CURRENT_USER);
    Registry r;
    // A default Registry works on the user root; opening without create and asking about keys or
    // values must make neither the key nor the file.
    EXPECT_FALSE(r.OpenKey("\\Software\\Quelt Varnex\\Update", false));
    EXPECT_FALSE(r.KeyExists("\\Software"));
    EXPECT_FALSE(r.ValueExists("x"));
    EXPECT_FALSE(QFileInfo::exists(file));

    openKey("\\Software\\A").WriteInteger("v", 1);
    // Once the file exists, a read-only open or an existence check still does not make a key below
    // an existing one.
    EXPECT_FALSE(r.OpenKey("\\Software\\A\\B", false));
    EXPECT_FALSE(r.KeyExists("\\Software\\A\\B"));
    // A key with values but no subkeys lists no subkey names.
    EXPECT_EQ(SettingsStore(HKEY_CURRENT_USER).subKeyNames("Software\\A"), QStringList());
    // The file is private to its user.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0);
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST(SettingsStore, DeletesKeysWithEverythingBelowAndSingleValues) {
    Registry w = openKey("\\Software\\Del\\Stats\\User Data");
    w.WriteString("ID", "x");
    openKey("\\Software\\Del\\Stats\\Finds").WriteInteger("n", 1);
    openKey("\\Software\\Del").WriteInteger("keep", 1);

    Registry r;
    // Deletion matches the path without case and removes the key with every subkey below it, while
    // its parent and the parent's values stay.
    EXPECT_TRUE(r.DeleteKey("\\software\\del\\STATS"));
    EXPECT_FALSE(r.KeyExists("\\Software\\Del\\Stats\\Finds"));
    EXPECT_FALSE(r.KeyExists("\\Software\\Del\\Stats"));
    EXPECT_TRUE(r.KeyExists("\\Software\\Del"));
    EXPECT_FALSE(r.DeleteKey("\\Software\\Del\\Stats")); // already gone
    EXPECT_FALSE(r.DeleteKey("\\"));                     // never the root

    Registry k = openKey("\\Software\\Del", false);
    EXPECT_TRUE(k.ValueExists("KEEP"));
    // Value names also match without case; a second delete of the same value reports false.
    EXPECT_TRUE(k.DeleteValue("Keep"));
    EXPECT_FALSE(k.ValueExists("keep"));
    EXPECT_FALSE(k.DeleteValue("keep"));
}

TEST(SettingsStore, WritesThatCannotBeStoredRaise) {
    // Read-only access.
    openKey("\\Software\\RO").WriteInteger("v", 1);
    // KEY_READ opens the key for reading only: reads succeed and a write raises instead of being
    // dropped.
    Registry ro(KEY_READ);
    ASSERT_TRUE(ro.OpenKey("\\Software\\RO", false));
    EXPECT_EQ(ro.ReadInteger("v"), 1);
    EXPECT_EQ(raised([&] { ro.WriteInteger("v", 2); }), "Failed to set data for 'v'");

    // A machine folder that cannot be created (its parent is a file).
    const QString blocker = vxtest::Sandbox::current()->writeFile("blocker", "x");
    // The variable points the machine folder below the plain file just written, so the folder
    // cannot be made, the open with create fails and a write then raises.
    setenv("VARNEX_MACHINE_DIR", QFile::encodeName(blocker + "/machine").constData(), 1);
    Registry m;
    m.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(m.OpenKey("\\Software\\Quelt Varnex Gateway", true));
    EXPECT_EQ(raised([&] { m.WriteString("x", "y"); }), "Failed to set data for 'x'");

    // Roots without a file here.
    Registry u;
    // HKEY_USERS has no file here, so even an open that may create fails.
    u.SetRootKey(HKEY_USERS);
    EXPECT_FALSE(u.OpenKey("\\x", true));
}

TEST(SettingsStore, MachineRootIsItsOwnFile) {
    // A key written to the machine root is absent from the user root, and the machine file lies
    // below the sandbox's machine folder.
    openKey("\\Software\\Quelt Varnex Gateway", true, HKEY_LOCAL_MACHINE).WriteInteger("Port", 80);
    Registry cu;
    EXPECT_FALSE(cu.KeyExists("\\Software\\Quelt Varnex Gateway"));
    EXPECT_TRUE(QFileInfo(SettingsStore::filePathFor(HKEY_LOCAL_MACHINE))
                    .absoluteFilePath()
                    .startsWith(vxtest::Sandbox::current()->machine()));
}

TEST(SettingsStore, DamagedFileIsKeptAsideOnTheNextWrite) {
    const QString file = SettingsStore::filePathFor(HKEY_CURRENT_USER);
    // The user file's path inside the sandbox, filled with bytes that are not a store file.
    vxtest::Sandbox::current()->writeFile("home/.config/varnex/user.settings", "garbage\n{");
    Registry r;
    // A damaged file reads as an empty tree.
    EXPECT_FALSE(r.KeyExists("\\Software"));
    openKey("\\Software\\X").WriteInteger("v", 7);
    // The next write keeps the damaged bytes in a .bad file beside the store file and still stores
    // the new value.
    EXPECT_EQ(vxtest::readFile(file + ".bad"), QByteArray("garbage\n{"));
    EXPECT_EQ(openKey("\\Software\\X", false).ReadInteger("v"), 7);
}

TEST(SettingsStore, SeesWritesOfOtherWritersOfTheFile) {
    openKey("\\Software\\S").WriteInteger("a", 1);
    const QString file = SettingsStore::filePathFor(HKEY_CURRENT_USER);
    // Snapshots before and after the second write let the test switch the file between the two
    // states.
    const QByteArray before = vxtest::readFile(file);
    openKey("\\Software\\S").WriteInteger("b", 2);
    const QByteArray after = vxtest::readFile(file);
    // Put the older file back as another process would have written it: the next read must see it.
    QFile::remove(file);
    vxtest::Sandbox::current()->writeFile("home/.config/varnex/user.settings", before);
    // The store must not answer from what it wrote last: with the older bytes back, b is gone, and
    // with the newer ones it returns.
    EXPECT_FALSE(openKey("\\Software\\S", false).ValueExists("b"));
    vxtest::Sandbox::current()->writeFile("home/.config/varnex/user.settings", after);
    EXPECT_EQ(openKey("\\Software\\S", false).ReadInteger("b"), 2);
}

// Writing a value it already holds leaves the file alone (no rewrite, no sync); any other value,
// type or new name is written.
TEST(SettingsStore, SameValueAgainWritesNothing) {
    Registry key = openKey("\\Software\\Same");
    key.WriteString("Text", "one");
    key.WriteInteger("Number", 7);
    const QString file = SettingsStore::filePathFor(HKEY_CURRENT_USER);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    key.WriteString("Text", "one");
    key.WriteString("TEXT", "one");
    key.WriteInteger("Number", 7);
    struct stat same {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &same), 0);
    // The file keeps its inode, so it was not replaced, whereas the real change below gives the
    // path a new inode.
    EXPECT_EQ(same.st_ino, before.st_ino);
    {
        // Nor is the lock taken: another writer holding it does not hold such a write up.
        QLockFile other(file + ".lock");
        // tryLock(0) takes the store's lock file without waiting; the unchanged write must still
        // succeed while it is held.
        ASSERT_TRUE(other.tryLock(0));
        EXPECT_NO_THROW(key.WriteString("Text", "one"));
    }
    key.WriteString("Text", "two");
    struct stat changed {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &changed), 0);
    EXPECT_NE(changed.st_ino, before.st_ino);
    EXPECT_EQ(openKey("\\Software\\Same", false).ReadString("text"), "two");
    // Integer 7 and string "7" differ in type, so this write happens and the value now reads as
    // text.
    key.WriteString("Number", "7"); // another type under the same name
    EXPECT_EQ(openKey("\\Software\\Same", false).ReadString("Number"), "7");
}

TEST(SettingsStore, SeveralValuesOfAKeyGoInTogether) {
    // Builds a string value for setValues.
    auto text = [](const char* name, const char* value) {
        RegValue v;
        v.name = QString::fromUtf8(name);
        v.type = rdString;
        v.text = QString::fromUtf8(value);
        return v;
    };
    SettingsStore store(HKEY_CURRENT_USER);
    // A new key; a later equal name wins and keeps the first one's case.
    ASSERT_TRUE(store.setValues("\\Software\\Batch", {text("b", "1"), text("A", "2"), text("B", "3")}));
    EXPECT_EQ(store.valueNames("Software\\Batch"), QStringList({"b", "A"}));
    EXPECT_EQ(openKey("\\Software\\Batch", false).ReadString("b"), "3");
    const QString file = SettingsStore::filePathFor(HKEY_CURRENT_USER);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    // Names in other case and another order, and a path without the leading separator, still match
    // the stored key and values.
    ASSERT_TRUE(store.setValues("Software\\Batch", {text("B", "3"), text("a", "2")}));
    struct stat same {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino); // nothing new: no write
    // One known and one new value: only c is added, after the existing names.
    ASSERT_TRUE(store.setValues("Software\\Batch", {text("B", "3"), text("c", "4")}));
    EXPECT_EQ(store.valueNames("Software\\Batch"), QStringList({"b", "A", "c"}));
    // An empty batch still creates its key.
    EXPECT_TRUE(store.setValues("Software\\Empty", {}));
    EXPECT_TRUE(store.keyExists("Software\\Empty"));
}

// Runs only as the child of ConcurrentProcessesLoseNoWrite.
TEST(SettingsStoreChild, WriteValues) {
    // Both variables come from the parent test; without them this is a plain run of the suite and
    // the test skips.
    const char* config = std::getenv("VX_STORE_CHILD_CONFIG");
    const char* prefix = std::getenv("VX_STORE_CHILD_PREFIX");
    if (!config || !prefix)
        GTEST_SKIP() << "child of a concurrency test";
    // The parent's config folder, so both children write the same user file as the parent reads.
    setenv("XDG_CONFIG_HOME", config, 1);
    // 500 writes per child, each value named by the child's prefix and its index and holding that
    // index.
    for (int i = 0; i < 500; ++i) {
        Registry r;
        ASSERT_TRUE(r.OpenKey("\\Software\\Concurrent", true));
        r.WriteInteger(QString::fromLatin1(prefix) + QString::number(i), i);
    }
}

TEST(SettingsStore, ConcurrentProcessesLoseNoWrite) {
    const QString config = vxtest::Sandbox::current()->home() + "/.config";
    // Two copies of this test binary, each limited by --gtest_filter to the child test, run at
    // once with prefixes A and B.
    QProcess children[2];
    const char* prefixes[2] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VX_STORE_CHILD_CONFIG", config);
        env.insert("VX_STORE_CHILD_PREFIX", QString::fromUtf8(prefixes[i]));
        children[i].setProcessEnvironment(env);
        // Merged output, so a failing child's messages can be printed below.
        children[i].setProcessChannelMode(QProcess::MergedChannels);
        children[i].start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsStoreChild.WriteValues"});
    }
    for (auto& c : children) {
        // Waits up to 240 seconds per child.
        ASSERT_TRUE(c.waitForFinished(240000));
        EXPECT_EQ(c.exitCode(), 0) << c.readAll().toStdString();
    }
    Registry r = openKey("\\Software\\Concurrent", false);
    // All 1000 names must be there: each write has to take in the other child's earlier writes, or
    // some would be lost.
    EXPECT_EQ(r.GetValueNames().size(), 1000);
    for (const char* p : prefixes)
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(r.ReadInteger(QString::fromLatin1(p) + QString::number(i)), i);
}

TEST(SettingsStore, UserFolderIsPrivate) {
    openKey("\\Software\\P").WriteInteger("v", 1);
    // The folder holding the user file must give group and others neither read nor search access.
    const QFileInfo folder(QFileInfo(SettingsStore::filePathFor(HKEY_CURRENT_USER)).absolutePath());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
}

namespace {

// Writes a store file as another program (or an older one) would have left it.
void writeStoreFile(const QString& path, const QJsonObject& tree, QFile::Permissions permissions) {
    // Makes the folder, writes the header line with the format tag and a fixed stamp, then the
    // tree as JSON; permissions are set after the file is closed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("VARNEXREG1 00000000000000aa\n" + QJsonDocument(tree).toJson());
    f.close();
    f.setPermissions(permissions);
}

// Gives the file a new generation stamp, as a write of another process would: the next read
// takes everything from the files again.
void restamp(const QString& path) {
    QByteArray data = vxtest::readFile(path);
    // The header ends at the first newline; everything before it becomes the tag and the current
    // time in milliseconds, in hexadecimal.
    const qsizetype eol = data.indexOf('\n');
    data.replace(0, eol, "VARNEXREG1 " + QByteArray::number(quint64(QDateTime::currentMSecsSinceEpoch()), 16));
    QFile f(path);
    // Truncating and writing anew replaces the bytes in place, so the file keeps its inode.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write(data);
}

// Permission bits of the file, setuid, setgid and sticky included; 0 when stat fails.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A key node as the store file holds it: its name, its values and its subkeys.
QJsonObject keyJson(const QString& name, const QJsonArray& values, const QJsonArray& keys = {}) {
    return QJsonObject{{"name", name}, {"values", values}, {"keys", keys}};
}

// A value node: name, type tag such as sz or dword, and data.
QJsonObject valueJson(const QString& name, const char* type, const QJsonValue& data) {
    return QJsonObject{{"name", name}, {"type", type}, {"data", data}};
}

// The machine's Update values in write order; User Name, Password and Proxy Password are the
// credentials, mixed in among the rest.
const QStringList kGatewayUpdateValues = {"SMTP Host", "User Name", "Password", "SMTP Port", "Proxy Password", "From"};

} // namespace

TEST(SettingsStore, MachineSettingsAreReadByEveryUserAndItsCredentialsByTheOwnerOnly) {
    auto* sb = vxtest::Sandbox::current();
    // The first write makes the machine folder, open to all even from a private umask.
    QDir(sb->machine()).removeRecursively();
    // A umask of 077 would make a new folder private; the store must still make the machine folder
    // 0755.
    const mode_t mask = ::umask(077);
    Registry m = openKey("\\Software\\Quelt Varnex Gateway\\Update", true, HKEY_LOCAL_MACHINE);
    ::umask(mask);
    EXPECT_EQ(modeOf(sb->machine()), 0755u);
    m.WriteString("SMTP Host", "mail.example");
    m.WriteString("User Name", "bob");
    m.WriteString("Password", "enciphered-mail-password");
    m.WriteInteger("SMTP Port", 25);
    m.WriteString("Proxy Password", "enciphered-proxy-password");
    m.WriteString("From", "gateway@example");

    const QString file = SettingsStore::filePathFor(HKEY_LOCAL_MACHINE);
    const QString secret = SettingsStore::credentialsFilePathFor(HKEY_LOCAL_MACHINE);
    // The open file is readable by all, the credentials file by its owner only.
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(modeOf(secret), 0600u);
    const QByteArray open = vxtest::readFile(file);
    const QByteArray hidden = vxtest::readFile(secret);
    // Each credential is only in the companion file, and the plain SMTP host only in the open one.
    for (const char* credential : {"bob", "enciphered-mail-password", "enciphered-proxy-password"}) {
        EXPECT_FALSE(open.contains(credential)) << credential;
        EXPECT_TRUE(hidden.contains(credential)) << credential;
    }
    EXPECT_TRUE(open.contains("mail.example"));
    EXPECT_FALSE(hidden.contains("mail.example"));
    // The user's own file is private as a whole and keeps everything in it.
    EXPECT_TRUE(SettingsStore::credentialsFilePathFor(HKEY_CURRENT_USER).isEmpty());

    // Read back from the files: both merge, every value in its place.
    restamp(file);
    Registry r = openKey("\\Software\\Quelt Varnex Gateway\\Update", false, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(r.GetValueNames(), kGatewayUpdateValues);
    EXPECT_EQ(r.ReadString("Password"), "enciphered-mail-password");
    EXPECT_EQ(r.ReadInteger("SMTP Port"), 25);

    // Another user reads the settings but not the credentials, and even where the folder would
    // let it replace the files, it writes nothing that would lose them.
    sb->openToOthers();
    ::chmod(QFile::encodeName(sb->machine()).constData(), 0777);
    restamp(file);
    // runUnprivileged runs the lambda as another user and returns its result: 1 when the read-only
    // open fails, otherwise bits 2, 4, 8 and 16 for wrong values, wrong names, a failed writer
    // open and a write not refused, so a nonzero result says which check failed.
    const int failures = vxtest::runUnprivileged([] {
        Registry other(KEY_READ);
        other.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!other.OpenKey("\\Software\\Quelt Varnex Gateway\\Update", false))
            return 1;
        int f = 0;
        if (other.ReadString("SMTP Host") != "mail.example" || other.ReadInteger("SMTP Port") != 25)
            f |= 2;
        // Without the credentials file the other user sees only the three open values.
        if (other.GetValueNames() != QStringList({"SMTP Host", "SMTP Port", "From"}))
            f |= 4;
        Registry writer;
        writer.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!writer.OpenKey("\\Software\\Quelt Varnex Gateway\\Update", false))
            return f | 8;
        // A write from that user must raise, since it could not carry the credentials it cannot
        // read into the files it would write.
        if (!raised([&] { writer.WriteString("From", "other@example"); }).startsWith("Failed to set data"))
            f |= 16;
        return f;
    });
    EXPECT_EQ(failures, 0);
    ::chmod(QFile::encodeName(sb->machine()).constData(), 0755);
    // Back as the owner, the values are as written before, credentials included.
    EXPECT_EQ(m.ReadString("From"), "gateway@example");
    EXPECT_EQ(m.ReadString("Proxy Password"), "enciphered-proxy-password");

    // Without credentials left the companion file goes.
    for (const char* credential : {"User Name", "Password", "Proxy Password"})
        EXPECT_TRUE(m.DeleteValue(QString::fromUtf8(credential)));
    EXPECT_FALSE(QFileInfo::exists(secret));
    EXPECT_EQ(openKey("\\Software\\Quelt Varnex Gateway\\Update", false, HKEY_LOCAL_MACHINE).GetValueNames(),
              QStringList({"SMTP Host", "SMTP Port", "From"}));
}

TEST(SettingsStore, OldMachineFileLoadsAndMovesItsCredentialsOutOnTheNextWrite) {
    QJsonArray values;
    for (const QString& name : kGatewayUpdateValues)
        values.append(name == "SMTP Port" ? valueJson(name, "dword", 25) : valueJson(name, "sz", "old " + name));
    // A tree holding the credentials in the main file, with only owner read and write on it.
    const QJsonObject tree =
        keyJson("", {}, {keyJson("Software", {}, {keyJson("Quelt Varnex Gateway", {}, {keyJson("Update", values)})})});
    const QString file = SettingsStore::filePathFor(HKEY_LOCAL_MACHINE);
    const QString secret = SettingsStore::credentialsFilePathFor(HKEY_LOCAL_MACHINE);
    writeStoreFile(file, tree, QFile::ReadOwner | QFile::WriteOwner);

    Registry m = openKey("\\Software\\Quelt Varnex Gateway\\Update", false, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(m.GetValueNames(), kGatewayUpdateValues);
    EXPECT_EQ(m.ReadString("Proxy Password"), "old Proxy Password");
    // Loading reads them from the main file; reading makes no companion file.
    EXPECT_FALSE(QFileInfo::exists(secret));

    // The first write splits the file: the main file becomes 0644 without the credentials, which
    // go to a new 0600 companion file.
    m.WriteString("To", "admin@example");
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_FALSE(vxtest::readFile(file).contains("old Password"));
    EXPECT_FALSE(vxtest::readFile(file).contains("old User Name"));
    // After a forced reload the merge returns all six in their order with To last, and the owner
    // still reads the moved credentials.
    restamp(file);
    EXPECT_EQ(openKey("\\Software\\Quelt Varnex Gateway\\Update", false, HKEY_LOCAL_MACHINE).GetValueNames(),
              kGatewayUpdateValues + QStringList({"To"}));
    EXPECT_EQ(m.ReadString("User Name"), "old User Name");
}

TEST(SettingsStore, NumbersThatAreNoDwordReadAsMissing) {
    // Whole numbers such as -2, 7 and 4294967295 load; 1e300, 1.5, the string "12" and -2147483649
    // are dropped, and the names list keeps only the loaded ones.
    const QJsonArray values = {valueJson("huge", "dword", 1e300),       valueJson("fraction", "dword", 1.5),
                               valueJson("text", "dword", "12"),        valueJson("below", "dword", -2147483649.0),
                               valueJson("top", "dword", 4294967295.0), valueJson("minus", "dword", -2),
                               valueJson("seven", "dword", 7)};
    writeStoreFile(SettingsStore::filePathFor(HKEY_CURRENT_USER), keyJson("", {}, {keyJson("Software", values)}),
                   QFile::ReadOwner | QFile::WriteOwner);
    Registry r = openKey("\\Software", false);
    EXPECT_EQ(r.GetValueNames(), QStringList({"top", "minus", "seven"}));
    // 4294967295 is taken as the unsigned form and reads back as the signed 32-bit value -1.
    EXPECT_EQ(r.ReadInteger("top"), -1);
    EXPECT_EQ(r.ReadInteger("minus"), -2);
    EXPECT_EQ(r.ReadInteger("seven"), 7);
    // The rest of the file is kept on the next write.
    r.WriteInteger("eight", 8);
    EXPECT_EQ(openKey("\\Software", false).GetValueNames(), QStringList({"top", "minus", "seven", "eight"}));
}

TEST(SettingsStore, LoadingGrowsLinearlyWithTheNamesOfAKey) {
    // 50000 values and 20000 keys: a scan per name would cost about 50000² / 2 = 1.25 billion
    // comparisons, far beyond the bound below.
    constexpr int kValues = 50000, kKeys = 20000;
    QJsonArray values;
    for (int i = 0; i < kValues; ++i)
        values.append(valueJson(QString("Value %1").arg(i), "dword", i));
    // VALUE 7 equals Value 7 without case; the first holds, so it reads 7 and the count stays
    // 50000.
    values.append(valueJson("VALUE 7", "dword", -1)); // a repeated name: the first holds
    QJsonArray keys;
    // Keys written from Key 19999 down to Key 00000; the five-digit zero padding makes the sorted
    // order the numeric one too.
    for (int i = kKeys - 1; i >= 0; --i) // out of order: sorted when read
        keys.append(keyJson(QString("Key %1").arg(i, 5, 10, QLatin1Char('0')), {}));
    writeStoreFile(SettingsStore::filePathFor(HKEY_CURRENT_USER),
                   keyJson("", {}, {keyJson("Software", {}, {keyJson("Keys", {}, keys), keyJson("Many", values)})}),
                   QFile::ReadOwner | QFile::WriteOwner);

    const quint64 before = SettingsStore::nameComparisons();
    Registry r = openKey("\\Software\\Many", false);
    const QStringList names = r.GetValueNames();
    const QStringList subkeys = SettingsStore(HKEY_CURRENT_USER).subKeyNames("Software\\Keys");
    // The difference of the running count covers only the loads and lookups between; the bound is
    // 20 × (50000 + 20000) = 1,400,000, while sorting 20000 keys needs about 20000 × 14.3 ≈
    // 286,000.
    const quint64 used = SettingsStore::nameComparisons() - before;
    ASSERT_EQ(names.size(), kValues);
    EXPECT_EQ(r.ReadInteger("value 7"), 7);
    ASSERT_EQ(subkeys.size(), kKeys);
    EXPECT_EQ(subkeys.first(), "Key 00000");
    EXPECT_EQ(subkeys.last(), "Key 19999");
    // Sorting the subkeys takes n log n comparisons; a scan per name would take n squared / 2.
    EXPECT_LT(used, quint64(20) * (kValues + kKeys));

    // The machine's credentials merge back into their places just as fast.
    constexpr int kPairs = 25000;
    QJsonArray open, secret;
    for (int i = 0; i < kPairs; ++i) {
        open.append(valueJson(QString("Host %1").arg(i), "sz", "h"));
        QJsonObject v = valueJson(QString("Password %1").arg(i), "sz", "p");
        // index gives each credential's place in the merged list: Password i goes to 2i + 1, right
        // after Host i, which lands in the even places.
        v.insert("index", 2 * i + 1);
        secret.append(v);
    }
    writeStoreFile(SettingsStore::filePathFor(HKEY_LOCAL_MACHINE), keyJson("", {}, {keyJson("Update", open)}),
                   QFile::ReadOwner | QFile::WriteOwner);
    writeStoreFile(SettingsStore::credentialsFilePathFor(HKEY_LOCAL_MACHINE),
                   keyJson("", {}, {keyJson("Update", secret)}), QFile::ReadOwner | QFile::WriteOwner);
    const quint64 start = SettingsStore::nameComparisons();
    const QStringList merged = SettingsStore(HKEY_LOCAL_MACHINE).valueNames("Update");
    // The merge must stay within 20 × 2 × 25000 = 1,000,000 comparisons for 50000 names.
    EXPECT_LT(SettingsStore::nameComparisons() - start, quint64(20) * 2 * kPairs);
    ASSERT_EQ(merged.size(), 2 * kPairs);
    EXPECT_EQ(merged.mid(0, 4), QStringList({"Host 0", "Password 0", "Host 1", "Password 1"}));
    EXPECT_EQ(merged.last(), QString("Password %1").arg(kPairs - 1));
}

TEST(SettingsStore, ValuesOfSeveralKeysGoInOneWrite) {
    SettingsStore store(HKEY_LOCAL_MACHINE);
    RegValue text;
    text.name = "Location";
    text.type = rdString;
    text.text = "Springfield";
    RegValue number;
    number.name = "SMTP Port";
    number.type = rdInteger;
    number.number = 587;
    RegValue secret;
    secret.name = "Password";
    secret.type = rdString;
    secret.text = "enciphered";
    // One call sets values in two keys; Password still goes to the credentials file.
    ASSERT_TRUE(store.setValues(
        {{"Software\\Gw\\Application", text}, {"Software\\Gw\\Update", number}, {"Software\\Gw\\Update", secret}}));
    // value returns an optional-like result; path and name match without case.
    EXPECT_EQ(store.value("software\\gw\\application", "location")->text, "Springfield");
    EXPECT_EQ(store.value("Software\\Gw\\Update", "SMTP Port")->number, 587u);
    // The credential still lives apart, in the owner's file only.
    EXPECT_FALSE(vxtest::readFile(SettingsStore::filePathFor(HKEY_LOCAL_MACHINE)).contains("enciphered"));
    EXPECT_EQ(store.value("Software\\Gw\\Update", "Password")->text, "enciphered");
}

namespace {

qint64 coarseNowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    // Seconds and nanoseconds of the coarse real-time clock as one nanosecond count.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits until the clock file changes are stamped from has passed the file's last change by the
// file system's resolution (which divides the stamp's nanoseconds; two seconds for a whole
// second), so that the store may go by the file's status alone.
void letClockPass(const QString& path) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The file's change time in nanoseconds.
    const qint64 changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // The resolution is the gcd of the stamp's nanoseconds with one second: 250000000 ns gives
    // 0.25 s, 123456000 ns gives 64000 ns; a stamp with no nanoseconds counts as two seconds.
    const qint64 resolution =
        st.st_ctim.tv_nsec == 0 ? 2000000000 : std::gcd(qint64(st.st_ctim.tv_nsec), qint64(1000000000));
    // Polls every half millisecond until the coarse clock has passed the change by that
    // resolution.
    while (coarseNowNs() < changed + resolution)
        QThread::usleep(500);
}

// Replaces the file as another process's store does: a new file renamed over it.
void renameOver(const QString& path, const QByteArray& bytes) {
    // Writes path.new in full, then rename(2) puts it in place at once, so the path gets a new
    // inode and never holds half a file.
    const QString fresh = path + ".new";
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
}

// Writes over the file's bytes in place, as an editor may, and puts its modification time back.
void rewriteInPlace(const QString& path, const QByteArray& bytes) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Sets the access and modification times back to those read before the write, so size and
    // modification time match the earlier file.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void truncateTo(const QString& path, qsizetype size) {
    // Cuts the file to size bytes in place.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0);
}

struct FileChange {
    const char* what;
    // Changes the file at path that holds `before`; `other` is another state the store wrote.
    std::function<void(const QString& path, const QByteArray& before, const QByteArray& other)> change;
    const char* expected; // the value read afterwards; null: missing
};

// The changes another process (the service, the tray program, Setup or an editor) may make to a
// settings file between two reads of this one.
const std::vector<FileChange>& fileChanges() {
    // Built once; expected is other when another state's bytes arrive, first when the same bytes
    // come back under a new inode, and null for a file that is gone, empty or cut, which must read
    // as holding no key.
    static const std::vector<FileChange> changes = {
        {"another store writes a value",
         [](const QString& p, const QByteArray&, const QByteArray& o) { renameOver(p, o); }, "other"},
        {"the same bytes renamed over it",
         [](const QString& p, const QByteArray& b, const QByteArray&) { renameOver(p, b); }, "first"},
        {"rewritten in place, same size, old modification time",
         [](const QString& p, const QByteArray&, const QByteArray& o) { rewriteInPlace(p, o); }, "other"},
        {"deleted", [](const QString& p, const QByteArray&, const QByteArray&) { ASSERT_TRUE(QFile::remove(p)); },
         nullptr},
        {"truncated to nothing", [](const QString& p, const QByteArray&, const QByteArray&) { truncateTo(p, 0); },
         nullptr},
        {"cut after its first line",
         [](const QString& p, const QByteArray& b, const QByteArray&) { truncateTo(p, b.indexOf('\n') + 1); }, nullptr},
        {"cut in the middle",
         [](const QString& p, const QByteArray& b, const QByteArray&) { truncateTo(p, b.size() / 2); }, nullptr},
    };
    return changes;
}

} // namespace

// Every read after another process changed the file sees what a first read of the file sees, be
// the change right after this process read it (within one tick of the file clock) or later.
TEST(SettingsStore, ReadsSeeEveryChangeOtherProcessesMakeToTheFile) {
    const QString file = SettingsStore::filePathFor(HKEY_CURRENT_USER);
    Registry key = openKey("\\Software\\Changed");
    key.WriteString("v", "other");
    const QByteArray other = vxtest::readFile(file);
    key.WriteString("v", "first");
    const QByteArray first = vxtest::readFile(file);
    // Both states must be the same size, or the in-place rewrite could be told apart by size
    // alone.
    ASSERT_EQ(first.size(), other.size());
    // With settled false the change follows within the same clock tick as the read; with true the
    // test first waits until that tick has passed.
    for (const bool settled : {false, true}) {
        for (const FileChange& c : fileChanges()) {
            SCOPED_TRACE(std::string(c.what) + (settled ? ", later" : ", at once"));
            // Each case starts from the first state put in place by rename, then opens a reader
            // that loads it.
            renameOver(file, first);
            Registry reader = openKey("\\Software\\Changed", false);
            ASSERT_EQ(reader.ReadString("v"), "first");
            if (settled) {
                letClockPass(file);
                ASSERT_EQ(reader.ReadString("v"), "first");
                // Unchanged and settled: found by its status alone.
                const quint64 reads = SettingsStore::fileReads();
                ASSERT_EQ(reader.ReadString("v"), "first");
                EXPECT_EQ(SettingsStore::fileReads(), reads);
            }
            c.change(file, first, other);
            // A fresh Registry after the change, opened without create so a missing key shows as a
            // failed open.
            Registry after;
            if (c.expected) {
                ASSERT_TRUE(after.OpenKey("\\Software\\Changed", false));
                EXPECT_EQ(after.ReadString("v"), QString::fromUtf8(c.expected));
            } else {
                EXPECT_FALSE(after.OpenKey("\\Software\\Changed", false));
                // SettingsStore::value finds nothing either.
                EXPECT_FALSE(SettingsStore(HKEY_CURRENT_USER).value("Software\\Changed", "v").has_value());
            }
        }
    }
    // A write through the store is seen at once, and a write of another store after it too.
    renameOver(file, first);
    key.WriteString("v", "mine");
    // The store's own write is seen at once; a rename by another store right after it is seen on
    // the next read.
    EXPECT_EQ(openKey("\\Software\\Changed", false).ReadString("v"), "mine");
    renameOver(file, other);
    EXPECT_EQ(openKey("\\Software\\Changed", false).ReadString("v"), "other");
}

// The machine's credentials file is watched the same way.
TEST(SettingsStore, ReadsSeeEveryChangeOtherProcessesMakeToTheCredentials) {
    // Host stays in the open file while Password goes to the credentials file, so only the
    // companion changes below.
    const QString secret = SettingsStore::credentialsFilePathFor(HKEY_LOCAL_MACHINE);
    Registry key = openKey("\\Software\\Changed", true, HKEY_LOCAL_MACHINE);
    key.WriteString("Host", "mail.example");
    key.WriteString("Password", "other");
    const QByteArray other = vxtest::readFile(secret);
    key.WriteString("Password", "first");
    const QByteArray first = vxtest::readFile(secret);
    // Same size, so the in-place rewrite is told apart only by content.
    ASSERT_EQ(first.size(), other.size());
    for (const bool settled : {false, true}) {
        for (const FileChange& c : fileChanges()) {
            SCOPED_TRACE(std::string(c.what) + (settled ? ", later" : ", at once"));
            renameOver(secret, first);
            Registry reader = openKey("\\Software\\Changed", false, HKEY_LOCAL_MACHINE);
            ASSERT_EQ(reader.ReadString("Password"), "first");
            if (settled) {
                letClockPass(secret);
                ASSERT_EQ(reader.ReadString("Password"), "first");
                const quint64 reads = SettingsStore::fileReads();
                ASSERT_EQ(reader.ReadString("Password"), "first");
                EXPECT_EQ(SettingsStore::fileReads(), reads);
            }
            c.change(secret, first, other);
            Registry after = openKey("\\Software\\Changed", false, HKEY_LOCAL_MACHINE);
            EXPECT_EQ(after.ReadString("Host"), "mail.example");
            // Host comes from the untouched open file whatever happens to the credentials;
            // Password is there only when a value is expected.
            EXPECT_EQ(after.ValueExists("Password"), c.expected != nullptr);
            if (c.expected) {
                EXPECT_EQ(after.ReadString("Password"), QString::fromUtf8(c.expected));
            }
        }
    }
}
