// The update settings dialog's core on a generated data folder, with manifests fetched from the
// update server on 127.0.0.1.
#include "RunTestSupport.h"

#include "common/KVCipher.h"
#include "viewer/update/UpdateSettingsModel.h"

using namespace vxtest;
using vx::viewer::UpdateSettingsModel;

namespace {

class UpdateSettingsModelTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // The dialog gets an engine of its own built from the fixture's, with a waiter that
        // returns at once and a 3000 ms HTTP timeout; each folder in the context ends in a slash.
        m_engine = std::make_unique<vx::TUpdateEngine>(context().engine);
        m_engine->setWaiter([](int, const std::function<bool()>&) {});
        m_engine->http().setTimeout(3000);
        m_ctx.dataSourcesDir = m_data + "/";
        m_ctx.appDataDir = Sandbox::current()->path("appdata") + "/";
        m_ctx.tempDir = Sandbox::current()->path("work") + "/";
        m_ctx.updateBaseUrl = context().engine.updateBaseUrl;
        m_ctx.settings = &m_settings;
        m_ctx.engine = m_engine.get();
        m_ctx.messages = &m_boxes;
        QDir().mkpath(m_ctx.tempDir);
    }
    // Each call builds a fresh model from the same context and expects load to succeed, so a
    // reopened model sees what the last one saved.
    std::unique_ptr<UpdateSettingsModel> open() {
        auto model = std::make_unique<UpdateSettingsModel>(m_ctx);
        EXPECT_TRUE(model->load());
        return model;
    }
    // Matches only nodes with a parent, so a group caption never matches; a caption not found
    // fails the test and returns null.
    vx::TDCTreeNode* source(UpdateSettingsModel& m, const QString& caption) {
        for (vx::TDCTreeNode* n = m.Catalogs().Items().GetFirstNode(); n; n = n->GetNext())
            if (n->Parent() && n->Text() == caption)
                return n;
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    QString folder(const QString& name) const { return m_data + "/" + name; }

    std::unique_ptr<vx::TUpdateEngine> m_engine;
    vx::viewer::SettingsDialogContext m_ctx;
    vx::RecordingMessageBoxes m_boxes;
};

TEST_F(UpdateSettingsModelTest, TheListIsRepairedOnOpening) {
    {
        vx::TQueltTree list;
        ASSERT_TRUE(list.LoadFromFile(m_data + "/Catalogs.dat").ok());
        // The photo group before the data sheets, and a date below 1 January 1999.
        vx::TDCTreeNode* sheets = list.Items().GetItem(5);
        ASSERT_EQ(vx::AsQuelt(sheets)->Record_ID, "8");
        // Item 5, ID 8, moves behind its next sibling.
        sheets->MoveTo(sheets->GetNextSibling(), vx::naAdd);
        vx::AsQuelt(list.Items().GetItem(2))->Discontinued_Date = 30000;
        ASSERT_TRUE(list.SaveToFile(m_data + "/Catalogs.dat", "1.0"));
    }
    // Loading puts ID 8 back at position 5 and raises the early date to 36161.
    auto m = open();
    EXPECT_EQ(vx::AsQuelt(m->Catalogs().Items().GetItem(5))->Record_ID, "8");
    EXPECT_EQ(vx::AsQuelt(m->Catalogs().Items().GetItem(2))->Discontinued_Date, 36161);
}

TEST_F(UpdateSettingsModelTest, EverySourceGetsItsBoxWhateverTheListSays) {
    // Together with the cleared bold styles, the list holds neither check boxes nor group fonts.
    ASSERT_NO_FATAL_FAILURE(removeSourceBoxes());
    // An installer that wrote no group fonts either.
    {
        vx::TQueltTree list;
        ASSERT_TRUE(list.LoadFromFile(m_data + "/Catalogs.dat").ok());
        for (vx::TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
            vx::TDCFont plain = n->GetFont();
            plain.Styles = quint8(plain.Styles & ~vx::TDCFont::fsBold);
            n->SetFont(plain);
        }
        ASSERT_TRUE(list.SaveToFile(m_data + "/Catalogs.dat", "1.0"));
    }
    auto m = open();
    int sources = 0;
    // Loading makes every top-level node bold and gives each child a check box; the generated list
    // has six sources.
    for (vx::TDCTreeNode* n = m->Catalogs().Items().GetFirstNode(); n; n = n->GetNext()) {
        if (!n->Parent()) {
            EXPECT_TRUE(n->GetFont().Styles & vx::TDCFont::fsBold) << n->Text().toStdString();
            continue;
        }
        ++sources;
        EXPECT_EQ(n->NodeType(), vx::ntCheckBox) << n->Text().toStdString();
    }
    EXPECT_EQ(sources, 6);
    // A checked source keeps its state.
    EXPECT_TRUE(source(*m, "U.S.")->GetChecked());
}

