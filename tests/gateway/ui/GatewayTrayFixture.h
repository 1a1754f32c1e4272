/*
 * Runs the tray form on top of the base gateway fixture with two things swapped in: a
 * tray-availability hook that reads m_trayAvailable, so a test can hide the tray before open() and
 * bring it back later, and sandbox folders under "appdata". open() builds the form with a session
 * hook that copies the fixture context's engine version, stats URL and updater key into each
 * session's context. It then gives the runner's engine a waiter that returns at once and an HTTP
 * timeout of 1500 ms.
 */
#pragma once
// The tray program on a generated catalogue served on 127.0.0.1, with the folders in the sandbox
// and the tray's availability under the test's control.
#include "GatewayTestSupport.h"

#include "common/MessageBoxes.h"
#include "gateway/ui/GatewayMainForm.h"

#include <QAction>
#include <QMenu>

namespace vxtest {

using vx::gateway::TGatewayMainForm;

class GatewayTrayTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        TGatewayMainForm::setTrayAvailable([this] { return m_trayAvailable; });
        m_appData = Sandbox::current()->path("appdata");
        useSandboxFolders(m_appData);
    }
    void TearDown() override {
        // The form goes before the hook is cleared, because the hook captures this fixture.
        m_form.reset();
        TGatewayMainForm::setTrayAvailable({});
        GatewayFixture::TearDown();
    }
    void open() {
        const vx::gateway::GatewayContext c = context();
        m_form = std::make_unique<TGatewayMainForm>(m_boxes, m_dialogs, [c](vx::gateway::GatewaySession& session) {
            session.setContextHook([c](vx::gateway::GatewayContext& x) {
                x.engine.ownVersion = c.engine.ownVersion;
                x.statsUrl = c.statsUrl;
                x.updaterPublicKeyHex = c.updaterPublicKeyHex;
            });
        });
        if (auto* runner = m_form->session().runner()) {
            runner->run().engine().setWaiter([](int, const std::function<bool()>&) {});
            runner->run().engine().http().setTimeout(1500);
        }
    }
    QStringList menuTexts() const {
        QStringList texts;
        for (QAction* a : m_form->mnuPopup()->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }

    bool m_trayAvailable = true;
    QString m_appData;
    vx::RecordingMessageBoxes m_boxes;
    vx::gateway::GatewayDialogs m_dialogs;
    std::unique_ptr<TGatewayMainForm> m_form;
};

} // namespace vxtest
