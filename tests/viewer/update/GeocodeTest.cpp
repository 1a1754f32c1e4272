// The geocoder request and reply, the escape table, and the location check against the update
// server's geocoder on 127.0.0.1.
#include "RunTestSupport.h"

#include "update/GeocodeQuery.h"
#include "viewer/update/PreferencesModel.h"

using vx::GeocodeQuery;
using vx::GeocodeReply;

namespace {

// encode drops the leading and trailing blanks, turns each inner blank into '+', and
// percent-encodes the other characters tested here from their UTF-8 bytes. For example, "São"
// becomes "S%C3%A3o" and '&' becomes "%26". requestUrl puts the encoded text after q= on the
// /maps/geo path of the given host, then appends sensor=false and the key, in that order.
TEST(GeocodeQuery, BlanksBecomePlusAndEverythingElseIsPercentEncoded) {
    EXPECT_EQ(GeocodeQuery::encode("  São Paulo & Co "), "S%C3%A3o+Paulo+%26+Co");
    EXPECT_EQ(GeocodeQuery::encode("A#b?c=d"), "A%23b%3Fc%3Dd");
    EXPECT_EQ(GeocodeQuery::requestUrl("geo.example", "Austin, TX", "k-1"),
              "http://geo.example/maps/geo?q=Austin%2C+TX&sensor=false&key=k-1");
}

TEST(GeocodeReply, KeysAreReadLineByLine) {
    vx::GeoPlace place;
    place.address = "Springfield, IL, USA";
    place.countryCode = "US";
    place.countryName = "USA";
    place.adminArea = "IL";
    place.locality = "Springfield";
    place.postalCode = "62701";
    place.addressLine = "1 Main St";
    place.accuracy = 4;
    place.longitude = "-89.65";
    place.latitude = "39.78";
    // geocodeReply builds the server's reply text from the place, and parse reads each key from
    // its own line, so every field set above must come back with status 200.
    const GeocodeReply r = GeocodeReply::parse(QString::fromUtf8(vx::UpdateServer::geocodeReply("Springfield", place)));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.address, "Springfield, IL, USA,"); // the line's trailing comma stays
    EXPECT_EQ(r.countryCode, "US");
    EXPECT_EQ(r.countryName, "USA");
    EXPECT_EQ(r.adminArea, "IL");
    EXPECT_EQ(r.locality, "Springfield");
    EXPECT_EQ(r.postalCode, "62701");
    EXPECT_EQ(r.addressLine, "1 Main St");
    EXPECT_EQ(r.accuracy, 4);
    EXPECT_EQ(r.longitude, "-89.65");
    EXPECT_EQ(r.latitude, "39.78");

    // A failure reply carries only its status code, so the text fields of the parsed reply stay
    // empty.
    const GeocodeReply failed = GeocodeReply::parse(QString::fromUtf8(vx::UpdateServer::geocodeFailure("x", 602)));
    EXPECT_EQ(failed.status, 602);
    EXPECT_TRUE(failed.address.isEmpty());
    EXPECT_TRUE(failed.longitude.isEmpty());
    // Text with no code line at all parses to status -1, which keeps it apart from any status a
    // server sends.
    EXPECT_EQ(GeocodeReply::parse("garbage").status, -1);
}

TEST(GeocodeReply, CoordinatesGiveLongitudeFirstAndLatitudeOnlyWithThreeNumbers) {
    const QString head = "\"code\": 200,\n\"address\": \"X\",\n";
    // In the coordinates array the first number is the longitude and the second the latitude. The
    // latitude is filled only when a third number follows, so the two-number array below yields a
    // longitude alone.
    const GeocodeReply three = GeocodeReply::parse(head + "\"coordinates\": [ 10.5, 20.25, 0 ]\n");
    EXPECT_EQ(three.longitude, "10.5");
    EXPECT_EQ(three.latitude, "20.25");
    const GeocodeReply two = GeocodeReply::parse(head + "\"coordinates\": [ 10.5, 20.25 ]\n");
    EXPECT_EQ(two.longitude, "10.5");
    EXPECT_TRUE(two.latitude.isEmpty());
    // ValueAfter takes the first line that contains the key and returns what follows the key up to
    // the terminator, leading blank included. Here "key: v}w" gives " v", and the later "key:
    // second" line is never read.
    EXPECT_EQ(GeocodeReply::ValueAfter({"a: 1", "key: v}w", "key: second"}, "key:", "}"), " v");
}