TEST_F(UpdateSettingsModelTest, ADamagedListIsDeletedButNotOnTheNetwork) {
    QFile f(m_data + "/Catalogs.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content starts with PK but is no zip, so the list cannot be read.
    f.write("PK not a zip at all");
    f.close();
    // On the network the unreadable list only makes load fail; in a local folder it is deleted as
    // well.
    m_ctx.networkData = true;
    EXPECT_FALSE(UpdateSettingsModel(m_ctx).load());
    EXPECT_TRUE(QFileInfo::exists(m_data + "/Catalogs.dat"));
    m_ctx.networkData = false;
    EXPECT_FALSE(UpdateSettingsModel(m_ctx).load());
    EXPECT_FALSE(QFileInfo::exists(m_data + "/Catalogs.dat"));
}

TEST_F(UpdateSettingsModelTest, CheckingASourceWithoutManifestFetchesIt) {
    auto m = open();
    vx::TDCTreeNode* us = source(*m, "U.S.");
    QFile::remove(folder("U.S. Tessels/Catalog.man"));
    // Unchecking with No keeps the data but puts the manifest aside as Catalog.old; removing that
    // too leaves nothing to restore from, so the recheck must fetch.
    us->SetChecked(false);
    m_boxes.answers = {vx::mbNo};
    m->CatalogsCheckClick(us);
    m_boxes.shown.clear();
    QFile::remove(folder("U.S. Tessels/Catalog.old"));

    // Internet.
    us->SetChecked(true);
    // With Internet update on, the manifest downloads without a message and the subscriptions
    // count as changed.
    m->CatalogsCheckClick(us);
    EXPECT_TRUE(QFileInfo::exists(folder("U.S. Tessels/Catalog.man")));
    EXPECT_TRUE(m_boxes.shown.isEmpty());
    EXPECT_TRUE(m->subscriptionsChanged);

    // The server answers 404.
    QFile::remove(folder("U.S. Tessels/Catalog.man"));
    m_server.addFault({"*catalog.man", vx::FaultKind::NotFoundHtml});
    // A click on a source that is still checked fetches again, because its manifest is missing;
    // the 404 brings one message and leaves the source checked.
    m->CatalogsCheckClick(us);
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text, "A valid catalog file could not be downloaded for Tessels - U.S.?");
    EXPECT_TRUE(us->GetChecked());
    m_server.clearFaults();

    // A share (a gateway's data folder): copied from the alternate location.
    const QString share = Sandbox::current()->path("share");
    auto options = catalogueOptions();
    options.noPackages = true;
    QString error;
    // The share is a second generated data folder without packages, used as the alternate location
    // with Internet update off.
    ASSERT_TRUE(vx::catgen::generateDataFolder(share, options, nullptr, &error)) << error.toStdString();
    m_settings.writeBool("Update", "Internet Update", false);
    m_settings.writeString("Update", "Alternate File Location", share + "/");
    m->CatalogsCheckClick(us);
    // No message is added: the manifest came from the share.
    EXPECT_EQ(m_boxes.shown.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder("U.S. Tessels/Catalog.man")));
}

TEST_F(UpdateSettingsModelTest, UncheckingDeletesTheDataOrKeepsItWithTheManifestPutAside) {
    const QString indexes = m_ctx.appDataDir + "Search Indexes/";
    QDir().mkpath(indexes);
    // These index files sit in the application data folder; two belong to U.S. and one to Canada.
    for (const char* name : {"U.S. Tessels.idx", "U.S. Tessels.dat", "Canada English Tessels.idx"})
        QFile(indexes + QString::fromLatin1(name)).open(QIODevice::WriteOnly);
    auto m = open();
    vx::TDCTreeNode* us = source(*m, "U.S.");
    us->SetChecked(false);
    m_boxes.answers = {vx::mbYes};
    // Yes deletes the source folder and its .idx index but leaves the .dat file beside it.
    m->CatalogsCheckClick(us);
    ASSERT_EQ(m_boxes.shown.size(), 1);
    EXPECT_EQ(m_boxes.shown[0].text, "Delete the \"U.S.\" data files?");
    EXPECT_FALSE(QFileInfo::exists(folder("U.S. Tessels")));
    EXPECT_FALSE(QFileInfo::exists(indexes + "U.S. Tessels.idx"));
    EXPECT_TRUE(QFileInfo::exists(indexes + "U.S. Tessels.dat"));

    vx::TDCTreeNode* canada = source(*m, "Canada English");
    canada->SetChecked(false);
    m_boxes.answers = {vx::mbNo};
    // No keeps the folder and its index and turns the manifest into Catalog.old.
    m->CatalogsCheckClick(canada);
    EXPECT_FALSE(QFileInfo::exists(folder("Canada English Tessels/Catalog.man")));
    EXPECT_TRUE(QFileInfo::exists(folder("Canada English Tessels/Catalog.old")));
    EXPECT_TRUE(QFileInfo::exists(indexes + "Canada English Tessels.idx"));
}

