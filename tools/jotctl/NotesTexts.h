#pragma once

#include <QString>
#include <functional>

// The notes texts (group 7: category names, default caption, placeholder) of an
// interface language, from the built-in tables; English when the id has none.
// Empty when the tables are missing from jotctl.
std::function<QString(int)> BuiltInNotesTexts(int language);