TEST(GeocodeEscapes, TheTableFollowsItsRules) {
    const auto& table = vx::geocodeEscapeTable();
    QList<int> codes;
    for (const auto& e : table) {
        // Each entry's code is UTF-16 text of "\U" plus four upper-case hex digits, six characters
        // in all. Its hex part is collected as a number for the order and gap checks below.
        const QString code = QString::fromUtf16(e.code);
        ASSERT_TRUE(code.startsWith("\\U")) << code.toStdString();
        ASSERT_EQ(code.size(), 6);
        EXPECT_EQ(code.mid(2), code.mid(2).toUpper());
        codes << code.mid(2).toInt(nullptr, 16);
    }
    // Ascending, from U+00BF to U+0236, with exactly the 17 gaps.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(codes.first(), 0xBF);
    EXPECT_EQ(codes.last(), 0x236);
    // Every value in the covered range that has no table entry is collected, and the result must
    // equal the listed gaps exactly, so adding or dropping an entry shows up here.
    QList<int> gaps;
    for (int c = 0xBF; c <= 0x236; ++c)
        if (!codes.contains(c))
            gaps << c;
    EXPECT_EQ(gaps, (QList<int>{0x19B, 0x1BA, 0x1BB, 0x1BC, 0x1BD, 0x1BE, 0x1BF, 0x1C0, 0x1C1, 0x1C2, 0x1C3, 0x1EE,
                                0x1EF, 0x1F6, 0x1F7, 0x21C, 0x21D}));
    // Samples.
    std::map<int, QString> samples = {{0xC0, "A"},   {0x107, "c"},     {0xC6, "AE"},    {0x141, "L"},
                                      {0x153, "oe"}, {0x1C4, "DZ"},    {0xBF, "?"},     {0x1C5, "Dz"},
                                      {0xDF, "B"},   {0xD7, "\u00D7"}, {0xF7, "\u00F7"}};
    // codes was filled in table order, so codes[i] is the code of table[i], and the index pairs
    // each replacement with its own character.
    for (int i = 0; i < int(table.size()); ++i) {
        if (auto it = samples.find(codes[i]); it != samples.end()) {
            EXPECT_EQ(QString::fromUtf16(table[i].replacement), it->second) << codes[i];
        }
    }
    // Every line whose character decomposes into a basic Latin letter and marks names that letter.
    int decomposed = 0;
    for (int i = 0; i < int(table.size()); ++i) {
        // The canonical decomposition is expanded again while its first character still decomposes
        // canonically, so a character whose decomposition starts with another composed character
        // ends at its base letter.
        QString d = QChar(char16_t(codes[i])).decomposition();
        while (!d.isEmpty() && !d[0].decomposition().isEmpty() && QChar(d[0]).decompositionTag() == QChar::Canonical)
            d = d[0].decomposition() + d.mid(1);
        // Characters without a canonical decomposition are skipped, as are those whose base is not
        // a letter or lies above 'z' (0x7A). Each remaining entry must be replaced by that base
        // letter alone.
        if (QChar(char16_t(codes[i])).decompositionTag() != QChar::Canonical || d.isEmpty() || d[0].unicode() > 0x7A ||
            !d[0].isLetter())
            continue;
        ++decomposed;
        EXPECT_EQ(QString::fromUtf16(table[i].replacement), QString(d[0])) << codes[i];
    }
    // The count pins how many entries take the decomposition rule, so a change to the table that
    // moves entries in or out of the rule is caught here as well as by the sample checks.
    EXPECT_EQ(decomposed, 244);
    EXPECT_EQ(vx::replaceGeocodeEscapes("S\\u00E3o Paulo, \\U00c7ity"), "Sao Paulo, City");
}