TEST_F(UpdateSettingsModelTest, UnsafeFolderNamesDeleteNothing) {
    auto m = open();
    const int before = int(folderDigests(m_data).size());
    // An empty name, one that climbs a folder and a bare backslash: none may bring a question or a
    // deletion, so the number of folder digests stays the same.
    for (const char* name : {"", "..\\", "\\"}) {
        vx::TDCTreeNode* ww = source(*m, "Worldwide");
        vx::AsQuelt(ww)->Filename = QString::fromLatin1(name);
        ww->SetChecked(false);
        m_boxes.answers = {vx::mbYes};
        m->CatalogsCheckClick(ww);
        ww->SetChecked(true);
    }
    EXPECT_TRUE(m_boxes.shown.isEmpty());
    EXPECT_EQ(int(folderDigests(m_data).size()), before);
    // With the last name, a bare backslash, no subscriptions button is shown.
    EXPECT_FALSE(m->showSubscriptionsButton(source(*m, "Worldwide")));
}

TEST_F(UpdateSettingsModelTest, OkChecksNeedASourceAndAValidAlternateLocation) {
    auto m = open();
    for (vx::TDCTreeNode* n = m->Catalogs().Items().GetFirstNode(); n; n = n->GetNext())
        n->SetChecked(false);
    // With no source checked, OK is refused with a message.
    EXPECT_EQ(m->okCheck(), UpdateSettingsModel::OkCheck::NoSourceChecked);
    EXPECT_EQ(m_boxes.shown.last().text, "You must select at least one content group to subscribe to.");
    source(*m, "U.S.")->SetChecked(true);
    m->values.internetUpdate = false;
    // A data source folder is refused as the alternate location; the catalog base with a trailing
    // backslash and an upper-case INFO.TAVRO is accepted.
    m->values.alternateLocation = m_data + "/U.S. Tessels/";
    EXPECT_EQ(m->okCheck(), UpdateSettingsModel::OkCheck::BadAlternateLocation);
    EXPECT_EQ(m_boxes.shown.last().text,
              "This Alternate File Location does not point to a valid location for Quelt Varnex Data Files.");
    // "Info.Tavro" in any letter case.
    m->values.alternateLocation = catalogBase() + "\\";
    QFile::rename(catalogBase() + "/Info.Tavro", catalogBase() + "/INFO.TAVRO");
    EXPECT_EQ(m->okCheck(), UpdateSettingsModel::OkCheck::Ok);
}

