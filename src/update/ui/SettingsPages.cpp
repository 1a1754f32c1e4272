/*
 * Builds the widgets that several settings dialogs share and returns them as structs of plain
 * pointers, so each caller can wire up its own signals. makeProxyGroup puts everything inside a
 * group box parented to the given page. makeLocationPage creates its page without a parent, so
 * that page belongs to whatever it is added to.
 */
#include "SettingsPages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vx {

// Index 0 is Sunday; the "&" marks each button's mnemonic letter, so Thursday and Saturday use "h"
// and "a" because Tuesday and Sunday already take "T" and "S".
const char* const kWeekdayCaptions[7] = {"&Sunday",   "&Monday", "&Tuesday", "&Wednesday",
                                         "T&hursday", "&Friday", "S&aturday"};

ProxyGroup makeProxyGroup(QWidget* page, const ProxyGroupCaptions& captions) {
    ProxyGroup g;
    g.box = new QGroupBox(QStringLiteral(" Proxy Settings"), page);
    auto* grid = new QGridLayout(g.box);
    g.autoConfigure = new QRadioButton(captions.autoConfigure, g.box);
    g.manual = new QRadioButton(captions.manual, g.box);
    g.server = new QLineEdit(g.box);
    g.port = new QLineEdit(g.box);
    g.port->setMaxLength(5);
    // Together with the length limit, only digits pass, from none to five of them. For example,
    // "8080" and an empty box are accepted, while "80a" is rejected.
    g.port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), g.port));
    g.credentials = new QPushButton(captions.credentials, g.box);
    g.test = new QPushButton(captions.test, g.box);
    // The radio buttons and the button row each span all four columns. Column 1 is the only one
    // that stretches, so the server box takes any extra width.
    grid->addWidget(g.autoConfigure, 0, 0, 1, 4);
    grid->addWidget(g.manual, 1, 0, 1, 4);
    grid->addWidget(new QLabel(captions.server, g.box), 2, 0);
    grid->addWidget(g.server, 2, 1);
    grid->addWidget(new QLabel(captions.port, g.box), 2, 2);
    grid->addWidget(g.port, 2, 3);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(g.credentials);
    buttons->addStretch();
    buttons->addWidget(g.test);
    grid->addLayout(buttons, 3, 0, 1, 4);
    return g;
}

LocationPage makeLocationPage(const QString& notice, const QString& label) {
    LocationPage p;
    // The page has no parent, so it must be added to a container or deleted by the caller.
    p.page = new QWidget;
    auto* layout = new QVBoxLayout(p.page);
    auto* text = new QLabel(notice, p.page);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* caption = new QLabel(label, p.page);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    p.location = new QLineEdit(p.page);
    // With the label as buddy, its mnemonic moves the focus to the location box.
    caption->setBuddy(p.location);
    p.verify = new QPushButton(QStringLiteral("Verify"), p.page);
    row->addWidget(p.location, 1);
    row->addWidget(p.verify);
    layout->addLayout(row);
    // The status line starts empty; only the caller sets its text.
    p.status = new QLabel(p.page);
    layout->addWidget(p.status);
    layout->addStretch();
    return p;
}

} // namespace vx