// The location check of the preferences against the update server's geocoder.
class LocationCheckTest : public testing::Test {
protected:
    // Port 0 lets the server take any free port. m_host is then built from the port it actually
    // got, and the engine's base URL points at the same server.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(m_server.start(0, &error)) << error.toStdString();
        m_host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        vx::UpdateContext c;
        c.settings = &m_settings;
        c.updateBaseUrl = m_server.baseUrl();
        m_engine = std::make_unique<vx::TUpdateEngine>(c);
        // A 3000 ms time-out keeps requests that get no answer from holding up the test for long.
        m_engine->http().setTimeout(3000);
        m_context.settings = &m_settings;
        m_context.engine = m_engine.get();
        m_context.messages = &m_boxes;
        // The context is wired to the settings, engine and recording message boxes before the
        // model is built, and load reads the stored preferences into the model.
        m_model = std::make_unique<vx::viewer::PreferencesModel>(m_context, &m_prefsHost);
        m_model->load();
    }
    // Stands in for the dialog and counts how often the proxy settings page is opened.
    struct Host : vx::viewer::PreferencesHost {
        void openProxySettings() override { ++proxyPages; }
        int proxyPages = 0;
    };
    vx::UpdateServer m_server;
    QString m_host;
    vx::ViewerRegistrySettings m_settings;
    std::unique_ptr<vx::TUpdateEngine> m_engine;
    vx::RecordingMessageBoxes m_boxes;
    vx::viewer::SettingsDialogContext m_context;
    Host m_prefsHost;
    std::unique_ptr<vx::viewer::PreferencesModel> m_model;
};

TEST_F(LocationCheckTest, OneEncodedQueryReachesTheServerAndAKnownPlaceIsVerified) {
    vx::GeoPlace place;
    place.address = "São Paulo & Co, Brazil";
    place.longitude = "-46.63";
    place.latitude = "-23.55";
    // The reply is registered under the raw place text, while the request below must arrive
    // percent-encoded.
    m_server.addGeocodeReply("São Paulo & Co", vx::UpdateServer::geocodeReply("São Paulo & Co", place));
    m_model->locationEdited("São Paulo & Co");
    m_model->verify(false, m_host, "key-1");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1);
    // Exactly one request is sent, and its query holds the encoded location, sensor=false and the
    // key passed to verify.
    EXPECT_EQ(requests[0].query, "q=S%C3%A3o+Paulo+%26+Co&sensor=false&key=key-1");
    // The geocoder request carries its own User-Agent header, while the engine's agent stays
    // unchanged for the other requests.
    EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    EXPECT_EQ(m_engine->http().agent(), "Quelt Varnex");
    EXPECT_TRUE(m_model->location.verified);
    // The stored location is the reply's address with its line's trailing comma, and with the
    // accented letter reduced to a plain one.
    EXPECT_EQ(m_model->values.location, "Sao Paulo & Co, Brazil,");
    EXPECT_EQ(m_model->location.status, "This appears to be a valid location.");
    EXPECT_EQ(m_model->location.buttonText, "Verified");
    EXPECT_FALSE(m_model->location.buttonEnabled);
    EXPECT_EQ(m_model->values.longitude, "-46.63");
    EXPECT_EQ(m_model->values.latitude, "-23.55");
    EXPECT_TRUE(m_boxes.shown.isEmpty());
    // accept writes the verified location and coordinates to the registry keys read below.
    m_model->accept();
    EXPECT_EQ(vx::ReadRegString("Stats\\User Data", "Location", ""), "Sao Paulo & Co, Brazil,");
    EXPECT_EQ(vx::ReadRegString("App Settings", "Latitude", ""), "-23.55");
}

