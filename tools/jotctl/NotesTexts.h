#pragma once

#include "config/TextId.h"

#include <QString>
#include <functional>

// The interface texts of a language, from the built-in tables; English when the
// id has none. Null when the tables are missing from jotctl.
std::function<QString(TextId)> BuiltInTexts(int language);

// The notes texts (group 7: category names, default caption, placeholder) of it.
std::function<QString(int)> BuiltInNotesTexts(int language);
