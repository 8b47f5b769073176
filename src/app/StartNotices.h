#pragma once

#include <QString>

class Configuration;

// Notices the program gives after a start about the desktop it runs on (no clipboard
// access, keys the desktop did not bind). Each is shown once, not at every start:
// the names of those shown are kept in the configuration. They never block: the
// window shows them without a modal box, so requests are never held for them.
class StartNotices {
public:
    explicit StartNotices(Configuration& config) : FConfig(config) {}

    // True the first time for `name`, and remembers it (saved with the configuration).
    bool firstTime(const QString& name);
    bool shown(const QString& name) const;

private:
    Configuration& FConfig;
};