TEST_F(LocationCheckTest, AFailedStatusAsksAboutTheProxy) {
    m_model->locationEdited("Nowhere Land");
    // No reply is registered for this text, so the check fails. The single Yes answers the proxy
    // question and opens the proxy page once.
    m_boxes.answers = {vx::mbYes};
    m_model->verify(false, m_host, "k");
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text,
              "The location entered was unable to be verified!\r\n\r\nDo you access the internet using a proxy?");
    EXPECT_EQ(m_prefsHost.proxyPages, 1);
    EXPECT_FALSE(m_model->location.verified);
    // No: the accept question; Yes there accepts the text as typed.
    m_boxes.answers = {vx::mbNo, vx::mbYes};
    m_model->verify(false, m_host, "k");
    ASSERT_EQ(m_boxes.shown.size(), 3);
    EXPECT_TRUE(m_boxes.shown[2].text.startsWith("The location entered my be accurate"));
    EXPECT_TRUE(m_model->location.verified);
    EXPECT_EQ(m_model->location.status, "Location accepted.");
}

TEST_F(LocationCheckTest, CoordinatesWithoutAddressAskWhetherToUseTheText) {
    // The default reply has coordinates but no address line, so only longitude and latitude can be
    // read from it.
    m_server.setDefaultGeocodeReply("{\n\"code\": 200,\n\"coordinates\": [ 10.5, 20.25, 0 ]\n}\n");
    m_model->locationEdited("Smalltown Somewhere");
    m_boxes.answers = {vx::mbNo};
    m_model->verify(false, m_host, "k");
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_TRUE(m_boxes.shown[0].text.endsWith("Would you like to use this location and continue?"));
    EXPECT_FALSE(m_model->location.verified);
    // After No, focus goes back to the location box, yet the coordinates from the reply have
    // already been copied into the values.
    EXPECT_EQ(m_model->location.focus, vx::viewer::PreferencesModel::Location::LocationBox);
    EXPECT_EQ(m_model->values.longitude, "10.5");
    EXPECT_EQ(m_model->values.latitude, "20.25");
    // A short text is neither accepted nor refused.
    m_model->locationEdited("Short");
    // The shown count stays at 1: a text as short as "Short" raises no question and is not
    // verified.
    m_model->verify(false, m_host, "k");
    EXPECT_EQ(m_boxes.shown.size(), 1);
    EXPECT_FALSE(m_model->location.verified);
}

TEST_F(LocationCheckTest, CtrlOrNoServiceSendsNothing) {
    // The latitude is written before load, so the model starts out with 1.5.
    m_settings.writeString("App Settings", "Latitude", "1.5");
    m_model->load();
    m_model->locationEdited("Anywhere At All");
    // With the first argument true the check is bypassed and the loaded coordinates are kept.
    m_model->verify(true, m_host, "k");
    EXPECT_TRUE(m_model->location.verified);
    EXPECT_EQ(m_model->location.status, "Location Verify Bypassed");
    EXPECT_EQ(m_model->values.latitude, "1.5");
    // Editing clears the verified state even when the text is the same, and restores the button
    // text.
    m_model->locationEdited("Anywhere At All");
    EXPECT_FALSE(m_model->location.verified);
    EXPECT_EQ(m_model->location.buttonText, "Verify");
    m_boxes.answers = {vx::mbYes};
    // With an empty host no request is sent, and the user is asked straight away whether to use
    // the text as typed.
    m_model->verify(false, QString(), "k");
    EXPECT_EQ(m_server.requestCount(), 0);
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text, "The location entered my be accurate and may not be able to be verified.\r\n\r\n"
                                     "Continue and use the location you entered?");
    EXPECT_TRUE(m_model->location.verified);
}

} // namespace