TEST_F(UpdateSettingsModelTest, OkWritesEveryValueAndCancelRestoresTheCredentials) {
    auto m = open();
    // Saved on a first model and reopened, so these are the credentials Cancel must return to at
    // the end.
    m->saveCredentials({"before", "old secret"});
    m = open();
    auto& v = m->values;
    v.internetUpdate = false;
    v.alternateLocation = "/srv/share/";
    v.autoConfigure = false;
    v.proxyServer = "proxy.example";
    // The row check reads a string and falls back to the integer when no string is stored; the
    // port typed as 8o8o is expected back as 80.
    v.proxyPort = "8o8o";
    // The weekdays start with Sunday, so the first and last entries are Sunday and Saturday.
    v.weekdays = {true, false, true, false, false, false, true};
    // Only the time of day, .75, is stored for the update time.
    v.updateTime = 41000.75;
    v.promptFirst = true;
    v.releaseCandidate = true;
    // Moving Worldwide down marks the subscriptions changed, and after accept it is item 2 of the
    // saved list.
    m->moveDown(source(*m, "Worldwide"));
    EXPECT_TRUE(m->subscriptionsChanged);
    m->accept(0);
    struct Row {
        const char *section, *name;
        QString expected;
    } rows[] = {
        {"Update", "Internet Update", "0"},
        {"Update", "Alternate File Location", "/srv/share/"},
        {"Update", "Auto Configure", "0"},
        {"Update", "Proxy Server", "proxy.example"},
        {"Update", "Proxy Port", "80"},
        {"Update", "Latest Release Candidate", "1"},
        {"Auto Update", "Sunday", "1"},
        {"Auto Update", "Monday", "0"},
        {"Auto Update", "Saturday", "1"},
        {"Auto Update", "Prompt First", "1"},
        {"Stats\\User Data", "Update Connection", "Gateway"},
    };
    for (const Row& r : rows) {
        const QString section = QString::fromLatin1(r.section), name = QString::fromLatin1(r.name);
        QString got = m_settings.readString(section, name, "?");
        if (got == "?")
            got = QString::number(m_settings.readInteger(section, name, -1));
        EXPECT_EQ(got, r.expected) << r.section << " " << r.name;
    }
    EXPECT_DOUBLE_EQ(m_settings.readFloat("Auto Update", "Auto Update Time", 0), 0.75);
    vx::TQueltTree saved;
    ASSERT_TRUE(saved.LoadFromFile(m_data + "/Catalogs.dat").ok());
    EXPECT_EQ(saved.Items().GetItem(2)->Text(), "Worldwide");

    // Cancel after "Save User Name and Password...".
    m = open();
    m->saveCredentials({"typed", "new secret"});
    // Saved credentials take effect at once for the model, but not as plain text under Proxy
    // Password.
    EXPECT_EQ(m->storedCredentials().password, "new secret");
    EXPECT_NE(m_settings.readString("Update", "Proxy Password", ""), "new secret");
    // Cancel brings back the credentials stored before this model opened.
    m->cancel();
    EXPECT_EQ(m->storedCredentials().user, "before");
    EXPECT_EQ(m->storedCredentials().password, "old secret");
}

TEST_F(UpdateSettingsModelTest, AutoConfigureAndTestReportTheirOutcome) {
    auto m = open();
    // Auto configure succeeds against the local server and leaves no Catalogs.dat in the temp
    // folder.
    EXPECT_TRUE(m->autoConfigureTest());
    EXPECT_EQ(m_boxes.shown.last().text, "Your settings have been automatically configured.");
    EXPECT_FALSE(QFileInfo::exists(m_ctx.tempDir + "Catalogs.dat"));
    // Through the server as a proxy that wants credentials, for a host only it can reach.
    m_server.setProxyCredentials("agent", "s3cret");
    // A .invalid host resolves nowhere, so only the server acting as proxy can answer for it.
    m_ctx.updateBaseUrl = "http://catalog.example.invalid/" + QString(vx::catgen::kCatalogBase) + "/";
    m = open();
    const QString port = QString::number(m_server.port());
    // Without credentials the proxy refuses; with the saved pair the test passes, while auto
    // configure still fails.
    EXPECT_FALSE(m->connectionTest("127.0.0.1", port));
    EXPECT_EQ(m_boxes.shown.last().text,
              "Connection test failed! Enter new settings, or try to auto configure your settings.");
    m->saveCredentials({"agent", "s3cret"});
    EXPECT_TRUE(m->connectionTest("127.0.0.1", port));
    EXPECT_EQ(m_boxes.shown.last().text, "Connection test successful.");
    EXPECT_FALSE(m->autoConfigureTest());
    EXPECT_EQ(m_boxes.shown.last().text,
              "Your settings could not be automatically configured. Try manually configuring your settings.");
}

TEST_F(UpdateSettingsModelTest, SubscriptionsOfASourceFetchTheirManifestWhenMissing) {
    auto m = open();
    vx::TDCTreeNode* sheets = source(*m, "Worldwide Product Data Sheets");
    // The caption takes the source's folder name: U.S. becomes U.S. Tessels.
    EXPECT_EQ(m->subscriptionsCaption(sheets), "Worldwide Product Data Sheets - File Subcriptions...");
    EXPECT_EQ(m->subscriptionsCaption(source(*m, "U.S.")), "U.S. Tessels - File Subcriptions...");
    EXPECT_FALSE(UpdateSettingsModel::retiredByDateAllowed(sheets));
    QFile::remove(folder("U.S. Tessels/Catalog.man"));
    // A missing manifest is fetched and its path returned.
    const auto manifest = m->subscriptionManifest(source(*m, "U.S."));
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(QFileInfo::exists(*manifest));
    // Network-stored data: never fetched, only reported.
    QFile::remove(*manifest);
    // With data on the network a missing manifest is not fetched: the result is empty and a
    // message reports it.
    m_ctx.networkData = true;
    m = open();
    EXPECT_FALSE(m->subscriptionManifest(source(*m, "U.S.")));
    EXPECT_EQ(m_boxes.shown.last().text, "A valid catalog file could not be found for Tessels - U.S.?");
}

} // namespace
