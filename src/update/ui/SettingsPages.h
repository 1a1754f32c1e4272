#pragma once
// Pieces the settings dialogs of the Viewer (update settings, preferences) and of the Gateway
// build alike: the proxy group, the location page and the weekday captions of the schedule. Each
// program gives its own captions; names and the rest of its pages stay its own.
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace vx {

// "&Sunday" ... "S&aturday", Sunday first.
extern const char* const kWeekdayCaptions[7];

struct ProxyGroupCaptions {
    QString autoConfigure; // the first radio button
    QString manual;        // the second: the proxy below is used
    QString server;        // the label of the server box
    QString port;          // the label of the port box
    QString credentials;   // the button at the left
    QString test;          // the button at the right
};

struct ProxyGroup {
    QGroupBox* box;
    QRadioButton* autoConfigure;
    QRadioButton* manual;
    QLineEdit* server;
    QLineEdit* port; // five digits at most
    QPushButton* credentials;
    QPushButton* test;
};

// " Proxy Settings" on page: the two radio buttons, server and port in one row, the credentials
// button below at the left and the test button at the right.
ProxyGroup makeProxyGroup(QWidget* page, const ProxyGroupCaptions& captions);

struct LocationPage {
    QWidget* page;
    QLineEdit* location;
    QPushButton* verify;
    QLabel* status;
};

// "Statistical Information": the notice, the location box under its label with "Verify" beside
// it, and the status line below.
LocationPage makeLocationPage(const QString& notice, const QString& label);

} // namespace vx
