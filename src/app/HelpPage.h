#pragma once

#include <QString>

// The help the program ships and the web links it offers.

// The help page for interface language 0 (Chinese) or 2 (English) in the program's
// "Help/" folder, falling back to the other language's page; empty when neither is
// there. `programFolder` ends in "/".
QString HelpPageFile(const QString& programFolder, int language);

// Where a missing help page was looked for, for the message that says so.
QString HelpPageExpected(const QString& programFolder, int language);

// An address worth offering as the home page: http or https with a host that is not
// this computer (the built-in placeholder points at a local test server).
bool IsPublicWebAddress(const QString& address);
