#pragma once
// What the Viewer takes from its surroundings: server addresses, the signing key, the waits, the
// message boxes and the windows of pieces built elsewhere. The program fills it from its build
// settings; tests replace any part.
#include "common/MessageBoxes.h"
#include "update/UpdateEngine.h"

#include <QString>

#include <functional>

namespace vx::viewer {

struct ViewerEnvironment {
    QString updateServerHost;     // empty: the build setting
    QString statisticsServerHost; // empty: the build setting
    QString signingPublicKey;     // hex; empty: the build setting
    QString programFile;          // whose version block counts; empty: the running program
    QString crashReportRecipient; // empty: the build setting
    Waiter waiter;                // empty: waits that keep the event loop running
    MessageBoxes* messages = nullptr;

    // Windows and runs of other pieces; each may stay empty (nothing happens).
    std::function<void()> openDiagnostics;
    std::function<void()> loadPriceLists;
    std::function<void()> runUninstall;
    std::function<void(const QString& sourceId, const QString& itemId)> goToItem;
    std::function<void()> schedulerTick;
    std::function<void()> stopIndexer;
    std::function<void(const QString& url)> openMailClient;

    void wait(int ms) const;
};

} // namespace vx::viewer
